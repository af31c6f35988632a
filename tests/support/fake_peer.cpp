/*
 * Runs a real HTTP server on a free loopback port, recording each request it handles and replying
 * from a script. The handler runs on the server's threads while the test scripts and inspects from
 * its own, so the record and the answers are shared under mutex_. The constructor returns once the
 * server is listening, and the destructor stops it before the shared state goes away.
 */
#include "support/fake_peer.h"

#include <httplib.h>

#include <stdexcept>
#include <thread>

#include "web/url.h"

namespace test_support {

struct FakePeer::Server {
  httplib::Server http;
  std::thread thread;
};

FakePeer::FakePeer() : server_(std::make_unique<Server>()) {
  const httplib::Server::Handler handler = [this](const httplib::Request& in,
                                                  httplib::Response& out) {
    RecordedRequest request;
    request.method = in.method;
    request.path = in.path;
    // in.path carries no query, so the query is cut from the raw target: "/a?b=1" gives "b=1" to
    // parse.
    const auto question = in.target.find('?');
    if (question != std::string::npos)
      request.query = web::parse_query(in.target.substr(question + 1));
    for (const auto& [name, value] : in.headers) request.headers.add(name, value);
    request.body = in.body;
    const ScriptedAnswer answer = record(std::move(request));
    // record() has released the lock by now, so a slow answer holds up neither other requests nor
    // the test's own calls.
    if (answer.delay.count() > 0) std::this_thread::sleep_for(answer.delay);
    out.status = answer.status;
    for (const auto& [name, value] : answer.headers) out.headers.emplace(name, value);
    out.set_content(answer.body, answer.content_type);
  };
  server_->http.Get(".*", handler);
  server_->http.Delete(".*", handler);
  server_->http.Options(".*", handler);
  server_->http.Post(".*", handler);
  server_->http.Put(".*", handler);
  server_->http.Patch(".*", handler);
  // Binding before the thread starts makes the port known here and lets a failure throw from the
  // constructor.
  port_ = server_->http.bind_to_any_port("127.0.0.1");
  if (port_ <= 0) throw std::runtime_error("fake peer: no free port");
  server_->thread = std::thread([server = server_.get()] { server->http.listen_after_bind(); });
  // stop() does nothing before the loop runs, so hand out the port only once it does.
  while (!server_->http.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

FakePeer::~FakePeer() {
  server_->http.stop();
  // A std::thread destroyed while still joinable ends the program, so the join must follow the
  // stop.
  if (server_->thread.joinable()) server_->thread.join();
}

std::string FakePeer::base_url() const {
  return "http://127.0.0.1:" + std::to_string(port_);
}

void FakePeer::answer(std::string path, ScriptedAnswer answer) {
  const std::lock_guard lock(mutex_);
  standing_.insert_or_assign(std::move(path), std::move(answer));
}

void FakePeer::answer_once(std::string path, ScriptedAnswer answer) {
  const std::lock_guard lock(mutex_);
  once_[std::move(path)].push_back(std::move(answer));
}

void FakePeer::answer_default(ScriptedAnswer answer) {
  const std::lock_guard lock(mutex_);
  default_ = std::move(answer);
}

// Stores the request and picks its answer under one lock. Queued answers go first, then the
// standing one, then the default: with A and B queued over S, four requests get A, B, S, S.
ScriptedAnswer FakePeer::record(RecordedRequest request) {
  const std::lock_guard lock(mutex_);
  const std::string path = request.path;
  requests_.push_back(std::move(request));
  arrived_.notify_all();
  // A drained queue stays in the map, hence the check for empty.
  if (auto queued = once_.find(path); queued != once_.end() && !queued->second.empty()) {
    ScriptedAnswer answer = std::move(queued->second.front());
    queued->second.pop_front();
    return answer;
  }
  if (const auto standing = standing_.find(path); standing != standing_.end())
    return standing->second;
  return default_;
}

std::vector<RecordedRequest> FakePeer::requests() const {
  const std::lock_guard lock(mutex_);
  return requests_;
}

std::size_t FakePeer::request_count() const {
  const std::lock_guard lock(mutex_);
  return requests_.size();
}

bool FakePeer::wait_for_requests(std::size_t count, std::chrono::milliseconds timeout) const {
  std::unique_lock lock(mutex_);
  // The predicate is tested before waiting, so requests that came earlier count; false means the
  // time ran out first.
  return arrived_.wait_for(lock, timeout, [&] { return requests_.size() >= count; });
}

void FakePeer::clear() {
  const std::lock_guard lock(mutex_);
  requests_.clear();
  standing_.clear();
  once_.clear();
  // Scripts go along with the record, so answers must be set again after a clear.
  default_ = ScriptedAnswer{};
}

}  // namespace test_support
