#include "web/server.h"

#include <boost/asio/dispatch.hpp>
#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/signal_set.hpp>
#include <boost/asio/strand.hpp>
#include <boost/asio/thread_pool.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/range/iterator_range.hpp>

#include <algorithm>
#include <array>
#include <atomic>
#include <condition_variable>
#include <csignal>
#include <filesystem>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <thread>
#include <unordered_map>
#include <utility>
#include <vector>

#include "base/log.h"
#include "base/text.h"
#include "web/body_spool.h"
#include "web/body_writer.h"
#include "web/compression.h"
#include "web/incoming.h"
#include "web/request.h"
#include "web/response.h"

namespace web {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = asio::ip::tcp;
using Clock = std::chrono::steady_clock;

namespace {

// Request line and headers together; browsers send a few kilobytes at most.
constexpr std::uint32_t kHeaderLimit = 64 * 1024;
constexpr std::size_t kReadChunk = 16 * 1024;
// Bytes read but not yet parsed. Bodies pass through as they are parsed; what has to be held
// whole (a header, a chunk's size line, the trailer) is refused beyond this.
constexpr std::size_t kUnparsedLimit = kHeaderLimit + kReadChunk;
// After a stop, how long a request already arriving may take to arrive whole. A slower one is
// closed unanswered (no handler has seen it), so a client trickling its body never holds the
// stop.
constexpr std::chrono::seconds kArrivalAtStop{1};
// After a last answer, what the client still sends is read and dropped for a moment: closing
// on unread bytes would reset the connection and could lose the answer (a 413, say).
constexpr std::chrono::seconds kLinger{2};

using TextResponse = http::response<http::string_body>;
using FileResponse = http::response<http::file_body>;
// The head of an answer whose body follows in chunks as it is written.
using StreamHead = http::response<http::empty_body>;

// Headers every answer carries: no guessing of content types, no framing by other sites,
// no addresses of ours in the Referer of links to elsewhere.
constexpr std::pair<const char*, const char*> kStandardHeaders[] = {
    {"X-Content-Type-Options", "nosniff"},
    {"X-Frame-Options", "SAMEORIGIN"},
    {"Referrer-Policy", "same-origin"},
};

template <class Message>
void add_standard_headers(Message& message) {
  for (const auto& [name, value] : kStandardHeaders) {
    if (message.find(name) == message.end()) message.set(name, value);
  }
}

std::uint64_t file_size_of(const std::filesystem::path& path) {
  std::error_code error;
  const auto size = std::filesystem::file_size(path, error);
  return error ? 0 : size;
}

bool changes_state(http::verb method) {
  return method == http::verb::post || method == http::verb::put || method == http::verb::patch ||
         method == http::verb::delete_;
}

TextResponse plain_answer(int status, unsigned version, std::string_view message = {}) {
  const Response page = Response::error_page(status, message);
  TextResponse out{static_cast<http::status>(status), version};
  out.set(http::field::content_type, page.content_type);
  out.body() = page.body;
  out.keep_alive(false);
  add_standard_headers(out);
  out.prepare_payload();
  return out;
}

// The transfer codings of every Transfer-Encoding field, in the order applied, lower-cased;
// empty list elements dropped.
std::vector<std::string> transfer_codings(const http::request_header<>& head) {
  std::vector<std::string> codings;
  for (const auto& field :
       boost::make_iterator_range(head.equal_range(http::field::transfer_encoding))) {
    const std::string_view value(field.value().data(), field.value().size());
    for (std::size_t from = 0; from <= value.size();) {
      const std::size_t comma = std::min(value.find(',', from), value.size());
      const std::string_view coding = base::trim_ascii(value.substr(from, comma - from));
      if (!coding.empty()) codings.push_back(base::ascii_lower(coding));
      from = comma + 1;
    }
  }
  return codings;
}

// Where the body ends must be beyond doubt, or the bytes after it could be read as a request
// of their own. Only the chunked coding alone is read: any other coding before it is not
// implemented (501); codings that do not end in chunked, a Content-Length beside them, or
// codings in an HTTP/1.0 request leave the body's end unknown (400). Either way the
// connection is closed after the answer.
std::optional<int> refused_framing(const http::request_header<>& head) {
  if (head.find(http::field::transfer_encoding) == head.end()) return std::nullopt;
  if (head.find(http::field::content_length) != head.end() || head.version() < 11) return 400;
  const auto codings = transfer_codings(head);
  if (codings.empty() || codings.back() != "chunked") return 400;
  if (codings.size() == 1) return std::nullopt;
  const bool chunked_twice =
      std::find(codings.begin(), codings.end() - 1, "chunked") != codings.end() - 1;
  return chunked_twice ? 400 : 501;
}

// Copies our answer's headers; false when one of them could not go out safely.
template <class Message>
bool copy_headers(const Response& in, Message& out) {
  for (const auto& [name, value] : in.headers) {
    if (!is_safe_header_value(name) || !is_safe_header_value(value)) return false;
    out.insert(name, value);
  }
  for (const auto& cookie : in.cookies) {
    const std::string line = cookie.to_header();
    if (!is_safe_header_value(line)) return false;
    out.insert(http::field::set_cookie, line);
  }
  if (!is_safe_header_value(in.content_type)) return false;
  out.set(http::field::content_type, in.content_type);
  add_standard_headers(out);
  return true;
}

class Connection;

}  // namespace

// Members are destroyed in reverse order: pending work of the workers and of the I/O
// context owns connections, whose sockets need the context and whose count must outlive them.
struct HttpServer::Impl {
  Impl(ServerOptions options_in, RequestHandler handler_in)
      : options(options_in),
        handler(std::move(handler_in)),
        workers(std::max<std::size_t>(options.workers, 1)),
        write_workers(std::max<std::size_t>(options.write_workers, 1)) {}

  void accept();
  void run_io();
  void stop();
  // Takes no new request; true once every request taken has been answered, false when
  // grace ran out first.
  bool drain(std::chrono::milliseconds grace);
  void answer_sent();
  // Closes every connection whose request is still arriving.
  void end_arrivals();

  const ServerOptions options;
  const RequestHandler handler;
  std::atomic<std::size_t> connections = 0;
  std::atomic<bool> stopped = false;
  std::atomic<bool> closing = false;  // no new request is taken
  std::mutex stop_mutex;
  std::condition_variable stop_signal;
  bool finished = false;      // stop() has done its work
  bool stop_asked = false;    // a stop signal came
  std::size_t answering = 0;  // requests begun (a first byte read) whose answer is not yet sent
  std::mutex open_mutex;
  std::unordered_map<const Connection*, std::weak_ptr<Connection>> open;
  asio::io_context io;
  // While a handler runs its connection waits on no socket, and once a stop has closed the
  // listener nothing else might: without this the I/O threads would end and its answer, and
  // every one after it, would never be sent.
  asio::executor_work_guard<asio::io_context::executor_type> io_kept_running =
      asio::make_work_guard(io);
  asio::thread_pool workers;
  asio::thread_pool write_workers;
  // On a strand: closing it from a stop races with no accept of its own.
  tcp::acceptor acceptor{asio::make_strand(io)};
  std::vector<std::thread> io_threads;
};

namespace {

class Connection : public std::enable_shared_from_this<Connection> {
 public:
  Connection(HttpServer::Impl& server, tcp::socket socket)
      : server_(&server), stream_(std::move(socket)) {
    ++server_->connections;
  }
  ~Connection() {
    end_request();
    {
      const std::lock_guard lock(server_->open_mutex);
      server_->open.erase(this);
    }
    --server_->connections;
  }

  void start() {
    beast::error_code ignored;
    // Header and body leave in one write, but small answers must not wait for an
    // acknowledgement of the previous one either.
    stream_.socket().set_option(tcp::no_delay(true), ignored);
    const auto local = stream_.socket().local_endpoint(ignored);
    local_port_ = ignored ? 0 : local.port();
    const auto remote = stream_.socket().remote_endpoint(ignored);
    remote_addr_ = ignored ? "" : remote.address().to_string();
    {
      const std::lock_guard lock(server_->open_mutex);
      server_->open.emplace(this, weak_from_this());
    }
    wait_for_request();
  }

  // At a stop, a request still arriving is not waited for.
  void stop_arriving() {
    asio::dispatch(stream_.get_executor(), [self = shared_from_this()] {
      if (self->arriving_) self->close();
    });
  }

 private:
  const ServerOptions& options() const { return server_->options; }

  // Until the first byte of the next request: the header time on a new connection, the
  // idle time on a kept-alive one.
  void wait_for_request() {
    if (buffer_.size() > 0) return read_header();
    stream_.expires_after(served_ > 0 ? options().idle_timeout : options().header_timeout);
    stream_.async_read_some(buffer_.prepare(kReadChunk),
                            [self = shared_from_this()](beast::error_code ec, std::size_t n) {
                              // After a stop no new request is taken.
                              if (ec || self->server_->closing) return self->close();
                              self->buffer_.commit(n);
                              self->read_header();
                            });
  }

  void read_header() {
    begin_request();
    arriving_ = true;
    started_ = Clock::now();
    parser_.emplace();
    parser_->header_limit(kHeaderLimit);
    parser_->body_limit(options().max_body_bytes);
    stream_.expires_at(started_ + options().header_timeout);
    read_until(Part::header);
  }

  enum class Part { header, whole };

  bool has(Part part) const {
    return part == Part::header ? parser_->is_header_done() : parser_->is_done();
  }

  // Parses what has arrived and reads on until the part is in. The parser runs here rather
  // than inside Beast's read so that what it throws (a trailer field too long for its
  // fields, say) ends this request, not the process.
  void read_until(Part part) {
    try {
      while (buffer_.size() > 0 && !has(part)) {
        beast::error_code ec;
        const std::size_t used = parser_->put(buffer_.data(), ec);
        buffer_.consume(used);
        if (ec == http::error::need_more || (!ec && used == 0)) break;
        if (ec) return refuse(ec);
      }
    } catch (const std::length_error& e) {
      return refuse_unreadable(e, 431);  // a field longer than the parser's fields hold
    } catch (const std::exception& e) {
      return refuse_unreadable(e, 400);
    }
    if (has(part)) return part == Part::header ? on_header() : on_request();
    if (buffer_.size() >= buffer_.max_size())
      return send_plain(parser_->is_header_done() ? 400 : 431);
    const std::size_t room = std::min(kReadChunk, buffer_.max_size() - buffer_.size());
    stream_.async_read_some(buffer_.prepare(room), [self = shared_from_this(), part](
                                                       beast::error_code ec, std::size_t n) {
      if (ec) return self->close();  // gone, reset or out of time: nobody to answer
      self->buffer_.commit(n);
      self->read_until(part);
    });
  }

  void refuse_unreadable(const std::exception& e, int status) {
    base::log::warning(std::string("Refused a request that could not be read: ") + e.what());
    send_plain(status);
  }

  void on_header() {
    const auto& head = parser_->get();
    if (const auto status = refused_framing(head)) return send_plain(*status);
    if (beast::iequals(head[http::field::expect], "100-continue") && !parser_->is_done()) {
      continue_line_ = "HTTP/1.1 100 Continue\r\n\r\n";
      stream_.expires_at(started_ + options().request_timeout);
      return asio::async_write(stream_, asio::buffer(continue_line_),
                               [self = shared_from_this()](beast::error_code e, std::size_t) {
                                 if (e) return self->close();
                                 self->read_body();
                               });
    }
    read_body();
  }

  void read_body() {
    stream_.expires_at(started_ + options().request_timeout);
    parser_->eager(true);
    read_until(Part::whole);
  }

  // A request that did not parse: a plain answer where one is due, else close.
  void refuse(beast::error_code ec) {
    if (ec == http::error::body_limit) return send_plain(413);
    if (ec == http::error::header_limit) return send_plain(431);
    if (ec.category() == http::make_error_code(http::error::bad_target).category()) {
      return send_plain(400);
    }
    close();
  }

  // A request has begun once its first byte is read: from then on a stop lets it arrive
  // whole and be answered (within the grace), so nobody is left not knowing whether it was
  // stored.
  void begin_request() {
    if (answering_) return;
    answering_ = true;
    const std::lock_guard lock(server_->stop_mutex);
    ++server_->answering;
  }

  // Its answer is sent, or the connection ends without one.
  void end_request() {
    if (!std::exchange(answering_, false)) return;
    server_->answer_sent();
  }

  void on_request() {
    arriving_ = false;
    stream_.expires_never();
    auto request = std::make_shared<http::request<http::string_body>>(parser_->release());
    parser_.reset();
    auto& pool = changes_state(request->method()) ? server_->write_workers : server_->workers;
    asio::post(pool, [self = shared_from_this(), request] { self->answer(std::move(*request)); });
  }

  // On a worker: the handler's answer, then back to the connection's strand to send it.
  void answer(http::request<http::string_body> in) {
    const unsigned version = in.version();
    const bool head = in.method() == http::verb::head;
    keep_alive_ = in.keep_alive() && !server_->closing;
    BodyStream stream;
    try {
      const std::string accept_encoding(in[http::field::accept_encoding]);
      Incoming incoming = incoming_of(std::move(in));
      Request request;
      if (const auto refused = fill_request(std::move(incoming), request)) {
        text_ = plain_answer(refused->status, version, refused->message);
        keep_alive_ = false;
      } else {
        Response response = server_->handler(request);
        stream = take_stream(response, version, head);
        compress_stream_ = gzip_answer(response, accept_encoding, stream != nullptr);
        build_answer(std::move(response), version, head, stream != nullptr);
      }
    } catch (const std::exception& e) {
      base::log::error(std::string("Answering a request failed: ") + e.what());
      file_.reset();
      stream_head_.reset();
      stream = nullptr;
      text_ = plain_answer(500, version);
      keep_alive_ = false;
    }
    if (stream && stream_head_) return send_streamed(stream);
    asio::dispatch(stream_.get_executor(), [self = shared_from_this()] { self->write(); });
  }

  Incoming incoming_of(http::request<http::string_body>&& in) const {
    Incoming incoming;
    incoming.method = std::string(in.method_string());
    incoming.target = std::string(in.target());
    for (const auto& field : in) {
      incoming.headers.emplace_back(std::string(field.name_string()), std::string(field.value()));
    }
    incoming.body = std::move(in.body());
    incoming.remote_addr = remote_addr_;
    incoming.local_port = local_port_;
    return incoming;
  }

  // The body's writer when the body goes out while it is written. An HTTP/1.0 client gets
  // the body whole, with its length; for HEAD no writer runs.
  static BodyStream take_stream(Response& response, unsigned version, bool head) {
    if (!response.stream || head) return nullptr;
    BodyStream stream = std::exchange(response.stream, nullptr);
    if (version >= 11) return stream;
    BodyWriter whole;
    stream(whole);
    response.body = std::move(whole.text());
    return nullptr;
  }

  // On the worker, after the head is handed to the connection: the stream writes into the
  // spool, which the connection empties as the client takes the pieces.
  void send_streamed(const BodyStream& stream) {
    const auto spool = std::make_shared<BodySpool>();
    if (compress_stream_) spool->compress_with_gzip();
    spool_ = spool;
    asio::dispatch(stream_.get_executor(), [self = shared_from_this()] { self->write(); });
    bool whole = false;
    try {
      BodyWriter out(spool);
      stream(out);
      out.flush();
      whole = true;
    } catch (const std::exception& e) {
      base::log::error(std::string("Streaming an answer failed: ") + e.what());
    }
    spool->finish(whole);
  }

  // Takes the answer over: a page body of many megabytes moves into the reply, never copied.
  void build_answer(Response response, unsigned version, bool head, bool streamed) {
    if (streamed) {
      StreamHead out{static_cast<http::status>(response.status), version};
      if (!copy_headers(response, out)) return refuse_unsafe_headers(response.status, version);
      out.keep_alive(keep_alive_);
      out.chunked(true);
      stream_head_ = std::move(out);
      return;
    }
    if (!response.file_path.empty() && !head) {
      FileResponse out{static_cast<http::status>(response.status), version};
      beast::error_code ec;
      out.body().open(response.file_path.c_str(), beast::file_mode::scan, ec);
      if (!ec && copy_headers(response, out)) {
        out.keep_alive(keep_alive_);
        out.prepare_payload();
        file_ = std::move(out);
        return;
      }
      if (ec) return build_answer(Response::error_page(404), version, head, false);
    }
    TextResponse out{static_cast<http::status>(response.status), version};
    if (!copy_headers(response, out)) return refuse_unsafe_headers(response.status, version);
    out.keep_alive(keep_alive_);
    if (head) {
      // The size the body would have, without the body; a streamed body's is not known.
      const auto size =
          response.file_path.empty() ? response.body.size() : file_size_of(response.file_path);
      if (!response.stream) out.content_length(size);
    } else {
      out.body() = std::move(response.body);
      out.prepare_payload();
    }
    text_ = std::move(out);
  }

  void refuse_unsafe_headers(int status, unsigned version) {
    base::log::error("Refused to send a header holding a line break or NUL, status " +
                     std::to_string(status));
    text_ = plain_answer(500, version);
    keep_alive_ = false;
  }

  void send_plain(int status) {
    arriving_ = false;
    text_ = plain_answer(status, 11);
    keep_alive_ = false;
    write();
  }

  void write() {
    stream_.expires_after(options().write_timeout);
    auto done = [self = shared_from_this()](beast::error_code ec, std::size_t) {
      self->on_written(ec);
    };
    if (stream_head_) {
      head_writer_.emplace(*stream_head_);
      http::async_write_header(stream_, *head_writer_,
                               [self = shared_from_this()](beast::error_code ec, std::size_t) {
                                 if (ec) return self->on_written(ec);
                                 self->send_piece();
                               });
    } else if (file_) {
      http::async_write(stream_, *file_, std::move(done));
    } else {
      http::async_write(stream_, *text_, std::move(done));
    }
  }

  // The streamed body's next piece as soon as the writer has one; its end after the last.
  void send_piece() {
    if (!spool_) return;  // the answer ended meanwhile
    auto self = shared_from_this();
    const auto next = spool_->next(piece_, [self] {
      asio::dispatch(self->stream_.get_executor(), [self] { self->send_piece(); });
    });
    switch (next) {
      case BodySpool::Next::later:
        return;
      case BodySpool::Next::piece:
        stream_.expires_after(options().write_timeout);
        return asio::async_write(stream_, http::make_chunk(asio::buffer(piece_)),
                                 [self](beast::error_code ec, std::size_t) {
                                   if (ec) return self->on_written(ec);
                                   self->spool_->give_back(std::move(self->piece_));
                                   self->send_piece();
                                 });
      case BodySpool::Next::end:
        stream_.expires_after(options().write_timeout);
        return asio::async_write(
            stream_, http::make_chunk_last(),
            [self](beast::error_code ec, std::size_t) { self->on_written(ec); });
      case BodySpool::Next::broken:
        // Closed without the last chunk, so the client knows the body is cut short.
        return on_written(asio::error::connection_aborted);
    }
  }

  void on_written(beast::error_code ec) {
    text_.reset();
    file_.reset();
    if (spool_ && ec) spool_->abandon();
    spool_.reset();
    head_writer_.reset();
    stream_head_.reset();
    piece_ = std::string();
    ++served_;
    end_request();
    if (ec || server_->closing) return close();
    if (!keep_alive_) return linger();
    wait_for_request();
  }

  void linger() {
    beast::error_code ignored;
    stream_.socket().shutdown(tcp::socket::shutdown_send, ignored);
    stream_.expires_after(kLinger);
    drain();
  }

  void drain() {
    stream_.async_read_some(asio::buffer(drain_buffer_),
                            [self = shared_from_this()](beast::error_code ec, std::size_t) {
                              if (ec) return self->close();
                              self->drain();
                            });
  }

  void close() {
    end_request();
    beast::error_code ignored;
    stream_.socket().shutdown(tcp::socket::shutdown_both, ignored);
    stream_.close();
  }

  HttpServer::Impl* server_;
  beast::tcp_stream stream_;
  beast::flat_buffer buffer_{kUnparsedLimit};
  std::optional<http::request_parser<http::string_body>> parser_;
  std::optional<TextResponse> text_;
  std::optional<FileResponse> file_;
  std::optional<StreamHead> stream_head_;
  std::optional<http::response_serializer<http::empty_body>> head_writer_;
  std::shared_ptr<BodySpool> spool_;
  std::string piece_;  // the streamed piece being sent
  std::string continue_line_;
  std::array<char, 16 * 1024> drain_buffer_;
  std::string remote_addr_;
  int local_port_ = 0;
  Clock::time_point started_;
  std::size_t served_ = 0;
  bool keep_alive_ = true;
  bool compress_stream_ = false;  // the streamed body goes out gzip-compressed
  bool answering_ = false;        // a request begun, counted in the server's answering
  bool arriving_ = false;         // that request is still being read
};

}  // namespace

void HttpServer::Impl::accept() {
  acceptor.async_accept(asio::make_strand(io), [this](beast::error_code ec, tcp::socket socket) {
    if (closing || !acceptor.is_open()) return;
    if (!ec) {
      if (connections >= options.max_connections) {
        beast::error_code ignored;
        socket.close(ignored);
      } else {
        std::make_shared<Connection>(*this, std::move(socket))->start();
      }
    }
    accept();
  });
}

// What a handler of one connection throws and nothing caught ends that connection (its
// pending work, which owns it, is dropped), never the I/O thread that ran it.
void HttpServer::Impl::run_io() {
  for (;;) {
    try {
      io.run();
      return;
    } catch (const std::exception& e) {
      base::log::error(std::string("A connection ended on an error: ") + e.what());
    }
  }
}

void HttpServer::Impl::answer_sent() {
  {
    const std::lock_guard lock(stop_mutex);
    --answering;
  }
  stop_signal.notify_all();
}

void HttpServer::Impl::end_arrivals() {
  std::vector<std::shared_ptr<Connection>> now_open;
  {
    const std::lock_guard lock(open_mutex);
    for (const auto& [connection, kept] : open) {
      if (auto alive = kept.lock()) now_open.push_back(std::move(alive));
    }
  }
  for (const auto& connection : now_open) connection->stop_arriving();
}

bool HttpServer::Impl::drain(std::chrono::milliseconds grace) {
  closing = true;
  asio::post(acceptor.get_executor(), [this] {
    beast::error_code ignored;
    acceptor.close(ignored);
  });
  const auto deadline = Clock::now() + grace;
  const auto all_answered = [this] { return answering == 0; };
  std::unique_lock lock(stop_mutex);
  if (stop_signal.wait_for(lock, std::min<std::chrono::milliseconds>(grace, kArrivalAtStop),
                           all_answered)) {
    return true;
  }
  lock.unlock();
  end_arrivals();
  lock.lock();
  return stop_signal.wait_until(lock, deadline, all_answered);
}

void HttpServer::Impl::stop() {
  if (stopped.exchange(true)) return;
  closing = true;
  io.stop();
  for (auto& thread : io_threads) {
    if (thread.joinable()) thread.join();
  }
  beast::error_code ignored;
  acceptor.close(ignored);
  for (auto* pool : {&workers, &write_workers}) {
    pool->stop();
    pool->join();
  }
  {
    const std::lock_guard lock(stop_mutex);
    finished = true;
  }
  stop_signal.notify_all();
}

HttpServer::HttpServer(ServerOptions options, RequestHandler handler)
    : impl_(std::make_unique<Impl>(options, std::move(handler))) {}

HttpServer::~HttpServer() {
  stop();
}

bool HttpServer::bind(const std::string& host, int port) {
  beast::error_code ec;
  tcp::resolver resolver(impl_->io);
  const auto endpoints = resolver.resolve(host, std::to_string(port), ec);
  if (ec || endpoints.empty()) return false;
  const tcp::endpoint endpoint = *endpoints.begin();
  auto& acceptor = impl_->acceptor;
  acceptor.open(endpoint.protocol(), ec);
  if (ec) return false;
  acceptor.set_option(asio::socket_base::reuse_address(true), ec);
  acceptor.bind(endpoint, ec);
  if (!ec) acceptor.listen(asio::socket_base::max_listen_connections, ec);
  if (ec) {
    beast::error_code ignored;
    acceptor.close(ignored);
    return false;
  }
  return true;
}

int HttpServer::port() const {
  beast::error_code ec;
  const auto endpoint = impl_->acceptor.local_endpoint(ec);
  return ec ? 0 : endpoint.port();
}

void HttpServer::start() {
  impl_->accept();
  const std::size_t count = impl_->options.io_threads == 0 ? 1 : impl_->options.io_threads;
  for (std::size_t i = 0; i < count; ++i) {
    impl_->io_threads.emplace_back([impl = impl_.get()] { impl->run_io(); });
  }
}

bool HttpServer::run() {
  Impl& impl = *impl_;
  asio::signal_set signals(impl.io, SIGINT, SIGTERM);
  signals.async_wait([&impl](const beast::error_code& ec, int) {
    if (ec) return;
    {
      const std::lock_guard lock(impl.stop_mutex);
      impl.stop_asked = true;
    }
    impl.stop_signal.notify_all();
  });
  start();
  {
    std::unique_lock lock(impl.stop_mutex);
    impl.stop_signal.wait(lock, [&impl] { return impl.finished || impl.stop_asked; });
    if (impl.finished) return true;
  }
  // A second Ctrl+C ends the process at once.
  beast::error_code ignored;
  signals.clear(ignored);
  base::log::info("Stopping: finishing the running requests");
  if (!impl.drain(impl.options.stop_grace)) {
    base::log::warning("Stopping with requests still running after " +
                       std::to_string(impl.options.stop_grace.count() / 1000) + " s");
    return false;
  }
  impl.stop();
  return true;
}

void HttpServer::stop() {
  impl_->stop();
}

}  // namespace web
