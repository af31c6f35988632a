// Compression and caching over real HTTP: pages, streamed pages and static assets go out
// gzip-compressed only to clients that take it, HEAD tells the same head without the body, and
// assets carry their version and a year's cache lifetime.

#include <gtest/gtest.h>

#include <memory>
#include <nlohmann/json.hpp>
#include <string>

#include "support/http_client.h"
#include "support/raw_connection.h"
#include "support/temp_dir.h"
#include "web/application.h"
#include "web/body_writer.h"
#include "web/compression.h"

namespace {

using namespace std::chrono_literals;
using test_support::body_of;
using test_support::dechunked;
using test_support::header_of;
using test_support::HttpClient;
using test_support::RawConnection;
using test_support::status_of;

const web::Params kGzip{{"Accept-Encoding", "gzip, deflate"}};

// Text that compresses well, yet differs along its length so a piece out of place shows.
std::string page_text(std::size_t bytes) {
  // Whole rows are added until the length is reached, then the last one is cut, so the result has
  // exactly the size asked for; 0 gives an empty string. Equal sizes give equal text, so a test
  // can rebuild what the server sent.
  std::string text;
  for (std::size_t row = 0; text.size() < bytes; ++row) {
    text += "<tr><td>row " + std::to_string(row) + "</td><td>Corner Market</td></tr>\n";
  }
  text.resize(bytes);
  return text;
}

// An entry naming gzip outweighs the wildcard in either order: "gzip;q=0, *" refuses and "*;q=0,
// gzip" accepts. Any weight above zero is enough, even 0.001, while 0.000 refuses. Letter case
// does not matter, and x-gzip counts as gzip.
TEST(AcceptEncoding, GzipIsTakenOnlyWhenTheClientGivesItAWeight) {
  const std::pair<const char*, bool> cases[] = {
      {"", false},
      {"gzip", true},
      {"GZip", true},
      {"x-gzip", true},
      {"deflate, gzip;q=0.5", true},
      {"br;q=1.0, gzip; q=0.001", true},
      {"gzip;q=0", false},
      {"gzip; q=0.000", false},
      {"br, deflate", false},
      {"identity", false},
      {"*", true},
      {"*;q=0", false},
      {"gzip;q=0, *", false},
      {"*;q=0, gzip", true},
  };
  for (const auto& [header, accepted] : cases) {
    EXPECT_EQ(web::accepts_gzip(header), accepted) << header;
  }
}

class CompressionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir.write("static/css/app.css", page_text(20000));
    // One repeated letter would shrink to almost nothing, so compressing this type by mistake
    // could not go unnoticed.
    dir.write("static/img/logo.png", std::string(4000, 'x'));
    dir.write("static/uploads/receipt.txt", page_text(5000));
    web::AppOptions options;
    options.static_folder = dir.path() / "static";
    options.template_folder = dir.path() / "templates";
    app = std::make_unique<web::Application>(options);
    app->add_route("/page", {"GET"}, "page",
                   [](web::Request&) { return web::Response::html(page_text(50000)); });
    app->add_route("/small", {"GET"}, "small",
                   [](web::Request&) { return web::Response::html("<p>ok</p>"); });
    app->add_route("/stream", {"GET"}, "stream", [](web::Request& request) {
      // Without the parameter the size is 0, which streams an empty page.
      const std::size_t bytes = std::stoul(request.args.get("bytes", "0"));
      web::Response response = web::Response::html("");
      // The size is captured by value because this function runs after the handler has returned
      // its response.
      response.stream = [bytes](web::BodyWriter& out) {
        const std::string text = page_text(bytes);
        // Text is handed over in pieces of 1000 bytes, and substr shortens the last: 2500 bytes go
        // as 1000, 1000 and 500. A false from flush_if_full ends the stream early.
        for (std::size_t at = 0; at < bytes; at += 1000) {
          out.text() += text.substr(at, 1000);
          if (!out.flush_if_full()) return;
        }
      };
      return response;
    });
    port = app->listen_on_free_port();
    client = std::make_unique<HttpClient>(port);
  }
  void TearDown() override { app->stop(); }

  // Goes through a template, as a page would, so tests obtain the current versioned address
  // without working out the version themselves.
  std::string asset_url(const std::string& path) {
    return app->templates().render_source("{{#static_url}}" + path + "{{/static_url}}", {});
  }

  // The raw answer to one request on a connection of its own.
  std::string raw(const std::string& method, const std::string& path,
                  const std::string& accept_encoding, bool has_body = true) {
    RawConnection connection(port);
    connection.send(method + " " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\nAccept-Encoding: " +
                    accept_encoding + "\r\nConnection: close\r\n\r\n");
    // Connection: close lets the reader take everything up to the end of the connection. An answer
    // to HEAD may state a length with no body behind it, so has_body must be false there or the
    // reader would wait for bytes that never come.
    return has_body ? connection.read_until_closed(5s) : connection.read_response(5s, false);
  }

  test_support::TempDir dir;
  std::unique_ptr<web::Application> app;
  int port = 0;
  std::unique_ptr<HttpClient> client;
};

// The test client decodes gzip itself, so each body below has made a trip through a real
// decoder; the raw answers show it was sent compressed.
TEST_F(CompressionTest, PagesAreCompressedOnlyForClientsThatTakeGzip) {
  const std::string text = page_text(50000);
  const auto compressed = client->get("/page", kGzip);
  EXPECT_EQ(compressed.header("Content-Encoding"), "gzip");
  EXPECT_EQ(compressed.header("Vary"), "Accept-Encoding");
  // Compared inside EXPECT_TRUE so that a mismatch does not print both 50000-byte texts.
  EXPECT_TRUE(compressed.body == text);
  const std::string wire = body_of(raw("GET", "/page", "gzip"));
  // The wire body must be under 10000 bytes, a fifth of the page; merely carrying the header would
  // not pass.
  EXPECT_LT(wire.size(), text.size() / 5);
  // These two bytes open every gzip stream.
  EXPECT_EQ(wire.substr(0, 2), "\x1f\x8b");

  for (const web::Params& headers : {web::Params{}, web::Params{{"Accept-Encoding", "identity"}},
                                     web::Params{{"Accept-Encoding", "gzip;q=0"}}}) {
    // No header, identity and a zero weight must all lead to the same plain answer, with its full
    // length stated.
    const auto plain = client->get("/page", headers);
    EXPECT_EQ(plain.header("Content-Encoding"), "");
    EXPECT_EQ(plain.header("Vary"), "Accept-Encoding") << "a cache must tell the two apart";
    EXPECT_EQ(plain.header("Content-Length"), std::to_string(text.size()));
    EXPECT_TRUE(plain.body == text);
  }
  // A few bytes gain nothing.
  EXPECT_EQ(client->get("/small", kGzip).header("Content-Encoding"), "");
}

TEST_F(CompressionTest, StreamedPagesAreCompressedAsTheyGo) {
  // Zero bytes must still make a complete gzip stream that decodes to nothing, and 3000000 bytes
  // pass through the writer in 3000 pieces.
  for (const std::size_t bytes : {0ul, 5000ul, 3000000ul}) {
    const auto answer = client->get("/stream?bytes=" + std::to_string(bytes), kGzip);
    EXPECT_EQ(answer.header("Transfer-Encoding"), "chunked") << bytes;
    EXPECT_EQ(answer.header("Content-Encoding"), "gzip") << bytes;
    EXPECT_TRUE(answer.body == page_text(bytes)) << bytes << " bytes, got " << answer.body.size();
  }
  // The chunk framing is removed first, so the size compared below is that of the compressed data
  // alone. A malformed framing gives no value, which must stop the test before the pointer access.
  const auto wire = dechunked(body_of(raw("GET", "/stream?bytes=3000000", "gzip")));
  ASSERT_TRUE(wire.has_value());
  EXPECT_LT(wire->size(), 3000000u / 5);

  const auto plain = client->get("/stream?bytes=5000");
  EXPECT_EQ(plain.header("Content-Encoding"), "");
  EXPECT_TRUE(plain.body == page_text(5000));

  // HTTP/1.0 gets the whole body with its length, compressed all the same.
  RawConnection old(port);
  // HTTP/1.0 has no chunked transfer and requires no Host header.
  old.send("GET /stream?bytes=300000 HTTP/1.0\r\nAccept-Encoding: gzip\r\n\r\n");
  const std::string whole = old.read_response();
  EXPECT_EQ(header_of(whole, "Content-Encoding"), "gzip");
  // The length counts the compressed bytes, as sent, not the 300000 of the page.
  EXPECT_EQ(header_of(whole, "Content-Length"), std::to_string(body_of(whole).size()));
  EXPECT_LT(body_of(whole).size(), 300000u / 5);
}

TEST_F(CompressionTest, HeadTellsTheHeadOfTheCompressedAnswerWithoutItsBody) {
  const std::string css = asset_url("css/app.css");
  // One address is a page built by a handler and the other a file from the static folder, so both
  // sources are held to the same rule.
  for (const std::string& path : {std::string("/page"), css}) {
    const std::string got = raw("GET", path, "gzip");
    const std::string head = raw("HEAD", path, "gzip", false);
    EXPECT_EQ(status_of(head), 200) << path;
    EXPECT_EQ(header_of(head, "Content-Encoding"), "gzip") << path;
    // HEAD must report the compressed size, so the server has to know it although it sends no
    // body.
    EXPECT_EQ(header_of(head, "Content-Length"), std::to_string(body_of(got).size())) << path;
    EXPECT_EQ(header_of(head, "Cache-Control"), header_of(got, "Cache-Control")) << path;
    EXPECT_EQ(body_of(head), "") << path;
  }
  const std::string streamed = raw("HEAD", "/stream?bytes=5000", "gzip", false);
  EXPECT_EQ(header_of(streamed, "Content-Encoding"), "gzip");
  // A streamed page's length is unknown until it has been produced, so HEAD leaves it out.
  EXPECT_EQ(header_of(streamed, "Content-Length"), "");
  EXPECT_EQ(body_of(streamed), "");
}

TEST_F(CompressionTest, AssetsCarryTheirVersionAndAreKeptForAYear) {
  const std::string css = asset_url("css/app.css");
  // Asserted because the version is later cut out of this address by position.
  ASSERT_TRUE(css.starts_with("/static/v/")) << css;
  EXPECT_TRUE(css.ends_with("/css/app.css")) << css;
  const auto kept = client->get(css, kGzip);
  EXPECT_EQ(kept.status, 200);
  // 31536000 seconds is 365 days. Such a long life is workable because a new version changes the
  // address.
  EXPECT_EQ(kept.header("Cache-Control"), "public, max-age=31536000, immutable");
  EXPECT_EQ(kept.header("Content-Encoding"), "gzip");
  EXPECT_EQ(kept.header("Content-Type"), "text/css; charset=utf-8");
  EXPECT_TRUE(kept.body == page_text(20000));
  // The request before this one was answered with gzip; a client that does not ask for it must
  // still get the plain file from the same address.
  EXPECT_EQ(client->get(css).header("Content-Encoding"), "");
  EXPECT_TRUE(client->get(css).body == page_text(20000));

  // The kept compressed copy follows the file when it changes.
  dir.write("static/css/app.css", "body { color: green; }" + page_text(3000));
  // The address was obtained before the file was rewritten, so the new text can only appear if the
  // server notices the change behind an unchanged URL.
  EXPECT_EQ(client->get(css, kGzip).body, "body { color: green; }" + page_text(3000));

  // A page of an older version gets today's file, not to be kept; the plain address serves
  // as before, with no lifetime.
  const auto old = client->get("/static/v/0123456789ab/css/app.css", kGzip);
  EXPECT_EQ(old.status, 200);
  EXPECT_EQ(old.header("Cache-Control"), "no-cache");
  const auto plain = client->get("/static/css/app.css", kGzip);
  EXPECT_EQ(plain.status, 200);
  EXPECT_EQ(plain.header("Cache-Control"), "");

  // Images are compressed already; what is not an asset has no versioned address.
  const std::string logo = asset_url("img/logo.png");
  const auto image = client->get(logo, kGzip);
  EXPECT_EQ(image.header("Content-Encoding"), "");
  // All 4000 bytes arrive as stored, although this client accepts gzip.
  EXPECT_EQ(image.body.size(), 4000u);
  // For an upload the helper falls back to the plain address, which keeps it out of the year-long
  // caching.
  EXPECT_EQ(asset_url("uploads/receipt.txt"), "/static/uploads/receipt.txt");
  // "/static/v/" is 10 characters long, so the version runs from index 10 to the next slash; in
  // /static/v/0123456789ab/css/app.css that is 0123456789ab.
  const std::string version = css.substr(10, css.find('/', 10) - 10);
  // A version taken from a real asset address does not open the uploads folder.
  EXPECT_EQ(client->get("/static/v/" + version + "/uploads/receipt.txt").status, 404);
  EXPECT_EQ(client->get("/static/v/" + version + "/css/none.css").status, 404);
  // The upload is 5000 bytes of repetitive text, yet it goes out uncompressed.
  EXPECT_EQ(client->get("/static/uploads/receipt.txt", kGzip).header("Content-Encoding"), "");
}

TEST_F(CompressionTest, EveryListedStaticAddressGoesThroughTheHelper) {
  const std::string css = asset_url("css/app.css");
  // Cutting off the file's own path leaves the part shared by all assets. The expected text below
  // reuses it for other names, so one version has to cover them all.
  const std::string prefix = css.substr(0, css.size() - std::string("css/app.css").size());
  // Four kinds of address are tried: one already under /static/ gets the version inserted, a
  // relative one gets the whole prefix, one outside static stays as it is, and an upload gets the
  // plain address. The triple braces insert the name unescaped, so the &amp; in the result comes
  // from the helper. The js files do not exist in this fixture, so the helper needs no file to
  // build an address.
  EXPECT_EQ(
      app->templates().render_source(
          "{{#files}}[{{#static_url}}{{{.}}}{{/static_url}}]{{/files}}",
          {{"files", {"/static/js/a.js", "js/b.js", "/api/data", "uploads/x&y.txt"}}}),
      "[" + prefix + "js/a.js][" + prefix + "js/b.js][/api/data][/static/uploads/x&amp;y.txt]");
}

}  // namespace
