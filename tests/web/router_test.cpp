/*
 * Registers one set of routes, partly direct and partly through a group, and checks how the router
 * picks a route for a path, which arguments it extracts and how it builds URLs back from endpoint
 * names. The fixture fills a new router before each of its tests, and the table-driven test runs
 * method and path pairs against it. Malformed rules are tried on a separate, empty router, where
 * adding them has to throw.
 */
#include "web/router.h"

#include <gtest/gtest.h>

#include "web/response.h"

namespace {

web::Handler noop() {
  return [](web::Request&) { return web::Response::text("ok"); };
}

class RouterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    router.add("/", {"GET"}, "main.index", noop());
    web::RouteGroup items("items", "/items");
    items.add("/", {"GET"}, "index", noop())
        .add("/<int:id>", {"GET"}, "show", noop())
        .add("/<int:id>/edit", {"GET", "POST"}, "edit", noop())
        .add("/price/<float:amount>", {"GET"}, "price", noop())
        .add("/by/<name>", {"GET"}, "by_name", noop())
        .add("/files/<path:rest>", {"GET"}, "files", noop());
    // The group's name and prefix are joined to its entries here: "/<int:id>" named "show" is
    // reached as "/items/<int:id>" under "items.show".
    router.add_group(items);
    // Registered before the more specific rule on purpose.
    router.add("/static/<path:filename>", {"GET"}, "static", noop());
    // Both static rules fit "/static/uploads/r/1.png"; the table expects "uploaded_file" with
    // "r/1.png", so registration order must not decide.
    router.add("/static/uploads/<path:filename>", {"GET"}, "uploaded_file", noop());
  }
  web::Router router;
};

TEST_F(RouterTest, MatchesRulesAndConverters) {
  struct Case {
    const char* method;
    const char* path;
    const char* endpoint;  // "" = no match
    const char* arg_name;
    const char* arg_value;
  };
  // The int converter takes neither a sign nor trailing letters, and accepts 9223372036854775807
  // but not a 20-digit number. The float converter needs a decimal point, so "12.50" matches and
  // "12" does not. Arguments stay text, which keeps the final zero of "12.50".
  const Case cases[] = {
      {"GET", "/", "main.index", "", ""},
      {"GET", "/items/", "items.index", "", ""},
      {"GET", "/items", "", "", ""},
      {"GET", "/items/42", "items.show", "id", "42"},
      {"GET", "/items/-4", "", "", ""},
      {"GET", "/items/4x", "", "", ""},
      {"GET", "/items/9223372036854775807", "items.show", "id", "9223372036854775807"},
      {"GET", "/items/99999999999999999999", "", "", ""},
      {"POST", "/items/7/edit", "items.edit", "id", "7"},
      {"HEAD", "/items/7", "items.show", "id", "7"},
      {"GET", "/items/price/12.50", "items.price", "amount", "12.50"},
      {"GET", "/items/price/12", "", "", ""},
      {"GET", "/items/by/ann", "items.by_name", "name", "ann"},
      {"GET", "/items/by/ann/x", "", "", ""},
      {"GET", "/items/by/", "", "", ""},
      {"GET", "/items/files/a/b/c.txt", "items.files", "rest", "a/b/c.txt"},
      {"GET", "/items/files", "", "", ""},
      {"GET", "/items/42/", "", "", ""},
      {"GET", "/static/css/app.css", "static", "filename", "css/app.css"},
      {"GET", "/static/uploads/r/1.png", "uploaded_file", "filename", "r/1.png"},
      {"GET", "/nowhere", "", "", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.method) + " " + c.path);
    const auto match = router.match(c.method, c.path);
    if (std::string(c.endpoint).empty()) {
      EXPECT_EQ(match.result, web::RouteMatch::Result::not_found);
      continue;
    }
    // An assertion that ends the test is needed, because match.route is dereferenced next.
    ASSERT_EQ(match.result, web::RouteMatch::Result::found);
    EXPECT_EQ(match.route->endpoint, c.endpoint);
    if (*c.arg_name) {
      EXPECT_EQ(match.args.at(c.arg_name), c.arg_value);
    }
  }
}

TEST_F(RouterTest, WrongMethodIsNotAllowedAndListsTheOthers) {
  const auto match = router.match("DELETE", "/items/7/edit");
  EXPECT_EQ(match.result, web::RouteMatch::Result::method_not_allowed);
  // The vectors are compared whole, so both the order and the absence of further methods count.
  EXPECT_EQ(match.allowed_methods, (std::vector<std::string>{"GET", "POST"}));
}

TEST_F(RouterTest, UrlForFillsRulesAndPutsTheRestInTheQuery) {
  EXPECT_EQ(router.url_for("main.index"), "/");
  EXPECT_EQ(router.url_for("items.index"), "/items/");
  EXPECT_EQ(router.url_for("items.show", {{"id", "5"}}), "/items/5");
  // Arguments the rule does not name go to the query in the order given, and a repeated key stays
  // repeated.
  EXPECT_EQ(router.url_for("items.show", {{"id", "5"}, {"q", "a b&c"}, {"tag", "x"}, {"tag", "y"}}),
            "/items/5?q=a%20b%26c&tag=x&tag=y");
  EXPECT_EQ(router.url_for("items.by_name", {{"name", "a/b"}}), "/items/by/a%2Fb");
  EXPECT_EQ(router.url_for("static", {{"filename", "css/app one.css"}}),
            "/static/css/app%20one.css");
  EXPECT_THROW(router.url_for("items.show"), std::invalid_argument);
  EXPECT_THROW(router.url_for("nope.nothing"), std::invalid_argument);
}

TEST(RouterRules, MalformedRulesAreRefused) {
  web::Router router;
  // In turn: no leading slash, an empty argument name, an unknown converter, a path argument that
  // is not last, and an unclosed bracket.
  for (const char* rule : {"items", "/a/<int:>", "/a/<money:x>", "/a/<path:p>/b", "/a/<x"}) {
    SCOPED_TRACE(rule);
    EXPECT_THROW(router.add(rule, {"GET"}, "e", noop()), std::invalid_argument);
  }
}

}  // namespace
