/*
 * Queues body pieces from one writer thread for one connection, holding a bounded amount in memory
 * and the rest in a scratch file. push() compresses if asked, keep() queues the piece and wakes
 * the reader, next() takes the oldest, and give_back() recycles buffers for spare_piece(). The
 * mutex guards the queue and its counters; compression and file access happen outside it.
 */
#include "web/body_spool.h"

#include <exception>

#include "base/log.h"
#include "web/body_writer.h"

namespace web {
namespace {

// Pieces run over their size by the record that filled them.
constexpr std::size_t kPieceRoom = BodyWriter::kPieceBytes + 64 * 1024;
// Sent pieces kept for reuse: fresh memory for every piece costs more than filling it.
constexpr std::size_t kSparePieces = 4;

}  // namespace

BodySpool::BodySpool(std::size_t memory_bytes) : memory_bytes_(memory_bytes) {}

void BodySpool::compress_with_gzip() {
  gzip_ = std::make_unique<GzipStream>();
}

void BodySpool::push(std::string piece) {
  if (abandoned_ || piece.empty()) return;
  if (!gzip_) return keep(std::move(piece));
  std::string compressed = spare_piece();
  gzip_->write(piece, compressed);
  give_back(std::move(piece));
  keep(std::move(compressed));
}

void BodySpool::keep(std::string piece) {
  // next() takes an entry with empty text for one in the file, so an empty piece must never be
  // queued.
  if (piece.empty()) return;
  bool to_file = false;
  {
    const std::lock_guard lock(mutex_);
    // Decided piece by piece: with 8 MiB allowed and 7.9 MiB waiting, a 256 KiB piece goes to the
    // file, yet a later one may stay in memory once the reader has caught up. entries_ keeps the
    // order across both.
    to_file = in_memory_ + piece.size() > memory_bytes_;
    if (to_file && !file_) file_.emplace();
  }
  Entry entry;
  if (to_file) {
    // Only this thread appends, so the file is written outside the lock.
    entry.length = piece.size();
    entry.offset = file_->append(piece);
    give_back(std::move(piece));
  } else {
    entry.text = std::move(piece);
  }
  {
    const std::lock_guard lock(mutex_);
    in_memory_ += entry.text.size();
    // Queued only after the file write, so the reader never meets an offset not yet written.
    entries_.push_back(std::move(entry));
  }
  wake();
}

void BodySpool::finish(bool whole) {
  // A broken body gets no gzip trailer, so it can't pass for a complete one.
  if (gzip_ && whole && !abandoned_) {
    std::string end;
    gzip_->finish(end);
    keep(std::move(end));
  }
  {
    const std::lock_guard lock(mutex_);
    finished_ = true;
    whole_ = whole;
  }
  wake();
}

std::string BodySpool::spare_piece() {
  {
    const std::lock_guard lock(mutex_);
    if (!spare_.empty()) {
      std::string piece = std::move(spare_.back());
      spare_.pop_back();
      return piece;
    }
  }
  std::string piece;
  piece.reserve(kPieceRoom);
  return piece;
}

BodySpool::Next BodySpool::next(std::string& piece, std::function<void()> when_ready) {
  Entry entry;
  {
    const std::lock_guard lock(mutex_);
    if (entries_.empty()) {
      if (finished_) return whole_ ? Next::end : Next::broken;
      // Stored under the same lock as the emptiness check, so a piece queued right after still
      // finds the callback.
      when_ready_ = std::move(when_ready);
      return Next::later;
    }
    entry = std::move(entries_.front());
    entries_.pop_front();
    in_memory_ -= entry.text.size();
  }
  if (!entry.text.empty()) {
    piece = std::move(entry.text);
    return Next::piece;
  }
  try {
    file_->read(entry.offset, entry.length, piece);
  } catch (const std::exception& e) {
    base::log::error(std::string("Reading back a streamed answer failed: ") + e.what());
    abandon();
    return Next::broken;
  }
  return Next::piece;
}

void BodySpool::give_back(std::string piece) {
  piece.clear();
  const std::lock_guard lock(mutex_);
  if (spare_.size() < kSparePieces && !abandoned_) spare_.push_back(std::move(piece));
}

void BodySpool::abandon() {
  abandoned_ = true;
  // file_ is left alone, since the writer may be appending to it outside the lock.
  const std::lock_guard lock(mutex_);
  entries_.clear();
  spare_.clear();
  in_memory_ = 0;
  when_ready_ = nullptr;
}

void BodySpool::wake() {
  std::function<void()> ready;
  {
    const std::lock_guard lock(mutex_);
    ready = std::move(when_ready_);
    when_ready_ = nullptr;
  }
  // Called without the lock, because the callback may call next(), which takes the same mutex.
  if (ready) ready();
}

}  // namespace web
