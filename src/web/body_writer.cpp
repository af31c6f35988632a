/*
 * Collects a streamed body's text and passes it to a spool in pieces; without a spool the text
 * simply accumulates.
 */
#include "web/body_writer.h"

#include "web/body_spool.h"

namespace web {

BodyWriter::BodyWriter() = default;

BodyWriter::BodyWriter(std::shared_ptr<BodySpool> spool)
    : spool_(std::move(spool)), piece_(spool_->spare_piece()) {}

bool BodyWriter::flush() {
  if (!spool_) return true;
  if (!piece_.empty()) {
    spool_->push(std::move(piece_));
    piece_ = spool_->spare_piece();
  }
  return !spool_->abandoned();
}

}  // namespace web
