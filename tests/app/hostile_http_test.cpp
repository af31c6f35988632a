// The program as a hostile web page or a heavy user meets it, over real HTTP: foreign Host
// names, long forms, broken text. Each refusal writes nothing, and the pages work after.

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "base/text.h"
#include "core/settings/network_address.h"
#include "db/session.h"
#include "support/raw_connection.h"
#include "support/category_seeds.h"
#include "support/test_app.h"
#include "web/url.h"

namespace {

using test_support::RawConnection;
using test_support::status_of;

// GoogleTest builds a new fixture for each test, so each has its own app, signed-in client and
// category. That is why the tests can expect exact row counts.
class HostileHttp : public ::testing::Test {
 protected:
  void SetUp() override {
    client_ = app_.client();
    client_->get("/auth/login");  // walks in
    category_ = test_support::add_category(app_.database(), "Hostile Tests");
  }

  std::string port() const { return std::to_string(app_.port()); }

  // The signed-in browser's cookies as one Cookie header line.
  std::string cookie_line() const {
    std::string line = "Cookie: ";
    for (const auto& [name, value] : client_->cookies()) line += name + "=" + value + "; ";
    return line + "\r\n";
  }

  // One request written by hand (Host included), answered on its own connection.
  std::string raw(const std::string& head, const std::string& body = "") {
    RawConnection connection(app_.port());
    // The head must end with a line break, because the cookie line is joined straight onto it. The
    // signed-in cookies go with each request, so a refusal can't be put down to a missing session.
    connection.send(head + cookie_line() + "Content-Length: " + std::to_string(body.size()) +
                    "\r\nConnection: close\r\n\r\n" + body);
    return connection.read_response();
  }

  std::int64_t rows() {
    db::Session session(app_.database());
    // A count that yields no value becomes -1, which can't pass for the 0 rows a refusal should
    // leave.
    return session.scalar_int(R"(SELECT COUNT(*) FROM "transaction")").value_or(-1);
  }

  web::Params add_form(const std::string& description) const {
    return {{"amount", "4.20"},
            {"description", description},
            {"date", "2025-03-10"},
            {"category_id", std::to_string(category_)},
            {"transaction_type", "expense"}};
  }

  test_support::TestApp app_;
  std::unique_ptr<test_support::HttpClient> client_;
  std::int64_t category_ = 0;
};

TEST_F(HostileHttp, OnlyThisMachinesNamesOnItsPortAreServed) {
  std::vector<std::string> ours = {"127.0.0.1:" + port(), "localhost:" + port(),
                                   "LOCALHOST:" + port(), "[::1]:" + port()};
  // With an empty machine name the entry would be just a colon and the port, so it is left out.
  if (!core::machine_host_name().empty()) ours.push_back(core::machine_host_name() + ":" + port());
  for (const auto& host : ours) {
    SCOPED_TRACE(host);
    EXPECT_EQ(status_of(raw("GET /transactions/ HTTP/1.1\r\nHost: " + host + "\r\n")), 200);
  }
  // A page under another name that resolves to 127.0.0.1 (DNS rebinding) sees nothing of
  // the ledger, not even the form token.
  const std::string foreign[] = {"Host: evil.example:" + port() + "\r\n",
                                 "Host: 127.0.0.1\r\n",
                                 "Host: 127.0.0.1:1\r\n",
                                 "Host: 127.0.0.1.evil.example:" + port() + "\r\n",
                                 "Host: localhost:" + port() + ".evil.example\r\n",
                                 "Host: \r\n",
                                 "",
                                 "Host: evil.example\r\nHost: 127.0.0.1:" + port() + "\r\n"};
  // Besides foreign names, these are a missing port, a wrong port, an empty Host, none, and two at
  // once. 127.0.0.1.evil.example begins with an accepted address, so comparing only the start of
  // the name would let it in.
  for (const auto& host : foreign) {
    SCOPED_TRACE(host);
    const std::string page = raw("GET /transactions/ HTTP/1.1\r\n" + host);
    // Both codes count as refusals: HTTP/1.1 asks for 400 when Host is missing or repeated, while
    // a well-formed foreign name can get 403.
    EXPECT_TRUE(status_of(page) == 403 || status_of(page) == 400) << page.substr(0, 80);
    EXPECT_EQ(page.find("csrf_token"), std::string::npos);
  }
  // Nor does its write go through, though its Origin matches the Host it sent.
  const std::string body = web::build_query(add_form("rebound"));
  const std::string write = raw("POST /transactions/add HTTP/1.1\r\nHost: evil.example:" + port() +
                                    "\r\nOrigin: http://evil.example:" + port() +
                                    "\r\nContent-Type: application/x-www-form-urlencoded\r\n",
                                body);
  EXPECT_EQ(status_of(write), 403);
  EXPECT_EQ(rows(), 0);
  // The same kind of form sent under the right Host is stored, so the refusal above was not caused
  // by the fields.
  EXPECT_EQ(client_->post_form("/transactions/add", add_form("mine")).status, 302);
  EXPECT_EQ(rows(), 1);
}

TEST_F(HostileHttp, AnAddBehindABodyOfUnknownFramingIsNotStored) {
  const std::string body = web::build_query(add_form("smuggled"));
  const std::string add = "POST /transactions/add HTTP/1.1\r\nHost: 127.0.0.1:" + port() + "\r\n" +
                          cookie_line() +
                          "Content-Type: application/x-www-form-urlencoded\r\nContent-Length: " +
                          std::to_string(body.size()) + "\r\n\r\n" + body;
  RawConnection connection(app_.port());
  // Content-Length 5 covers exactly "x=1&a". A server that ignored the unknown transfer coding and
  // trusted that length would take the bytes after it as a second, signed-in request and store its
  // row.
  connection.send("POST /transactions/add HTTP/1.1\r\nHost: 127.0.0.1:" + port() +
                  "\r\nTransfer-Encoding: xchunked\r\nContent-Length: 5\r\n\r\nx=1&a" + add);
  // Reads all that the connection sends, not just one response, so an answer to the second request
  // would show up.
  const std::string answers = connection.read_until_closed(std::chrono::seconds(3));
  EXPECT_EQ(status_of(answers), 400);
  // The search starts at 1 to skip the first answer's own status line; a later match would mean a
  // second answer.
  EXPECT_EQ(answers.find("HTTP/1.1", 1), std::string::npos) << answers;
  EXPECT_EQ(rows(), 0);
}

TEST_F(HostileHttp, LongFormsArriveWhole) {
  const std::string notes(9000, 'n');
  auto form = add_form("long notes");
  form.add("notes", notes);
  ASSERT_EQ(client_->post_form("/transactions/add", form).status, 302);
  {
    db::Session session(app_.database());
    auto stored = session.prepare(R"(SELECT notes FROM "transaction" WHERE description = ?)");
    stored.bind(1, "long notes");
    ASSERT_TRUE(stored.step());
    EXPECT_EQ(stored.get_text(0), notes);
  }
  std::string rules;
  // The number makes each line distinct. The lines take 30 to 32 bytes, 15,890 in all, well past
  // the 8192 checked below.
  for (int i = 0; i < 500; ++i) rules += "SHOP NUMBER " + std::to_string(i) + " - Hostile Tests\n";
  ASSERT_GT(rules.size(), 8192u);
  const auto pasted =
      client_->post_form("/categories/mappings/bulk-add", {{"mappings_text", rules}});
  ASSERT_EQ(pasted.status, 302);
  // The result message appears on the page the redirect points to, so that page is fetched by
  // hand.
  EXPECT_NE(client_->get(pasted.location()).body.find("Added 500 mappings successfully!"),
            std::string::npos);
}

TEST_F(HostileHttp, BrokenUtf8IsRepairedWhereItArrives) {
  // C3 opens a two-byte sequence but 28 is a plain bracket, and FF and FE never occur in UTF-8.
  const std::string broken = "Caf\xC3\x28 \xFF\xFE";
  ASSERT_EQ(client_->post_form("/transactions/add", add_form(broken)).status, 302);
  auto upload = add_form("");
  upload.set("description", broken + " receipt");
  // Sends the broken bytes as multipart, in a field and in the file name, where the first post
  // used a URL-encoded body.
  const auto with_file = client_->post_multipart(
      "/transactions/add", upload, {{"receipt_image", broken + ".png", "image/png", "\x89PNG"}});
  ASSERT_EQ(with_file.status, 302);
  db::Session session(app_.database());
  auto stored = session.prepare(R"(SELECT description, receipt_image FROM "transaction")");
  int count = 0;
  while (stored.step()) {
    ++count;
    EXPECT_TRUE(base::is_valid_utf8(stored.get_text(0))) << stored.get_text(0);
    EXPECT_TRUE(base::is_valid_utf8(stored.get_text(1))) << stored.get_text(1);
    // Three letters plus the three bytes of U+FFFD make 6: the lone C3 became one replacement
    // character. Both descriptions begin with the same broken text, so this holds for each row.
    EXPECT_EQ(stored.get_text(0).substr(0, 6), "Caf\xEF\xBF\xBD");
  }
  // Without this count, a loop over no rows would pass.
  EXPECT_EQ(count, 2);
  // Lists the month of both rows, so the repaired text also has to render.
  EXPECT_EQ(client_->get("/transactions/?month=2025-03").status, 200);
}

}  // namespace
