// The test support pieces other folders' tests rely on.
#include <gtest/gtest.h>

#include <chrono>
#include <nlohmann/json.hpp>

#include "support/fake_peer.h"
#include "support/http_client.h"
#include "web/application.h"

namespace {

using test_support::FakePeer;
using test_support::HttpClient;
using test_support::ScriptedAnswer;

TEST(FakePeer, RecordsRequestsAndAnswersAsScripted) {
  FakePeer peer;
  peer.answer("/ask", {.status = 500, .body = "down"});
  // The one-time answer is used up first, although the standing one for the same path was set
  // before it. The first request therefore gets 200 and the next falls back to 500.
  peer.answer_once("/ask", {.status = 200, .body = R"({"ok":true})"});
  HttpClient client(peer.port());

  const auto first = client.post_json("/ask?x=1", {{"q", "hi"}}, {{"Authorization", "Bearer k"}});
  EXPECT_EQ(first.status, 200);
  EXPECT_EQ(first.json()["ok"], true);
  EXPECT_EQ(client.get("/ask").status, 500);
  // A path without a script still gets an answer, an empty JSON object.
  EXPECT_EQ(client.get("/other").body, "{}");

  // Must hold before the list is indexed, or requests[0] could lie outside it.
  ASSERT_TRUE(peer.wait_for_requests(3));
  const auto requests = peer.requests();
  EXPECT_EQ(requests[0].method, "POST");
  // The query is split from the path when recorded, so "/ask?x=1" is found as "/ask" with x = 1.
  EXPECT_EQ(requests[0].path, "/ask");
  EXPECT_EQ(requests[0].query.get("x"), "1");
  EXPECT_EQ(requests[0].headers.get("authorization"), "Bearer k");
  EXPECT_EQ(nlohmann::json::parse(requests[0].body)["q"], "hi");
  EXPECT_EQ(peer.base_url(), "http://127.0.0.1:" + std::to_string(peer.port()));
}

TEST(FakePeer, DelaysItsAnswer) {
  FakePeer peer;
  peer.answer("/slow", {.delay = std::chrono::milliseconds(300)});
  HttpClient client(peer.port());
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(client.get("/slow").status, 200);
  // Only a lower bound is checked, so a slow machine cannot fail the test.
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(300));
}

// Counts what the dispatcher asks of a session store.
class CountingSessions : public web::SessionInterface {
 public:
  web::Session open(const web::Request& request) override {
    ++opened;
    // Without a "sid" cookie the session gets the id "fresh" and is marked as new; otherwise it
    // takes over the cookie's value as its id.
    return web::Session(request.cookie("sid").empty() ? "fresh" : request.cookie("sid"),
                        nlohmann::json::object(), request.cookie("sid").empty());
  }
  void save(const web::Session& session, web::Response& response) override {
    ++saved;
    // The call is counted before this check, so `saved` includes sessions that were not modified
    // and get no cookie.
    if (!session.modified()) return;
    web::Cookie cookie;
    cookie.name = "sid";
    // The suffix grows with each save, "fresh", "fresh-saved", "fresh-saved-saved", so a cookie's
    // value tells how many modified saves lie behind it.
    cookie.value = session.id() + "-saved";
    response.set_cookie(cookie);
  }
  int opened = 0;
  int saved = 0;
};

TEST(HttpClient, KeepsCookiesAndFollowsRedirectsWhenAsked) {
  auto sessions = std::make_shared<CountingSessions>();
  web::Application app;
  app.set_session_interface(sessions);
  app.add_route("/", {"GET"}, "index", [](web::Request&) { return web::Response::text("plain"); });
  app.add_route("/set", {"POST"}, "set", [](web::Request& req) {
    req.session().set("k", 1);
    // 303 makes the client follow with GET, the one method "/echo" is registered for.
    return web::Response::redirect(req.url_for("echo"), 303);
  });
  app.add_route("/echo", {"GET"}, "echo",
                [](web::Request& req) { return web::Response::text(req.cookie("sid")); });
  HttpClient client(app.listen_on_free_port());

  EXPECT_EQ(client.get("/").body, "plain");
  EXPECT_EQ(sessions->opened, 0) << "a request that never touches the session opens none";

  // Redirects are not followed yet, so the 303 and its cookie can be checked directly.
  const auto redirect = client.send("POST", "/set");
  EXPECT_EQ(redirect.status, 303);
  EXPECT_EQ(redirect.cookies.at("sid"), "fresh-saved");
  EXPECT_EQ(client.cookie("sid"), "fresh-saved");
  EXPECT_EQ(sessions->saved, 1);

  client.set_follow_redirects(true);
  const auto followed = client.send("POST", "/set");
  EXPECT_EQ(followed.status, 200);
  // The second POST sends "fresh-saved" and gets it back with one more suffix. "/echo" returns the
  // cookie it receives, so the client must have stored the redirect's new cookie before following
  // it.
  EXPECT_EQ(followed.body, "fresh-saved-saved");
}

}  // namespace
