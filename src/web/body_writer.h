#pragma once

#include <memory>
#include <string>

namespace web {

class BodySpool;

// Where a streamed answer (Response::stream) writes its body. The connection sends the text
// in pieces while the rest is still being written, and the writer never waits for the
// client: what the client has not taken yet is parked, beyond a few megabytes in a temporary
// file. So a stream that reads the database holds its read only as long as the reading takes.
//
//   response.stream = [&database](web::BodyWriter& out) {
//     db::Session session(database, db::Intent::read);
//     ... for each row: append it to out.text(); if (!out.flush_if_full()) return;
//     session.commit();
//   };
//
// The stream runs on the worker that ran the handler, after the handler returned, so it opens
// its own unit of work. Headers, status and cookies are the Response's; the body goes out
// chunked (whole, with its length, to an HTTP/1.0 client; not at all for HEAD). When the stream
// throws, the connection is closed before the body's end, which the client sees as a cut.
class BodyWriter {
 public:
  // Keeps everything written in text().
  BodyWriter();
  // Hands full pieces to the spool.
  explicit BodyWriter(std::shared_ptr<BodySpool> spool);

  // Append here; call flush_if_full() whenever a record is whole.
  std::string& text() { return piece_; }
  // Hands the text over once it fills a piece. False once the client has gone: no one wants
  // the rest, and the stream may stop.
  bool flush_if_full() { return piece_.size() < kPieceBytes || flush(); }
  // Hands over what text() holds; false once the client has gone.
  bool flush();

  static constexpr std::size_t kPieceBytes = 256 * 1024;

 private:
  std::shared_ptr<BodySpool> spool_;
  std::string piece_;
};

}  // namespace web
