#pragma once

#include <memory>
#include <string>
#include <string_view>

namespace web {

class Response;

// Whether an Accept-Encoding header lets the answer go out gzip-compressed: "gzip" (or
// "x-gzip", or "*" when gzip is not named) with a weight above zero.
bool accepts_gzip(std::string_view accept_encoding);
// Text formats gain from compression; images, fonts, archives and PDFs are compressed already.
bool is_compressible(std::string_view content_type);

// Levels: compressing once and keeping the result can afford the best; an answer compressed
// as it goes out trades the last few percent for speed.
inline constexpr int kKeptLevel = 9;
inline constexpr int kAnswerLevel = 5;

// A whole gzip member.
std::string gzip(std::string_view text, int level = kAnswerLevel);

// Readies an answer for a client whose Accept-Encoding header is given: a text answer gets
// "Vary: Accept-Encoding" and, when the client takes gzip and the body is worth it, gzip's
// Content-Encoding and its body compressed. A body written later (`streamed`, or a stream a HEAD
// answer leaves unwritten) is only marked: its writer compresses it. Answers from files and
// answers that carry a Content-Encoding already are left as they are. True when marked.
bool gzip_answer(Response& response, std::string_view accept_encoding, bool streamed);

// One gzip member made piece by piece: each piece comes out whole (flushed), so the client
// can read what arrived while the rest is still being written.
class GzipStream {
 public:
  explicit GzipStream(int level = kAnswerLevel);
  ~GzipStream();
  GzipStream(const GzipStream&) = delete;
  GzipStream& operator=(const GzipStream&) = delete;

  // The compressed form of piece, appended to out.
  void write(std::string_view piece, std::string& out);
  // The member's end (what is left and the check sum), appended to out.
  void finish(std::string& out);

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace web
