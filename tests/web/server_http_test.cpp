// The HTTP server under clients that misbehave: slow and idle connections, kept-alive
// connections, large and malformed bodies, dot segments, hostile header values.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <vector>

#include "support/http_client.h"
#include "support/raw_connection.h"
#include "support/temp_dir.h"
#include "web/application.h"
#include "web/body_writer.h"

namespace {

using namespace std::chrono_literals;
using test_support::body_of;
using test_support::dechunked;
using test_support::header_of;
using test_support::HttpClient;
using test_support::RawConnection;
using test_support::status_of;
using Clock = std::chrono::steady_clock;

// A text whose every stretch tells where it lies, so a piece lost or out of order shows.
std::string pattern(std::size_t from, std::size_t count) {
  // Each letter depends on its absolute offset, so pattern(0, 1000) + pattern(1000, 500) equals
  // pattern(0, 1500). The modulus 251 breaks the plain alphabet cycle: offset 250 gives 'q' (250 %
  // 26 = 16) and offset 251 starts again at 'a'.
  std::string text(count, ' ');
  for (std::size_t at = 0; at < count; ++at)
    text[at] = static_cast<char>('a' + (from + at) % 251 % 26);
  return text;
}

// `extra` must hold whole header lines, each with its own line break, since the blank line that
// ends the head is appended directly after it.
std::string get_request(std::string_view path, std::string_view extra = "") {
  return "GET " + std::string(path) + " HTTP/1.1\r\nHost: 127.0.0.1\r\n" + std::string(extra) +
         "\r\n";
}

// Gives each test its own running application on a free port, with two workers and timeouts short
// enough to wait out. Tests use the client for well-formed exchanges and raw connections where the
// exact bytes or their timing matter.
class ServerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir.write("static/css/app.css", "body{}");
    // Lies next to the static folder, not in it, so the word "outside" in an answer shows that a
    // path escaped the folder.
    dir.write("secret.txt", "outside");
    web::AppOptions options;
    options.static_folder = dir.path() / "static";
    // 1 << 20 is 1,048,576 bytes; the tests of body sizes and field counts are computed around
    // this number.
    options.server.max_body_bytes = 1 << 20;
    options.server.workers = 2;
    // Tests that wait for a connection to close allow more than these times, so changing a timeout
    // means checking those waits too.
    options.server.header_timeout = 400ms;
    options.server.request_timeout = 1500ms;
    options.server.idle_timeout = 400ms;
    app = std::make_unique<web::Application>(options);
    app->add_route("/", {"GET"}, "index",
                   [](web::Request&) { return web::Response::text("home"); });
    // Reports what the server made of the request, so tests can check parsing from outside: file
    // sizes instead of contents, and the body's length after any chunk framing is removed.
    app->add_route("/echo", {"GET", "POST"}, "echo", [](web::Request& request) {
      nlohmann::json files = nlohmann::json::array();
      for (const auto& file : request.files) {
        files.push_back({{"name", file.filename}, {"size", file.content.size()}});
      }
      nlohmann::json form = nlohmann::json::object();
      for (const auto& [key, value] : request.form) form[key] = value;
      return web::Response::json({{"path", request.path},
                                  {"form", form},
                                  {"files", files},
                                  {"referer", request.header("Referer")},
                                  {"body_size", request.body.size()}});
    });
    app->add_route("/go", {"GET"}, "go", [](web::Request& request) {
      return web::Response::redirect(request.args.get("to"));
    });
    // ?bytes=N streams N bytes of the pattern in records of a thousand; &fail=1 throws halfway.
    app->add_route("/stream", {"GET"}, "stream", [this](web::Request& request) {
      const std::size_t bytes = std::stoul(request.args.get("bytes", "0"));
      const bool fail = request.args.get("fail") == "1";
      web::Response response = web::Response::text("");
      // The writer runs after the handler has returned, so it captures `bytes` and `fail` by
      // value; references to those locals would dangle.
      response.stream = [this, bytes, fail](web::BodyWriter& out) {
        std::size_t written = 0;
        while (written < bytes) {
          const std::size_t record = std::min<std::size_t>(1000, bytes - written);
          out.text() += pattern(written, record);
          written += record;
          // With 3,000,000 bytes the throw comes once 1,501,000 are written, the first record past
          // the half. It leaves before the two counters below, so a failed stream does not count
          // as ended.
          if (fail && written > bytes / 2) throw std::runtime_error("the rows ran out");
          // A false result stops the writing early but still reaches the counters, which is how a
          // test can tell an abandoned stream from a complete one.
          if (!out.flush_if_full()) break;
        }
        // Stored before the count goes up: a test that has seen `streams_written` rise can then
        // read the byte total that belongs to that stream.
        streamed_bytes = written;
        ++streams_written;
      };
      return response;
    });
    // Listening starts after the routes are in place, and the client can only be made once the
    // port is known.
    port = app->listen_on_free_port();
    client = std::make_unique<HttpClient>(port);
  }
  void TearDown() override { app->stop(); }

  // Milliseconds one plain request takes on a fresh connection.
  double normal_request_ms() {
    // The clock starts before the connection is made, so time spent waiting to be accepted is
    // measured along with the answer.
    const auto started = Clock::now();
    RawConnection connection(port);
    connection.send(get_request("/", "Connection: close\r\n"));
    const std::string response = connection.read_response(3s);
    EXPECT_EQ(status_of(response), 200);
    return std::chrono::duration<double, std::milli>(Clock::now() - started).count();
  }

  // Whether `count` streams have ended within timeout.
  bool streams_end(int count, std::chrono::milliseconds timeout) {
    // Polls every 10 ms, because the counter is raised by the stream's writer and not by the test.
    // The final comparison is made afresh, so a stream ending right at the deadline still counts.
    const auto deadline = Clock::now() + timeout;
    while (streams_written < count && Clock::now() < deadline) std::this_thread::sleep_for(10ms);
    return streams_written >= count;
  }

  // Atomic, since the server runs the stream while the test's thread reads the counters. Members
  // are destroyed in reverse order, so the application goes before the counters its handler writes
  // to and before the folder it serves.
  std::atomic<int> streams_written = 0;
  // Holds the total of the stream that ended last, not a sum over streams.
  std::atomic<std::size_t> streamed_bytes = 0;
  test_support::TempDir dir;
  std::unique_ptr<web::Application> app;
  int port = 0;
  std::unique_ptr<HttpClient> client;
};

TEST_F(ServerTest, SlowAndIdleClientsHoldNoWorker) {
  // More slow and idle clients than workers: a slow one sends a header byte now and then,
  // an idle one keeps its connection alive after one answer.
  std::vector<std::unique_ptr<RawConnection>> slow;
  std::vector<std::unique_ptr<RawConnection>> idle;
  // Eight connections of each kind stand against two workers, so one worker per open connection
  // could not serve them all. The slow requests stop in the middle of a header line and stay
  // incomplete.
  for (int i = 0; i < 8; ++i) {
    slow.push_back(std::make_unique<RawConnection>(port));
    slow.back()->send("GET / HTTP/1.1\r\nX-Slow: ");
    idle.push_back(std::make_unique<RawConnection>(port));
    idle.back()->send(get_request("/"));
    EXPECT_EQ(status_of(idle.back()->read_response()), 200);
  }
  for (auto& connection : slow) connection->send("a");
  // The bound is half of the 400 ms header and idle timeouts, which leaves little room for a
  // request that gets its turn only when some other connection times out.
  EXPECT_LT(normal_request_ms(), 200);

  // A request must arrive whole in time, however steadily its bytes trickle in; a kept-alive
  // connection may idle only so long.
  std::thread trickle([&] {
    // Ten rounds 100 ms apart keep bytes coming for about a second, well past the 400 ms header
    // timeout. Sends may hit connections the server has already closed, so their results are not
    // checked.
    for (int i = 0; i < 10; ++i) {
      for (auto& connection : slow) connection->send("a");
      std::this_thread::sleep_for(100ms);
    }
  });
  // These checks must not leave the test early: returning with the thread still joinable would end
  // the whole program through std::terminate.
  for (auto& connection : idle) EXPECT_TRUE(connection->closed_within(2s));
  // Joined before the slow connections are examined, as the thread uses the same connection
  // objects.
  trickle.join();
  for (auto& connection : slow) EXPECT_TRUE(connection->closed_within(1s));
  EXPECT_LT(normal_request_ms(), 200);
}

TEST_F(ServerTest, ABodyThatStopsComingIsDroppedInTime) {
  RawConnection stalled(port);
  // Four of the announced 100 bytes are sent and nothing more. The head is complete, so it is the
  // 1500 ms request timeout that has to end the wait, and 3 s leaves twice that.
  stalled.send("POST /echo HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: 100\r\n\r\nhalf");
  EXPECT_TRUE(stalled.closed_within(3s));
}

TEST_F(ServerTest, KeptAliveAnswersLeaveAtOnce) {
  RawConnection connection(port, /*no_delay=*/false);
  std::vector<double> times;
  for (int i = 0; i < 30; ++i) {
    const auto started = Clock::now();
    // Both assertions in the loop end the test on failure, so the list holds 30 times when the
    // middle one is picked.
    ASSERT_TRUE(connection.send(get_request("/echo?n=" + std::to_string(i))));
    const std::string response = connection.read_response();
    ASSERT_EQ(status_of(response), 200) << i;
    times.push_back(std::chrono::duration<double, std::milli>(Clock::now() - started).count());
  }
  // Sorting gives the median, times[15] of 30, so a few slow rounds on a busy machine do not fail
  // the test.
  std::sort(times.begin(), times.end());
  // Delayed acknowledgements would hold each small answer back some 40 ms.
  EXPECT_LT(times[times.size() / 2], 10.0);
}

TEST_F(ServerTest, HeadAnswersCarryTheSizeWithoutTheBody) {
  RawConnection connection(port);
  for (const char* path : {"/", "/static/css/app.css"}) {
    SCOPED_TRACE(path);
    connection.send("HEAD " + std::string(path) + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
    // A HEAD answer announces a length with no bytes behind it, so a read that waited for the
    // announced body would run into its time limit.
    const std::string head = connection.read_response(2s, false);
    EXPECT_EQ(status_of(head), 200);
    // "home" has 4 bytes and "body{}" has 6. Wrapping "/" in a std::string makes this a comparison
    // of text and not of pointers.
    EXPECT_EQ(header_of(head, "Content-Length"), path == std::string("/") ? "4" : "6");
    EXPECT_EQ(body_of(head), "");
  }
  // Nothing of a body followed: the next answer on the connection starts clean.
  connection.send(get_request("/"));
  EXPECT_EQ(body_of(connection.read_response()), "home");
}

TEST_F(ServerTest, BodiesUpToTheLimitAreRead) {
  const std::string notes(9000, 'n');
  auto answer = client->post_form("/echo", {{"notes", notes}});
  ASSERT_EQ(answer.status, 200);
  EXPECT_EQ(answer.json()["form"]["notes"], notes);

  // The 100 bytes left free make room for the field name: "a=" plus the value is 1,048,478 bytes,
  // just under the limit of 1,048,576. The letter x needs no escaping, so encoding does not
  // lengthen it.
  const std::string full((1 << 20) - 100, 'x');
  answer = client->post_form("/echo", {{"a", full}});
  ASSERT_EQ(answer.status, 200);
  EXPECT_EQ(answer.json()["form"]["a"].get<std::string>().size(), full.size());
  // One byte over the limit is enough for a refusal.
  EXPECT_EQ(client->send("POST", "/echo", std::string((1 << 20) + 1, 'x'), "text/plain").status,
            413);

  // A client that asks before sending its body gets the go-ahead, then the answer.
  RawConnection asking(port);
  asking.send(
      "POST /echo HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: text/plain\r\n"
      "Content-Length: 5\r\nExpect: 100-continue\r\n\r\n");
  std::string go_ahead;
  // Waits up to 50 times 100 ms for the blank line that ends the interim answer. The body is held
  // back until then, so a server that waited for the body first would fail here.
  for (int i = 0; i < 50 && go_ahead.find("\r\n\r\n") == std::string::npos; ++i) {
    go_ahead = asking.read_response(100ms);
  }
  EXPECT_EQ(status_of(go_ahead), 100);
  asking.send("hello");
  // The final answer must follow on the same connection and count the five bytes of "hello".
  EXPECT_NE(body_of(asking.read_response()).find("\"body_size\":5"), std::string::npos);

  // A chunked body counts against the same limit.
  RawConnection chunked(port);
  // One chunk of four bytes, then the empty chunk that ends the body. The expected size of 4
  // counts the content without the chunk framing.
  chunked.send(
      "POST /echo HTTP/1.1\r\nHost: 127.0.0.1\r\nTransfer-Encoding: chunked\r\n\r\n"
      "4\r\nabcd\r\n0\r\n\r\n");
  EXPECT_NE(body_of(chunked.read_response()).find("\"body_size\":4"), std::string::npos);
}

TEST_F(ServerTest, DotSegmentsAreResolvedOrRefusedBeforeRouting) {
  struct Case {
    const char* path;
    int status;
  };
  // Plain dot segments are resolved first: "/nowhere/../static/css/app.css" is served although
  // "/nowhere" has no route, and "/static/../secret.txt" becomes "/secret.txt", which has none.
  // Percent-encoded dots get a 404 even in "/static/%2e/css/app.css", which would name an existing
  // file once decoded.
  for (const Case& c :
       {Case{"/static/./css/app.css", 200}, Case{"/nowhere/../static/css/app.css", 200},
        Case{"/static/css/./../css/app.css", 200}, Case{"/static/%2e/css/app.css", 404},
        Case{"/static/%2E%2e/secret.txt", 404}, Case{"/static/css%2f..%2f../secret.txt", 404},
        Case{"/static/../secret.txt", 404}, Case{"/../../secret.txt", 404}}) {
    SCOPED_TRACE(c.path);
    const auto answer = client->get(c.path);
    EXPECT_EQ(answer.status, c.status);
    // Checked apart from the status, so leaked file content is caught whatever code comes with it.
    EXPECT_EQ(answer.body.find("outside"), std::string::npos);
  }
  EXPECT_EQ(client->get("/echo/./").status, 404);  // "/echo/" is not "/echo"
  EXPECT_EQ(client->get("/x/../echo").json()["path"], "/echo");
}

TEST_F(ServerTest, HeaderValuesAreNeitherDecodedOnArrivalNorSentWithLineBreaks) {
  const auto echoed =
      client->get("/echo", {{"Referer", "http://127.0.0.1/%0d%0aSet-Cookie:%20a=1"}});
  // The percent sequences must come back as sent. Unlike query arguments, header values are not
  // percent-encoded data for the server to decode.
  EXPECT_EQ(echoed.json()["referer"], "http://127.0.0.1/%0d%0aSet-Cookie:%20a=1");

  // Decoding the query turns these into a CR LF pair, a lone LF and a NUL byte, which the handler
  // then passes to the redirect as its target.
  for (const char* target : {"%0d%0aSet-Cookie:%20a=1", "%0aX-Injected:%201", "/%00x"}) {
    SCOPED_TRACE(target);
    const auto answer = client->get(std::string("/go?to=") + target);
    EXPECT_EQ(answer.status, 500);
    // The 500 alone would not show that the added header lines stayed out of the answer, so each
    // is looked for.
    EXPECT_TRUE(answer.cookies.empty());
    EXPECT_EQ(answer.header("X-Injected"), "");
    EXPECT_EQ(answer.header("Location"), "");
  }
  // An ordinary target still redirects, so the refusals above come from the control characters.
  EXPECT_EQ(client->get("/go?to=/echo").status, 302);
}

TEST_F(ServerTest, EveryAnswerCarriesTheSecurityHeaders) {
  // Covers a handler's answer, a static file, a missing route, a body one byte over the limit and
  // a multipart body that breaks off after its first boundary. The refusals matter because they
  // are not produced by a route's handler.
  const std::vector<test_support::HttpResponse> answers = {
      client->get("/"), client->get("/static/css/app.css"), client->get("/missing"),
      client->send("POST", "/echo", std::string((1 << 20) + 1, 'x'), "text/plain"),
      client->send("POST", "/echo", "--x\r\n", "multipart/form-data; boundary=x")};
  for (const auto& answer : answers) {
    SCOPED_TRACE(answer.status);
    EXPECT_EQ(answer.header("X-Content-Type-Options"), "nosniff");
    EXPECT_EQ(answer.header("X-Frame-Options"), "SAMEORIGIN");
    EXPECT_EQ(answer.header("Referrer-Policy"), "same-origin");
  }
  // The index depends on the order of the list above: entry 4 is the broken multipart body.
  EXPECT_EQ(answers[4].status, 400);
}

TEST_F(ServerTest, BrokenUtf8InFieldsAndFileNamesIsRepaired) {
  // C3 opens a two-byte sequence, but 28 is a plain "(" and cannot continue it; FF never occurs in
  // UTF-8. Each bad byte becomes U+FFFD, written EF BF BD, while the "(" survives.
  const std::string broken = "caf\xC3\x28 \xFF";
  const std::string repaired = "caf\xEF\xBF\xBD( \xEF\xBF\xBD";
  auto answer = client->post_form("/echo", {{"note" + broken, broken}});
  // The field's name is repaired as well as its value, so the lookup uses the repaired key.
  EXPECT_EQ(answer.json()["form"]["note" + repaired], repaired);
  answer = client->post_multipart("/echo", {{"note", broken}},
                                  {{"receipt", broken + ".png", "image/png", "\xFF\xD8\xFF"}});
  const auto body = answer.json();
  EXPECT_EQ(body["form"]["note"], repaired);
  EXPECT_EQ(body["files"][0]["name"], repaired + ".png");
  // Repairing FF D8 FF like text would turn three bytes into nine, so a size of 3 shows that the
  // content was left alone.
  EXPECT_EQ(body["files"][0]["size"], 3);  // the file's bytes stay as sent
  EXPECT_EQ(client->get("/echo?q=%FF").status, 200);
}

TEST_F(ServerTest, MalformedRequestsGetAPlainRefusalAndTheServerGoesOn) {
  // In turn: no proper request line, a length that is not a number, a header line without a colon,
  // a target without a leading slash, and a header value of 70,000 bytes.
  for (const std::string& raw : std::vector<std::string>{
           "GARBAGE\r\n\r\n", "GET / HTTP/1.1\r\nHost: x\r\nContent-Length: abc\r\n\r\n",
           "GET / HTTP/1.1\r\nBad Header\r\n\r\n", "GET noslash HTTP/1.1\r\nHost: x\r\n\r\n",
           "GET / HTTP/1.1\r\nX-Big: " + std::string(70000, 'b') + "\r\n\r\n"}) {
    // Shortened so that the long header does not fill the failure message.
    SCOPED_TRACE(raw.substr(0, 40));
    RawConnection connection(port);
    connection.send(raw);
    const int status = status_of(connection.read_response(2s));
    // Either code is accepted, since the list mixes syntax errors with an oversized header.
    EXPECT_TRUE(status == 400 || status == 431) << status;
  }
  EXPECT_EQ(client->get("/").status, 200);
}

// A form of more fields than any page sends is refused before one is read.
TEST_F(ServerTest, FormsOfMoreFieldsThanAnyPageSendsAreRefused) {
  // Builds empty parts that all share one name. A part takes 51 bytes, so 10,001 of them come to
  // about 510,000 bytes and stay below the body limit.
  const auto multipart = [](int parts) {
    std::string body;
    for (int i = 0; i < parts; ++i)
      body += "--x\r\nContent-Disposition: form-data; name=\"f\"\r\n\r\n\r\n";
    return body + "--x--\r\n";
  };
  std::string fields;
  for (int i = 0; i < 10000; ++i) fields += "f=1&";
  // Without the last "&" the text holds exactly 10,000 fields and no empty one after them.
  fields.pop_back();
  const struct {
    const char* what;
    std::string body;
    std::string type;
    int status;
  } cases[] = {
      {"a million empty fields", std::string(1000000, '&'), "application/x-www-form-urlencoded",
       413},
      {"as many fields as allowed", fields, "application/x-www-form-urlencoded", 200},
      {"one field more", fields + "&f=1", "application/x-www-form-urlencoded", 413},
      {"parts beyond the bound", multipart(10001), "multipart/form-data; boundary=x", 413},
      {"parts up to the bound", multipart(10000), "multipart/form-data; boundary=x", 200},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const auto answer = client->send("POST", "/echo", c.body, c.type);
    EXPECT_EQ(answer.status, c.status);
    if (c.status == 413) {
      // An oversized body also gives 413; the message tells the two refusals apart.
      EXPECT_NE(answer.body.find("more than 10000 fields"), std::string::npos);
    }
  }
}

// Every limit of the parser ends the one request, answered and closed; the server goes on.
TEST_F(ServerTest, ParserLimitsEndTheRequestNotTheServer) {
  // Ends after the head, so each case below appends its own chunks, extension or trailer.
  const std::string chunked_post =
      "POST /echo HTTP/1.1\r\nHost: 127.0.0.1\r\nTransfer-Encoding: chunked\r\n\r\n";
  std::string many_fields;
  for (int i = 0; i < 20000; ++i) many_fields += "A: b\r\n";
  struct Case {
    const char* limit;
    std::string request;
    int status;
  };
  // The trailer is the header-like text after the "0" chunk, and an extension is what follows ";"
  // on a chunk's size line. The same kind of trailer gives 431 at 70,000 bytes and 400 at 200,000,
  // so the two lengths reach different limits.
  const std::vector<Case> cases = {
      {"trailer field beyond what a field holds",
       chunked_post + "5\r\nabcde\r\n0\r\nX-T: " + std::string(70000, 't') + "\r\n\r\n", 431},
      {"trailer beyond what is held unparsed",
       chunked_post + "5\r\nabcde\r\n0\r\nX-T: " + std::string(200000, 't') + "\r\n\r\n", 400},
      {"chunk extension",
       chunked_post + "5;e=" + std::string(100000, 'e') + "\r\nabcde\r\n0\r\n\r\n", 400},
      {"header field", get_request("/", "X-Big: " + std::string(70000, 'b') + "\r\n"), 431},
      {"header count", get_request("/", many_fields), 431},
      {"start line", get_request("/" + std::string(70000, 's')), 431},
  };
  for (const auto& [limit, request, status] : cases) {
    SCOPED_TRACE(limit);
    RawConnection connection(port);
    connection.send(request);
    // Reading until the connection closes checks that the server ends it; a single answer would
    // not show that.
    const std::string answer = connection.read_until_closed(5s);
    EXPECT_EQ(status_of(answer), status);
    // Asked after every case, so a server brought down by one limit is noticed at that case.
    EXPECT_EQ(client->get("/").body, "home");
  }
}

// Bytes after a body whose end is in doubt are never read as a request of their own: the
// connection gets one answer and is closed.
TEST_F(ServerTest, BodyFramingInDoubtIsRefusedAndNothingAfterItIsRead) {
  // A complete, valid request placed after the doubtful body. If the server went on reading, it
  // would answer this one too, and a second status line would appear.
  const std::string behind = get_request("/", "Connection: close\r\n");
  const std::string chunked_body = "5\r\nhello\r\n0\r\n\r\n";
  struct Case {
    std::string framing;
    std::string body;
    int status;
  };
  // 400 goes to framing that leaves the body's end unclear: an unknown coding, chunked not last or
  // given twice, or chunked next to a length in either order. 501 goes to gzip followed by
  // chunked, where the end is clear but the coding is not supported.
  const std::vector<Case> cases = {
      {"Transfer-Encoding: xchunked\r\nContent-Length: 5\r\n", "hello", 400},
      {"Transfer-Encoding: xchunked\r\n", "hello", 400},
      {"Transfer-Encoding: chunked, identity\r\n", chunked_body, 400},
      {"Transfer-Encoding: chunked\r\nContent-Length: 5\r\n", chunked_body, 400},
      {"Content-Length: 5\r\nTransfer-Encoding: chunked\r\n", chunked_body, 400},
      {"Transfer-Encoding: chunked\r\nTransfer-Encoding: chunked\r\n", chunked_body, 400},
      {"Transfer-Encoding: gzip, chunked\r\n", chunked_body, 501},
      {"Transfer-Encoding: gzip\r\nTransfer-Encoding: chunked\r\n", chunked_body, 501},
  };
  for (const auto& [framing, body, status] : cases) {
    SCOPED_TRACE(framing);
    RawConnection connection(port);
    connection.send("POST /echo HTTP/1.1\r\nHost: 127.0.0.1\r\n" + framing + "\r\n" + body +
                    behind);
    const std::string answers = connection.read_until_closed(3s);
    EXPECT_EQ(status_of(answers), status);
    // The search starts at 1 to skip the first answer's own status line at position 0.
    EXPECT_EQ(answers.find("HTTP/1.1", 1), std::string::npos) << answers;
  }
  // Chunked framing from an HTTP/1.0 client is refused the same way.
  RawConnection old_client(port);
  old_client.send("POST /echo HTTP/1.0\r\nTransfer-Encoding: chunked\r\n\r\n" + chunked_body +
                  behind);
  const std::string refused = old_client.read_until_closed(3s);
  EXPECT_EQ(status_of(refused), 400);
  EXPECT_EQ(refused.find("HTTP/1.1", 1), std::string::npos) << refused;
  // The chunked coding alone, in any letter case, is read, and the next request after it too.
  RawConnection sound(port);
  // The counterpart to the refusals: the same trailing request is answered here, which shows that
  // their missing second answer is not due to `behind` itself.
  sound.send("POST /echo HTTP/1.1\r\nHost: 127.0.0.1\r\nTransfer-Encoding: Chunked\r\n\r\n" +
             chunked_body + behind);
  const std::string both = sound.read_until_closed(3s);
  EXPECT_EQ(status_of(both), 200);
  EXPECT_NE(both.find("\"body_size\":5"), std::string::npos) << both;
  EXPECT_NE(both.find("HTTP/1.1 200", 1), std::string::npos) << both;
}

TEST_F(ServerTest, StreamedAnswersArriveWholeInEveryForm) {
  // No record at all, exactly one record, and 3,000 records. Even the empty stream must come as
  // chunked.
  for (const std::size_t bytes : {0ul, 1000ul, 3000000ul}) {
    const auto answer = client->get("/stream?bytes=" + std::to_string(bytes));
    EXPECT_EQ(answer.status, 200) << bytes;
    EXPECT_EQ(answer.header("Transfer-Encoding"), "chunked") << bytes;
    // Compared inside EXPECT_TRUE so that a failure reports the sizes and does not print megabytes
    // of text.
    EXPECT_TRUE(answer.body == pattern(0, bytes)) << bytes << " bytes, got " << answer.body.size();
  }
  // HTTP/1.0 knows no chunks: the body comes whole, with its length.
  RawConnection old(port);
  old.send("GET /stream?bytes=300000 HTTP/1.0\r\n\r\n");
  const std::string whole = old.read_response();
  EXPECT_EQ(header_of(whole, "Content-Length"), "300000");
  EXPECT_TRUE(body_of(whole) == pattern(0, 300000));

  // HEAD writes no body; a kept-alive connection goes on after a streamed answer.
  RawConnection connection(port);
  connection.send("HEAD /stream?bytes=5000 HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
  const std::string head = connection.read_response(2s, false);
  EXPECT_EQ(status_of(head), 200);
  // The length of a streamed body is not known in advance, so HEAD gives none.
  EXPECT_EQ(header_of(head, "Content-Length"), "");
  // Both requests go out in one send, so the second is already waiting while the first answer is
  // streamed.
  connection.send(get_request("/stream?bytes=5000") + get_request("/", "Connection: close\r\n"));
  const std::string both = connection.read_until_closed(5s);
  // The pattern has only lowercase letters, so this text cannot occur in the streamed body and
  // must be the second answer's status line.
  const auto second = both.find("HTTP/1.1 200", 1);
  ASSERT_NE(second, std::string::npos);
  EXPECT_EQ(dechunked(body_of(both.substr(0, second))), pattern(0, 5000));
  EXPECT_EQ(body_of(both.substr(second)), "home");
}

// The stream's writer (a read of the database, say) ends while the client has read nothing:
// what the client has not taken waits in memory and a scratch file.
TEST_F(ServerTest, AStreamNeverWaitsForItsClient) {
  const std::size_t bytes = 32'000'000;
  RawConnection reader(port);
  reader.send(get_request("/stream?bytes=" + std::to_string(bytes), "Connection: close\r\n"));
  // Has to come before the read below: the writer must finish while the client has taken nothing.
  // A writer held back by the full connection would not end within the 10 s.
  EXPECT_TRUE(streams_end(1, 10s));
  const std::string answer = reader.read_until_closed(20s);
  const auto body = dechunked(body_of(answer));
  // The chunk framing must be complete before the optional is dereferenced.
  ASSERT_TRUE(body.has_value());
  EXPECT_TRUE(*body == pattern(0, bytes));
}

TEST_F(ServerTest, AStreamThatBreaksOffIsCutShortAndOneNobodyReadsStops) {
  RawConnection broken(port);
  broken.send(get_request("/stream?bytes=3000000&fail=1"));
  const std::string cut = broken.read_until_closed(5s);
  // The status had gone out before the writer threw, so it stays 200. The client learns of the
  // failure from the missing end of the chunks, for which `dechunked` gives no value.
  EXPECT_EQ(status_of(cut), 200);
  EXPECT_EQ(dechunked(body_of(cut)), std::nullopt);
  EXPECT_EQ(client->get("/").body, "home");

  const std::size_t endless = 1'000'000'000;
  {
    // The inner block limits the connection's life: only the head is waited for, then the object
    // is destroyed with most of the body untaken.
    RawConnection gone(port);
    gone.send(get_request("/stream?bytes=" + std::to_string(endless)));
    EXPECT_EQ(status_of(gone.read_response(5s, false)), 200);
  }
  // The failed stream above never reached the counter, so the one ending counted here is the
  // abandoned stream.
  EXPECT_TRUE(streams_end(1, 20s));
  // Fewer bytes than asked for means that the writer left its loop because flush_if_full returned
  // false.
  EXPECT_LT(streamed_bytes, endless);
}

}  // namespace
