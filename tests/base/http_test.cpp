/*
 * Drives the HTTP client against a server on the loopback address and checks the answers,
 * including failures, which arrive as values in the result. FakePeer runs that server on its own
 * thread for the length of one test. A replacement getaddrinfo notes each name before passing the
 * lookup on, which lets a test show that certain names do not reach the resolver. That list is
 * shared by the whole program and keeps growing, so a mutex guards it.
 */
#include "base/http.h"

#include <dlfcn.h>
#include <gtest/gtest.h>
#include <httplib.h>
#include <netdb.h>
#include <unistd.h>

#include <algorithm>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "base/text.h"

namespace {

std::mutex looked_up_mutex;
std::vector<std::string> looked_up;

// Returns a copy made under the lock, so the caller can search it while other threads may still be
// adding names.
std::vector<std::string> names_looked_up() {
  const std::lock_guard lock(looked_up_mutex);
  return looked_up;
}

}  // namespace

// The resolver as the HTTP client meets it: every name asked is recorded, then looked up by
// the C library. The test program exports this definition (see CMakeLists.txt), so the curl
// library, opened at run time, calls it in place of the C library's own.
extern "C" int getaddrinfo(const char* node, const char* service, const addrinfo* hints,
                           addrinfo** found) {
  using Lookup = int (*)(const char*, const char*, const addrinfo*, addrinfo**);
  // RTLD_NEXT finds the definition that follows this one in the search order; a plain call to
  // getaddrinfo would come back here without end. The static is set once, even if several threads
  // arrive together.
  static const auto next = reinterpret_cast<Lookup>(dlsym(RTLD_NEXT, "getaddrinfo"));
  // A null node is legal, for instance when asking for an address to bind to, and there is no name
  // to record then.
  if (node != nullptr) {
    // Held for the append alone, so a slow lookup does not block other threads.
    const std::lock_guard lock(looked_up_mutex);
    looked_up.emplace_back(node);
  }
  return next(node, service, hints, found);
}

namespace base::http {
namespace {

// A loopback server answering a few fixed routes.
class FakePeer {
 public:
  FakePeer() {
    server_.Post("/echo", [](const httplib::Request& req, httplib::Response& res) {
      // Differs from the usual 200, so the test can tell that the status came from this handler.
      res.status = 201;
      res.set_header("X-Seen-Auth", req.get_header_value("Authorization"));
      res.set_content(req.body, "application/json");
    });
    server_.Delete("/roster",
                   [](const httplib::Request&, httplib::Response& res) { res.status = 204; });
    server_.Get("/slow", [](const httplib::Request&, httplib::Response& res) {
      // Has to stay well above the 200 ms timeout of the request that uses this route.
      std::this_thread::sleep_for(std::chrono::milliseconds(800));
      res.set_content("late", "text/plain");
    });
    server_.Get("/big", [](const httplib::Request&, httplib::Response& res) {
      res.set_content(std::string(100000, 'x'), "text/plain");
    });
    server_.Get("/moved", [](const httplib::Request&, httplib::Response& res) {
      res.set_redirect("/target");
    });
    server_.Get("/target", [](const httplib::Request&, httplib::Response& res) {
      res.set_content("arrived", "text/plain");
    });
    // Binding before the thread starts picks a free port and makes it known, so url() can be used
    // once the constructor returns.
    port_ = server_.bind_to_any_port("127.0.0.1");
    // The thread keeps a pointer to this object, which must not move or die before the join. The
    // wait that follows makes sure a request sent right afterwards finds the server running.
    thread_ = std::thread([this] { server_.listen_after_bind(); });
    while (!server_.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ~FakePeer() {
    // Makes the listening call return; without it the join would wait for good.
    server_.stop();
    thread_.join();
  }
  std::string url(const std::string& path) const {
    return "http://127.0.0.1:" + std::to_string(port_) + path;
  }
  int port() const { return port_; }

 private:
  httplib::Server server_;
  int port_ = 0;
  std::thread thread_;
};

TEST(Http, PostsBodyAndHeadersAndReadsTheAnswer) {
  FakePeer peer;
  HttpRequest request;
  request.method = "POST";
  request.url = peer.url("/echo");
  request.headers = {{"Authorization", "Bearer k"}, {"Content-Type", "application/json"}};
  request.body = R"({"a":1})";
  const HttpResult result = send(request);
  EXPECT_TRUE(result.ok);
  EXPECT_TRUE(result.success());
  EXPECT_EQ(result.status, 201);
  EXPECT_EQ(result.body, R"({"a":1})");
  EXPECT_EQ(result.header("X-Seen-Auth"), "Bearer k");
  // Header names are matched without regard to case.
  EXPECT_EQ(result.header("content-type"), "application/json");

  const HttpResult deleted = send(HttpRequest{.method = "DELETE", .url = peer.url("/roster")});
  EXPECT_EQ(deleted.status, 204);
  const HttpResult missing = send(HttpRequest{.url = peer.url("/nothing")});
  // Here ok means that an answer arrived, and success that its status is a good one, so a 404
  // gives true for the first and false for the second.
  EXPECT_TRUE(missing.ok);
  EXPECT_FALSE(missing.success());
  EXPECT_EQ(missing.status, 404);
}

TEST(Http, RedirectsAreFollowedOnlyWhenAsked) {
  FakePeer peer;
  // Unless asked to follow, the client hands back the 302 itself.
  EXPECT_EQ(send(HttpRequest{.url = peer.url("/moved")}).status, 302);
  const HttpResult followed =
      send(HttpRequest{.url = peer.url("/moved"), .follow_redirects = true});
  EXPECT_EQ(followed.status, 200);
  EXPECT_EQ(followed.body, "arrived");
}

TEST(Http, TransportFailuresAreValues) {
  FakePeer peer;
  const HttpResult slow =
      send(HttpRequest{.url = peer.url("/slow"), .timeout = std::chrono::milliseconds(200)});
  EXPECT_FALSE(slow.ok);
  EXPECT_EQ(slow.error_kind, ErrorKind::Timeout);
  EXPECT_FALSE(slow.error_text.empty());

  // The route sends 100000 bytes against a limit of 1000, which must count as a failure and not as
  // a shortened success.
  const HttpResult big = send(HttpRequest{.url = peer.url("/big"), .max_response_bytes = 1000});
  EXPECT_FALSE(big.ok);
  EXPECT_EQ(big.error_kind, ErrorKind::TooLarge);

  // TLS spoken to a plain HTTP port fails; certificate checks are never skipped.
  const HttpResult tls =
      send(HttpRequest{.url = "https://127.0.0.1:" + std::to_string(peer.port()) + "/"});
  EXPECT_FALSE(tls.ok);

  // Covers a refused port, an unknown host, schemes other than HTTP and text that is no URL. The
  // empty body checked below shows that no local file content came through.
  for (const char* url : {"http://127.0.0.1:1/", "http://host.invalid/", "file:///etc/passwd",
                          "ftp://127.0.0.1/", "not a url"}) {
    const HttpResult failed =
        send(HttpRequest{.url = url, .timeout = std::chrono::milliseconds(2000)});
    EXPECT_FALSE(failed.ok) << url;
    EXPECT_TRUE(failed.body.empty()) << url;
  }
}

TEST(Http, NamesUnderInvalidAreNeverLookedUp) {
  // Mixed case, a closing dot, user information, a port and the bare name are varied, since each
  // could slip past a simple comparison of endings.
  for (const char* url : {"https://proxy.corbalt.invalid/ask", "http://Host.INVALID./x",
                          "https://user@a.b.invalid:8443/path?q=1", "http://invalid/"}) {
    const HttpResult refused = send(HttpRequest{.url = url});
    EXPECT_FALSE(refused.ok) << url;
    EXPECT_EQ(refused.error_kind, ErrorKind::Connection) << url;
  }
  const auto names = names_looked_up();
  // The list also holds names from tests that ran earlier in this process, so their lookups count
  // too. Lowercasing catches spellings such as INVALID.
  EXPECT_EQ(std::count_if(names.begin(), names.end(),
                          [](const std::string& name) {
                            return ascii_lower(name).find("invalid") != std::string::npos;
                          }),
            0);

  // What the client does look up, the recorder sees: this machine's own name, say.
  char machine[256] = {};
  // Passing one less than the size leaves the final zero byte in place, so the name is terminated
  // even if it was cut short.
  ASSERT_EQ(::gethostname(machine, sizeof(machine) - 1), 0);
  // The result is ignored because the lookup alone matters here, not whether anything answers on
  // that port.
  send(HttpRequest{.url = "http://" + std::string(machine) + ":1/",
                   .timeout = std::chrono::milliseconds(2000)});
  const auto after = names_looked_up();
  // Without this check, a recorder that was never called would let the zero count above pass while
  // proving nothing.
  EXPECT_NE(std::find(after.begin(), after.end(), machine), after.end()) << machine;
}

}  // namespace
}  // namespace base::http
