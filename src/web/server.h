#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <string>

namespace web {

class Request;
class Response;

struct ServerOptions {
  // Larger request bodies are refused with 413.
  std::size_t max_body_bytes = 16777216;
  // Threads that run handlers. Connections wait for their next bytes without holding one; a
  // handler waiting for an outside service or for its turn to write does hold one, so there
  // are enough that such waits leave room for everyone else.
  std::size_t workers = 16;
  // Threads of their own for requests that change state (POST, PUT, PATCH, DELETE), so a
  // write never queues behind a crowd of page reads.
  std::size_t write_workers = 8;
  // Threads that read and write the sockets.
  std::size_t io_threads = 2;
  // From a request's first byte to the end of its headers.
  std::chrono::milliseconds header_timeout{10000};
  // From a request's first byte to the end of its body.
  std::chrono::milliseconds request_timeout{120000};
  // How long a kept-alive connection may wait for its next request.
  std::chrono::milliseconds idle_timeout{30000};
  // Sending one answer.
  std::chrono::milliseconds write_timeout{120000};
  // Connections beyond this are closed as soon as they are accepted.
  std::size_t max_connections = 512;
  // After a stop signal, how long running requests may take to answer.
  std::chrono::milliseconds stop_grace{10000};
};

// Turns one complete request into its answer; runs on a worker thread.
using RequestHandler = std::function<Response(Request&)>;

// HTTP/1.1 over TCP: every socket is read and written without blocking, so slow or idle
// clients cost a connection but never a worker; handlers run on a fixed pool of workers
// once their request has fully arrived. Each request must arrive within its time limits,
// and a kept-alive connection is closed when it idles too long.
class HttpServer {
 public:
  HttpServer(ServerOptions options, RequestHandler handler);
  ~HttpServer();
  HttpServer(const HttpServer&) = delete;
  HttpServer& operator=(const HttpServer&) = delete;

  // Listens on host:port (port 0: a free one); false when the address cannot be bound.
  bool bind(const std::string& host, int port);
  // The bound port.
  int port() const;
  // Serves on background threads until stop().
  void start();
  // Serves on the calling thread (and the other I/O threads) until stop(), or until SIGINT
  // or SIGTERM: then no request is taken any more and the running ones get stop_grace to
  // answer. False when some were still running after it: their threads are left running,
  // and only the process's exit ends them.
  bool run();
  // Stops accepting, closes every connection and waits for running handlers.
  void stop();

  struct Impl;  // the listening socket, the threads and the connections' shared state

 private:
  std::unique_ptr<Impl> impl_;
};

}  // namespace web
