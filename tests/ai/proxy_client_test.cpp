// The cloud proxy's chat client against the loopback fake proxy: the request it sends and
// how every kind of answer and failure reaches the caller.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "ai/proxy_client.h"
#include "ai/vision.h"
#include "base/log.h"
#include "support/fake_cloud_proxy.h"

namespace ai {
namespace {

using Json = nlohmann::json;
using namespace std::chrono_literals;

// Tests take the valid settings, change the one value they are about, and read the result from the
// returned answer, the fake's recorded requests and the log.
class ProxyClientTest : public ::testing::Test {
 protected:
  ProxySettings settings() const {
    ProxySettings s;
    s.ask_url = proxy_.ask_url();
    s.credential = "install-credential";
    s.timeout = 3s;
    return s;
  }

  test_support::FakeCloudProxy proxy_;
  base::log::Capture log_;
};

// A null requested_model is sent explicitly when the caller chose none, and unknown reply fields
// such as "other" are ignored. The credential belongs in the header and must not reach the log.
TEST_F(ProxyClientTest, SendsThePromptWithTheCredentialAndReadsTheAnswer) {
  const Json proposals = Json::array({{{"verb", "add_tag"}, {"args", {{"subject_id", 4}}}}});
  proxy_.ask_answers({{"response", "Hi"},
                      {"fallback_model", "Backup Model"},
                      {"proposals", proposals},
                      {"model_used", "m1"},
                      {"other", 1}});
  const ProxyAnswer answer = call_ai_proxy(settings(), "the whole prompt", std::nullopt);
  ASSERT_TRUE(answer.ok());
  EXPECT_EQ(answer.response, "Hi");
  EXPECT_EQ(answer.fallback_model, "Backup Model");
  EXPECT_EQ(answer.proposals, proposals);

  const auto requests = proxy_.ask_requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].headers.get("Authorization"), "Bearer install-credential");
  EXPECT_EQ(Json::parse(requests[0].body),
            Json({{"question", "the whole prompt"}, {"requested_model", nullptr}}));
  EXPECT_FALSE(log_.contains("install-credential"));
  EXPECT_TRUE(log_.contains("[AI PROXY] Model Used: m1"));

  call_ai_proxy(settings(), "p", "gemini-3.1-flash-lite");
  EXPECT_EQ(Json::parse(proxy_.ask_requests().back().body)["requested_model"],
            "gemini-3.1-flash-lite");
}

TEST_F(ProxyClientTest, AnAnswerWithoutResponseIsNotAnError) {
  proxy_.ask_answers({{"model_used", "m1"}, {"proposals", nullptr}});
  const ProxyAnswer answer = call_ai_proxy(settings(), "p", std::nullopt);
  EXPECT_TRUE(answer.ok());
  EXPECT_EQ(answer.response, "No response from AI");
  EXPECT_EQ(answer.fallback_model, std::nullopt);
  EXPECT_EQ(answer.proposals, std::nullopt);
}

TEST_F(ProxyClientTest, FailuresBecomeTextsForThePerson) {
  struct Case {
    test_support::ScriptedAnswer reply;
    std::string error;
  };
  // A 502 is told to the person as a time-out, and statuses without a sentence of their own show
  // their number. The last reply is valid JSON but an array, and the client accepts only an
  // object.
  const std::vector<Case> cases = {
      {{502, "gateway"},
       "The AI service timed out. This usually happens with complex questions. Try a simpler "
       "question or break it into parts."},
      {{429, "slow down"}, "AI service rate limit reached. Please wait a moment and try again."},
      {{503, ""}, "AI service error (503). Please try again."},
      {{200, "<html>not json</html>", "text/html"}, "Invalid response from AI service."},
      {{200, "[1, 2]"}, "Invalid response from AI service."},
  };
  for (const auto& c : cases) {
    proxy_.ask_replies(c.reply);
    const ProxyAnswer answer = call_ai_proxy(settings(), "p", std::nullopt);
    EXPECT_EQ(answer.error, c.error) << c.reply.status;
    EXPECT_EQ(answer.response, std::nullopt);
    EXPECT_EQ(answer.proposals, std::nullopt);
  }
  // Refers to the 503 case, whose body is empty: the log says so in a word and does not end in a
  // blank.
  EXPECT_TRUE(log_.contains("[AI PROXY] Response Text: empty"));
}

TEST_F(ProxyClientTest, TimeOutAndUnreachableProxy) {
  proxy_.ask_stalls(2s);
  ProxySettings slow = settings();
  // Far below the 2 s stall, so the client's limit ends the call and not the fake's late reply.
  slow.timeout = 200ms;
  EXPECT_EQ(call_ai_proxy(slow, "p", std::nullopt).error,
            "AI service timed out. Please try again in a moment.");
  EXPECT_TRUE(log_.contains(base::log::Level::Error, "AI proxy timeout"));

  ProxySettings closed = settings();
  closed.ask_url = "http://127.0.0.1:1/ask";
  const auto started = std::chrono::steady_clock::now();
  EXPECT_EQ(call_ai_proxy(closed, "p", std::nullopt).error,
            "Could not connect to AI service. Please try again.");
  // The settings allow 3 s, so finishing within 2 s shows that a refused connection is reported
  // without waiting for the limit.
  EXPECT_LT(std::chrono::steady_clock::now() - started, 2s);
}

TEST(ProxyAddresses, VisionFromTheChatAddress) {
  EXPECT_EQ(vision_url_from("https://proxy.example/api/ask"), "https://proxy.example/api/vision");
  // Each "/ask" in the address is replaced, not just the last one.
  EXPECT_EQ(vision_url_from("http://h/ask/x/ask"), "http://h/vision/x/vision");
}

}  // namespace
}  // namespace ai
