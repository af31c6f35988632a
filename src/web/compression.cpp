/*
 * Decides from Accept-Encoding and the content type whether an answer goes out as gzip, and
 * compresses with zlib. gzip_answer() sets the headers and compresses a body held in memory; for a
 * streamed one it sets only the headers, and its true result means the pieces still have to go
 * through a GzipStream. That class carries the zlib state from piece to piece, and gzip() runs one
 * over a whole text.
 */
#include "web/compression.h"

#include <zlib.h>

#include <algorithm>
#include <array>
#include <optional>
#include <stdexcept>

#include "base/text.h"
#include "web/response.h"

namespace web {

namespace {

// gzip's header and trailer around the deflate stream.
constexpr int kGzipWindowBits = 15 + 16;
constexpr int kMemoryLevel = 8;
// Below this the saving does not pay for the work on both ends.
constexpr std::size_t kSmallestCompressed = 1024;

// A weight of "0", "0.0" ... "0.000" refuses the coding; anything else (or none) accepts it.
bool weight_accepts(std::string_view parameters) {
  for (std::size_t at = 0; at < parameters.size();) {
    const auto end = std::min(parameters.find(';', at), parameters.size());
    const std::string_view parameter = base::trim(parameters.substr(at, end - at));
    at = end + 1;
    // Blanks around "=" are allowed, so "q = 0" counts as a weight; other parameters are skipped.
    if (parameter.size() < 2 || (parameter[0] != 'q' && parameter[0] != 'Q') ||
        base::trim(parameter.substr(1)).substr(0, 1) != "=")
      continue;
    const std::string_view value = base::trim(base::trim(parameter.substr(1)).substr(1));
    // Looks for a character other than "0" and ".": "0.000" has none and refuses, "0.5" has the 5
    // and accepts.
    return value.find_first_not_of("0.") != std::string_view::npos;
  }
  return true;
}

}  // namespace

bool accepts_gzip(std::string_view accept_encoding) {
  std::optional<bool> named;
  bool any = false;
  for (std::size_t at = 0; at <= accept_encoding.size();) {
    const auto end = std::min(accept_encoding.find(',', at), accept_encoding.size());
    const std::string_view item = accept_encoding.substr(at, end - at);
    at = end + 1;
    const auto semicolon = std::min(item.find(';'), item.size());
    const std::string coding = base::ascii_lower(base::trim(item.substr(0, semicolon)));
    const bool wanted = weight_accepts(item.substr(semicolon));
    // When both names are listed, one accepted is enough.
    if (coding == "gzip" || coding == "x-gzip") named = named.value_or(false) || wanted;
    if (coding == "*") any = wanted;
  }
  // A named gzip beats the wildcard: "gzip;q=0, *" sets named to false and any to true, and the
  // answer is false. An empty header gives false too.
  return named.value_or(any);
}

bool is_compressible(std::string_view content_type) {
  const std::string type = base::ascii_lower(content_type);
  for (const std::string_view prefix : {"text/", "application/json", "application/javascript",
                                        "application/xml", "image/svg+xml"}) {
    if (type.starts_with(prefix)) return true;
  }
  return false;
}

bool gzip_answer(Response& response, std::string_view accept_encoding, bool streamed) {
  if (!response.file_path.empty() || !is_compressible(response.content_type) ||
      response.headers.contains("Content-Encoding"))
    return false;
  const std::string vary = response.headers.get("Vary");
  // Vary is set even if this client gets the plain body, because a cache must keep the two forms
  // apart.
  if (vary.empty()) {
    response.headers.set("Vary", "Accept-Encoding");
  } else if (base::ascii_lower(vary).find("accept-encoding") == std::string::npos) {
    response.headers.set("Vary", vary + ", Accept-Encoding");
  }
  // A streamed body's size isn't known yet, so the size limit applies only to bodies in memory.
  const bool later = streamed || response.stream != nullptr;
  if (!accepts_gzip(accept_encoding) || (!later && response.body.size() < kSmallestCompressed))
    return false;
  response.headers.set("Content-Encoding", "gzip");
  if (!later) response.body = gzip(response.body);
  return true;
}

// zlib's internal state points back to its z_stream, so this must stay at one address and not be
// copied or moved.
struct GzipStream::State {
  z_stream stream{};

  void deflate_into(std::string_view piece, int flush, std::string& out) {
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(piece.data()));
    stream.avail_in = static_cast<uInt>(piece.size());
    std::array<char, 64 * 1024> buffer;
    // A completely filled buffer may mean more output is pending, so deflate runs again until it
    // leaves room. A last round with nothing to do returns Z_BUF_ERROR, which is harmless.
    do {
      stream.next_out = reinterpret_cast<Bytef*>(buffer.data());
      stream.avail_out = static_cast<uInt>(buffer.size());
      const int result = ::deflate(&stream, flush);
      if (result == Z_STREAM_ERROR) throw std::runtime_error("gzip: the stream broke");
      out.append(buffer.data(), buffer.size() - stream.avail_out);
    } while (stream.avail_out == 0);
  }
};

GzipStream::GzipStream(int level) : state_(std::make_unique<State>()) {
  if (deflateInit2(&state_->stream, level, Z_DEFLATED, kGzipWindowBits, kMemoryLevel,
                   Z_DEFAULT_STRATEGY) != Z_OK)
    throw std::runtime_error("gzip: no memory for the compressor");
}

GzipStream::~GzipStream() {
  deflateEnd(&state_->stream);
}

void GzipStream::write(std::string_view piece, std::string& out) {
  // zlib counts input in uInt; larger pieces go in parts.
  constexpr std::size_t kPart = 1u << 30;
  do {
    const std::string_view part = piece.substr(0, kPart);
    piece.remove_prefix(part.size());
    // Only the last part is flushed, so the client can decode all that was written so far. A 3 GiB
    // piece goes in three parts, the first two unflushed.
    state_->deflate_into(part, piece.empty() ? Z_SYNC_FLUSH : Z_NO_FLUSH, out);
  } while (!piece.empty());
}

void GzipStream::finish(std::string& out) {
  // Writes the last block and the gzip trailer; no write() may follow.
  state_->deflate_into({}, Z_FINISH, out);
}

std::string gzip(std::string_view text, int level) {
  GzipStream stream(level);
  std::string out;
  out.reserve(text.size() / 4 + 64);
  stream.write(text, out);
  stream.finish(out);
  return out;
}

}  // namespace web
