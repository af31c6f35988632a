#pragma once

#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "base/files.h"
#include "web/compression.h"

namespace web {

// The pieces of one streamed body between the worker that writes them and the connection
// that sends them, in order. Pieces beyond the memory bound go to a scratch file, so pushing
// never waits for the client.
class BodySpool {
 public:
  static constexpr std::size_t kDefaultMemoryBytes = 8 * 1024 * 1024;
  explicit BodySpool(std::size_t memory_bytes = kDefaultMemoryBytes);

  // The writer's side, before its first push: every piece goes on gzip-compressed, and
  // finish() closes the compressed body.
  void compress_with_gzip();
  // push() drops the piece once the spool is abandoned.
  void push(std::string piece);
  // No piece follows; `whole` false: the body broke off.
  void finish(bool whole);
  bool abandoned() const { return abandoned_; }
  // An empty text with room for a piece, from the pieces already sent when there are any.
  std::string spare_piece();

  // The connection's side.
  enum class Next { piece, later, end, broken };
  // The next piece into `piece`; `later` when none is ready yet, and then `when_ready` is
  // called once one is (or the end), from the writer's thread.
  Next next(std::string& piece, std::function<void()> when_ready);
  // A piece sent, its memory kept for the writer.
  void give_back(std::string piece);
  // The client went away: nothing more is kept.
  void abandon();

 private:
  struct Entry {
    std::string text;        // in memory, or
    std::uint64_t offset{};  // where it lies in the file
    std::size_t length{};
  };
  void wake();
  void keep(std::string piece);

  const std::size_t memory_bytes_;
  std::mutex mutex_;
  std::deque<Entry> entries_;
  std::size_t in_memory_ = 0;
  std::vector<std::string> spare_;
  std::optional<base::ScratchFile> file_;  // made by the writer, under the mutex
  std::unique_ptr<GzipStream> gzip_;       // the writer's alone
  std::function<void()> when_ready_;
  bool finished_ = false;
  bool whole_ = false;
  std::atomic<bool> abandoned_ = false;
};

}  // namespace web
