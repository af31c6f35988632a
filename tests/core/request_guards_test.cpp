/*
 * Checks the decisions made about a request before its page runs: whether it comes from another
 * site, whether the demo may reach its endpoint, and whether its method just reads. The functions
 * under test take plain strings and optionals, so no server or request object is needed. The
 * cross-origin check returns the reason for a refusal, and no value means the request passes.
 */
#include "core/signin/request_guards.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace {

using std::nullopt;
using std::optional;
using std::string;

// One request and its expected verdict. An absent header is nullopt, which differs from a header
// that was sent with an empty value.
struct OriginCase {
  string method;
  string host;
  optional<string> origin;
  optional<string> fetch_site;
  optional<string> reason;  // none: passes
};

TEST(CrossOriginReason, TableOfCases) {
  const OriginCase cases[] = {
      // Reads are never looked at.
      {"GET", "127.0.0.1:5008", "http://evil.example", "cross-site", nullopt},
      {"post", "127.0.0.1:5008", nullopt, "cross-site", "Sec-Fetch-Site is cross-site"},
      {"POST", "127.0.0.1:5008", nullopt, "same-site", "Sec-Fetch-Site is same-site"},
      {"POST", "127.0.0.1:5008", nullopt, "", "Sec-Fetch-Site is "},
      {"POST", "127.0.0.1:5008", nullopt, " Same-Origin ", nullopt},
      {"POST", "127.0.0.1:5008", nullopt, "NONE", nullopt},
      {"DELETE", "127.0.0.1:5008", nullopt, "cross-site", "Sec-Fetch-Site is cross-site"},
      {"POST", "127.0.0.1:5008", nullopt, nullopt, nullopt},
      {"POST", "192.168.1.5:5008", "http://192.168.1.5:5008", "same-origin", nullopt},
      {"POST", "192.168.1.5:5008", "http://192.168.1.5:5009", nullopt,
       "Origin http://192.168.1.5:5009 does not match Host 192.168.1.5:5008"},
      {"PUT", "localhost", "http://localhost:80", nullopt, nullopt},
      {"PATCH", "corbalt.example", "HTTPS://Corbalt.Example:443", nullopt, nullopt},
      {"POST", "localhost:443", "https://localhost:443", nullopt,
       "Origin https://localhost:443 does not match Host localhost:443"},
      {"POST", "LocalHost:5008", " http://localhost:5008 ", nullopt, nullopt},
      {"POST", "localhost:5008", "null", nullopt, "Origin null does not match Host localhost:5008"},
      {"POST", "", "null", nullopt, "Origin null does not match Host "},
      {"POST", "[::1", "http://[::1", nullopt, "Origin http://[::1 does not match Host [::1"},
  };
  for (const auto& c : cases) {
    // The dash in the failure text marks a header that was absent.
    EXPECT_EQ(core::cross_origin_reason(c.method, c.host, c.origin, c.fetch_site), c.reason)
        << c.method << " host=" << c.host << " origin=" << c.origin.value_or("-")
        << " site=" << c.fetch_site.value_or("-");
  }
}

// Endpoints are matched by their full name, not by prefix: ai.analyze is allowed while
// ai.clear_conversation is not.
TEST(DemoAllowList, MatchesExactEndpointsAndUnmatchedRequests) {
  EXPECT_TRUE(core::is_route_allowed(""));
  EXPECT_TRUE(core::is_route_allowed("ai.analyze"));
  EXPECT_TRUE(core::is_route_allowed("static"));
  EXPECT_FALSE(core::is_route_allowed("ai.clear_conversation"));
  EXPECT_FALSE(core::is_route_allowed("transactions.add"));
  EXPECT_FALSE(core::is_route_allowed("auth.login"));
}

TEST(ReadOnlyRequest, OnlySafeMethods) {
  EXPECT_TRUE(core::is_read_only_request("GET"));
  EXPECT_TRUE(core::is_read_only_request("HEAD"));
  EXPECT_TRUE(core::is_read_only_request("OPTIONS"));
  EXPECT_FALSE(core::is_read_only_request("POST"));
}

}  // namespace
