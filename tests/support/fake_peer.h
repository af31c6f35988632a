#pragma once

#include <chrono>
#include <condition_variable>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "web/params.h"

namespace test_support {

struct RecordedRequest {
  std::string method;
  std::string path;
  web::Params query;
  web::Params headers{true};
  std::string body;
};

struct ScriptedAnswer {
  int status = 200;
  std::string body = "{}";
  std::string content_type = "application/json";
  std::chrono::milliseconds delay{0};
  web::Params headers{true};
};

// An outside service on a free 127.0.0.1 port: records every request and answers what
// the test scripted for the path (one-shot answers first, then the standing one, then
// the default: 200 with "{}").
class FakePeer {
 public:
  FakePeer();
  ~FakePeer();
  FakePeer(const FakePeer&) = delete;
  FakePeer& operator=(const FakePeer&) = delete;

  int port() const { return port_; }
  // "http://127.0.0.1:<port>"
  std::string base_url() const;
  std::string url(std::string_view path) const { return base_url() + std::string(path); }

  // The answer for every request to path, until replaced.
  void answer(std::string path, ScriptedAnswer answer);
  // An answer for the next request to path only; several queue up in order.
  void answer_once(std::string path, ScriptedAnswer answer);
  void answer_default(ScriptedAnswer answer);

  std::vector<RecordedRequest> requests() const;
  std::size_t request_count() const;
  // Waits until at least count requests arrived; false on time-out.
  bool wait_for_requests(std::size_t count,
                         std::chrono::milliseconds timeout = std::chrono::seconds(5)) const;
  void clear();

 private:
  struct Server;
  ScriptedAnswer record(RecordedRequest request);

  mutable std::mutex mutex_;
  mutable std::condition_variable arrived_;
  std::vector<RecordedRequest> requests_;
  std::map<std::string, ScriptedAnswer> standing_;
  std::map<std::string, std::deque<ScriptedAnswer>> once_;
  ScriptedAnswer default_;
  std::unique_ptr<Server> server_;
  int port_ = 0;
};

}  // namespace test_support
