// The provider layer against the loopback fake of the three AI providers: request shapes,
// every failure text, and the fallback walk across providers.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "ai/ai_helper.h"
#include "ai/ai_models.h"
#include "base/log.h"
#include "support/fake_ai_providers.h"
#include "support/temp_dir.h"

namespace ai {
namespace {

using test_support::AiProvider;
using test_support::FakeAiProviders;
using Json = nlohmann::json;
using namespace std::chrono_literals;

// Compares addresses, so a lookup has to hand back the shared table entry itself and not an equal
// copy. Several ids can lead to one model: gemini-3.1-flash-lite and its -preview form both give
// GEMINI_31_FLASH_LITE. A missing id and an unknown one both end at GEMINI_31_PRO, which spares
// callers a null check.
TEST(ModelTable, LookupNeverFails) {
  const std::vector<std::pair<std::optional<std::string_view>, const AIModel*>> cases = {
      {"gemini-3.1-pro-preview", &GEMINI_31_PRO},
      {"gemini-3.1-flash-lite", &GEMINI_31_FLASH_LITE},
      {"gemini-3.1-flash-lite-preview", &GEMINI_31_FLASH_LITE},
      {"claude-sonnet-4-6", &CLAUDE_SONNET},
      {"gpt-4.1-mini", &GPT_52_INSTANT},
      {std::nullopt, &GEMINI_31_PRO},
      {"no-such-model", &GEMINI_31_PRO},
  };
  for (const auto& [id, model] : cases) {
    EXPECT_EQ(&get_model_by_id(id), model) << id.value_or("none");
  }
}

// Answers and failures come back from the helper in the same kind of string, so the prefix is what
// separates them. The match is case-sensitive and starts at the first character.
TEST(FailureTest, PrefixesTellFailuresFromAnswers) {
  for (const char* failure :
       {"Error: x", "Error communicating with Gemini API: 503 - Service Unavailable",
        "Error calling Anthropic API: reset", "Error calling OpenAI API: reset"}) {
    EXPECT_TRUE(is_failure(failure)) << failure;
  }
  // One leading blank or a lower-case "error" is enough to make the text an answer, so a new
  // failure text has to start exactly like the ones above to be recognised.
  for (const char* answer : {"Your spending is fine.", "error: lower case", " Error: indented"}) {
    EXPECT_FALSE(is_failure(answer)) << answer;
  }
}

// Walks through the sources in order of precedence: environment alone, a file that overrides it, a
// damaged file that gives way to the environment again, and finally neither, which gives nullopt.
// The steps build on each other, so their order matters.
TEST(GeminiKeyFile, FileKeyWinsAndABrokenFileIsPassedOver) {
  test_support::TempDir dir;
  ::setenv("GEMINI_API_KEY", "from-env", 1);
  EXPECT_EQ(get_gemini_api_key(dir.path()), "from-env");
  dir.write("config/working_key.json", R"({"gemini_api_key": "from-file"})");
  EXPECT_EQ(get_gemini_api_key(dir.path()), "from-file");
  // The object is never closed, so this is not valid JSON. The lookup has to treat it like a
  // missing file and go on to the environment variable.
  dir.write("config/working_key.json", R"({"gemini_api_key": "")");
  EXPECT_EQ(get_gemini_api_key(dir.path()), "from-env");
  ::unsetenv("GEMINI_API_KEY");
  EXPECT_EQ(get_gemini_api_key(dir.path()), std::nullopt);
}

// Each test gets its own fake and log capture. Helpers are built on demand, so one test can use
// several with different keys or timeouts against the same fake, which scripts the replies and
// records the requests.
class ProviderTest : public ::testing::Test {
 protected:
  ProviderEndpoints endpoints() const {
    ProviderEndpoints e;
    // The three providers share one base address; the fake tells them apart by the path of the
    // request.
    e.gemini_base = e.anthropic_base = e.openai_base = fake_.base_url();
    // Long enough for a loopback answer, yet a request that hangs still ends the test in seconds.
    e.gemini_pro_timeout = e.gemini_timeout = e.anthropic_timeout = e.openai_timeout = 3s;
    return e;
  }
  // The defaults give each provider a key, so a test names just the key it wants to change.
  // Passing nullopt stands for a key that was not configured, which is a different input from an
  // empty string. The environment has to be cleared first, as SetUp does.
  AIHelper helper(std::optional<std::string> gemini = "gk",
                  std::optional<std::string> anthropic = "ak",
                  std::optional<std::string> openai = "ok") const {
    return AIHelper(gemini, anthropic, openai, std::nullopt, endpoints());
  }
  // The keys this test gives are the only ones: none leaks in from the environment.
  void SetUp() override {
    for (const char* name : {"GEMINI_API_KEY", "ANTHROPIC_API_KEY", "OPENAI_API_KEY"}) {
      ::unsetenv(name);
    }
  }

  FakeAiProviders fake_;
  // Captures log lines for the life of the test, so checks at the end of a test also see what its
  // earlier calls logged.
  base::log::Capture log_;
};

// Checks that the key travels in the x-goog-api-key header, with an empty query string, and stays
// out of the log. The generation settings are compared as one object, so an added or dropped
// setting fails the test too.
TEST_F(ProviderTest, GeminiRequestCarriesTheKeyInAHeaderAndTheModelSettings) {
  fake_.answers(AiProvider::Gemini, "Hello");
  EXPECT_EQ(helper().ask_question("How am I doing?"), "Hello");
  const auto requests = fake_.requests_to(AiProvider::Gemini);
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].headers.get("x-goog-api-key"), "gk");
  EXPECT_TRUE(requests[0].query.empty());
  const Json body = Json::parse(requests[0].body);
  EXPECT_EQ(body["contents"][0]["parts"][0]["text"], "How am I doing?");
  EXPECT_EQ(body["generationConfig"],
            Json({{"temperature", 0.7}, {"maxOutputTokens", 8192}, {"topP", 0.95}, {"topK", 40}}));
  EXPECT_FALSE(log_.contains("gk"));
}

// The two versions are scripted on separate paths with different texts, so the answer itself shows
// which path was called. The locally built model has to go to v1, while Flash-Lite uses the
// version gemini_path takes by default.
TEST_F(ProviderTest, GeminiApiVersionFollowsTheModelId) {
  const AIModel old_model{"Old", "gemini", "gemini-pro-classic", 100, 0.2};
  fake_.peer().answer(FakeAiProviders::gemini_path("gemini-pro-classic", "v1"),
                      {200, FakeAiProviders::answer_body(AiProvider::Gemini, "v1 answer")});
  fake_.peer().answer(FakeAiProviders::gemini_path("gemini-3.1-flash-lite"),
                      {200, FakeAiProviders::answer_body(AiProvider::Gemini, "beta answer")});
  EXPECT_EQ(helper().call_gemini("q", old_model), "v1 answer");
  EXPECT_EQ(helper().call_gemini("q", GEMINI_31_FLASH_LITE), "beta answer");
}

TEST_F(ProviderTest, LongGeminiPromptsAreCutAtACharacterBoundary) {
  fake_.answers(AiProvider::Gemini, "ok");
  // Two-byte characters: a cut at a byte offset would split one.
  std::string prompt;
  // 100001 characters of two bytes each make 200002 bytes, one character over the expected cut.
  // What is sent keeps 100000 characters, or 200000 bytes, followed by the truncation note.
  for (int i = 0; i < 100001; ++i) prompt += "\xC3\xA9";
  helper().ask_question(prompt);
  const Json body = Json::parse(fake_.requests_to(AiProvider::Gemini).at(0).body);
  const std::string sent = body["contents"][0]["parts"][0]["text"];
  EXPECT_EQ(sent.size(), 200000u + std::string("... [truncated due to length]").size());
  // The last character before the note has to be whole; a lone \xC3 there would make the text
  // invalid UTF-8.
  EXPECT_TRUE(sent.ends_with("\xC3\xA9... [truncated due to length]"));
}

// Covers three sources of failure: an HTTP status, a successful reply without usable text, and a
// key that is unfit for use. Status 503 has no sentence of its own, so it shows the general form
// with the number and the reason phrase.
TEST_F(ProviderTest, GeminiFailureTexts) {
  const std::vector<std::pair<int, std::string>> cases = {
      {400,
       "Error: Bad request to Gemini API. The prompt may be too long or contain invalid "
       "content."},
      {401,
       "Error: Invalid API key. Please check your Gemini API key and update it in the .env "
       "file."},
      {429,
       "Error: Rate limit exceeded or insufficient quota. Check your Google Cloud account "
       "billing status."},
      {500, "Error: Gemini service error. Please try again later."},
      {503, "Error communicating with Gemini API: 503 - Service Unavailable"},
  };
  for (const auto& [status, text] : cases) {
    fake_.fails(AiProvider::Gemini, status);
    EXPECT_EQ(helper().ask_question("q"), text) << status;
  }
  fake_.gemini_thinks_only();
  EXPECT_EQ(helper().ask_question("q"), "Error: Unexpected response format from Gemini API.");
  // An empty key and the placeholder value count as not configured, so both give the setup hint
  // and not the text for a rejected key (401).
  for (const auto& key : {std::optional<std::string>(""),
                          std::optional<std::string>(std::string(GEMINI_KEY_PLACEHOLDER))}) {
    EXPECT_EQ(helper(key).ask_question("q"),
              "Error: Gemini API key is not properly configured. Please set a valid API key in "
              "your .env file.");
  }
}

TEST_F(ProviderTest, ThinkingPartsAreLeftOutOfTheAnswer) {
  // Of the four parts, the first is marked as thought and the third has no text. The remaining two
  // are joined in order with nothing between them, so the blank in "Spend " is what separates the
  // words.
  const Json parts = {{{"text", "pondering"}, {"thought", true}},
                      {{"text", "Spend "}},
                      {{"inline_data", {{"mime_type", "image/png"}}}},
                      {{"text", "less."}}};
  fake_.peer().answer(fake_.path(AiProvider::Gemini),
                      {200, Json{{"candidates", {{{"content", {{"parts", parts}}}}}}}.dump()});
  EXPECT_EQ(helper().ask_question("q"), "Spend less.");
}

// First checks the successful requests, whose model id alone selects the provider, then the texts
// for refused or unusable replies, and last the missing keys. The model is asked for by id in
// ask_question and passed as an object to call_ai_api; both have to reach the same provider.
TEST_F(ProviderTest, AnthropicAndOpenAiRequestsAndTheirFailureTexts) {
  fake_.answers(AiProvider::Anthropic, "Claude says");
  fake_.answers(AiProvider::OpenAi, "GPT says");
  EXPECT_EQ(helper().ask_question("q", "claude-sonnet-4-6"), "Claude says");
  EXPECT_EQ(helper().ask_question("q", "gpt-4.1-mini"), "GPT says");
  const auto claude = fake_.requests_to(AiProvider::Anthropic).at(0);
  EXPECT_EQ(claude.headers.get("x-api-key"), "ak");
  EXPECT_EQ(claude.headers.get("anthropic-version"), "2023-06-01");
  // The whole body is compared, so an extra field in the Claude request fails here. For OpenAI
  // only the token limit is checked.
  EXPECT_EQ(Json::parse(claude.body), Json({{"model", "claude-sonnet-4-6"},
                                            {"max_tokens", 4000},
                                            {"messages", {{{"role", "user"}, {"content", "q"}}}}}));
  const auto gpt = fake_.requests_to(AiProvider::OpenAi).at(0);
  EXPECT_EQ(gpt.headers.get("Authorization"), "Bearer ok");
  EXPECT_EQ(Json::parse(gpt.body)["max_tokens"], 4000);

  struct Case {
    AiProvider provider;
    int status;
    std::string body;
    std::string text;
  };
  // An error status passes its number and body on to the text. With status 200 the body decides: a
  // content list without a text block, an empty choices list and a null content each get their own
  // sentence.
  const std::vector<Case> cases = {
      {AiProvider::Anthropic, 529, "overloaded", "Error: Anthropic API returned 529: overloaded"},
      {AiProvider::Anthropic, 200, R"({"content": [{"type": "tool_use"}]})",
       "Error: Empty response from Claude."},
      {AiProvider::OpenAi, 401, "bad key", "Error: OpenAI API returned 401: bad key"},
      {AiProvider::OpenAi, 200, R"({"choices": []})", "Error: No choices in OpenAI response."},
      {AiProvider::OpenAi, 200, R"({"choices": [{"message": {"content": null}}]})",
       "Error: Empty response."},
  };
  for (const auto& c : cases) {
    fake_.peer().answer(fake_.path(c.provider), {c.status, c.body});
    // The model has to belong to the provider just scripted, or the call would go to the other
    // provider's path.
    const auto model = c.provider == AiProvider::Anthropic ? CLAUDE_SONNET : GPT_52_INSTANT;
    EXPECT_EQ(helper().call_ai_api("q", model), c.text);
  }
  EXPECT_EQ(helper("gk", std::nullopt).call_anthropic("q", CLAUDE_SONNET),
            "Error: Anthropic API key not configured. Set ANTHROPIC_API_KEY in your .env file.");
  EXPECT_EQ(helper("gk", "ak", std::nullopt).call_openai("q", GPT_52_INSTANT),
            "Error: OpenAI API key not configured. Set OPENAI_API_KEY in your .env file.");
}

TEST_F(ProviderTest, TimeOutsAndRefusedConnections) {
  ProviderEndpoints slow = endpoints();
  // gemini_timeout keeps its 3 s on purpose of the check below: the fake stalls for 2 s, so
  // GEMINI_31_PRO can time out only if the call uses gemini_pro_timeout, here 200 ms.
  slow.gemini_pro_timeout = slow.anthropic_timeout = slow.openai_timeout = 200ms;
  for (const auto p : {AiProvider::Gemini, AiProvider::Anthropic, AiProvider::OpenAi}) {
    fake_.stalls(p, 2s);
  }
  const AIHelper stalled("gk", "ak", "ok", std::nullopt, slow);
  EXPECT_EQ(stalled.call_ai_api("q", GEMINI_31_PRO),
            "Error: Request to Gemini API timed out. Please try again later.");
  EXPECT_EQ(stalled.call_ai_api("q", CLAUDE_SONNET), "Error: Request to Anthropic API timed out.");
  EXPECT_EQ(stalled.call_ai_api("q", GPT_52_INSTANT), "Error: Request to OpenAI API timed out.");

  ProviderEndpoints closed;
  // Nothing is expected to listen on port 1 of the loopback address, so the connection is refused
  // at once and no time limit comes into play.
  closed.gemini_base = closed.anthropic_base = closed.openai_base = "http://127.0.0.1:1";
  const AIHelper refused("gk", "ak", "ok", std::nullopt, closed);
  EXPECT_EQ(refused.call_ai_api("q", GEMINI_31_PRO),
            "Error: Could not connect to Gemini API. Please check your internet connection.");
  // Only the beginning is compared, because the rest carries the connection error's own wording.
  EXPECT_TRUE(refused.call_ai_api("q", CLAUDE_SONNET).starts_with("Error calling Anthropic API: "));
  EXPECT_TRUE(refused.call_ai_api("q", GPT_52_INSTANT).starts_with("Error calling OpenAI API: "));
}

// The walk: which providers are asked, in order, and what comes back.
TEST_F(ProviderTest, FallbackWalk) {
  struct Case {
    std::string name;
    std::optional<std::string_view> model_id;
    std::function<void(FakeAiProviders&)> script;
    std::optional<std::string> anthropic_key;
    // Compared as a whole, in order, so it also proves which providers were not contacted.
    std::vector<AiProvider> asked;
    std::string text;
    // The display name of the model that stepped in. It stays nullopt when the chosen model
    // answers and also when no model does.
    std::optional<std::string> fallback;
  };
  // Expected when everything fails: the walk returns the first failure, not the last one it met.
  const std::string gemini_503 = "Error communicating with Gemini API: 503 - Service Unavailable";
  const std::vector<Case> cases = {
      {"the chosen model answers",
       std::nullopt,
       [](FakeAiProviders& f) { f.answers(AiProvider::Gemini, "direct"); },
       "ak",
       {AiProvider::Gemini},
       "direct",
       std::nullopt},
      {"Gemini fails, its chain entry is skipped and Claude answers",
       std::nullopt,
       [](FakeAiProviders& f) {
         // Traced: Gemini Pro answers 503, Flash-Lite is passed over because it has the same
         // provider, and Claude is asked next. That is why Gemini appears once in the expected
         // list.
         f.fails(AiProvider::Gemini, 503);
         f.answers(AiProvider::Anthropic, "from Claude");
       },
       "ak",
       {AiProvider::Gemini, AiProvider::Anthropic},
       "from Claude",
       "Claude Sonnet 4.6"},
      {"thinking only counts as a failure; Claude has no key; the OpenAI model answers",
       std::nullopt,
       [](FakeAiProviders& f) {
         // The reply has status 200 but no answer text, so it becomes an "Error: " text and the
         // walk goes on. Without an Anthropic key no request goes to Claude, which is why it is
         // missing from the expected list.
         f.gemini_thinks_only();
         f.answers(AiProvider::OpenAi, "from GPT");
       },
       std::nullopt,
       {AiProvider::Gemini, AiProvider::OpenAi},
       "from GPT",
       "GPT-5.2 Instant"},
      {"everything fails: the first failure and no name",
       std::nullopt,
       [](FakeAiProviders& f) {
         // Gemini's 503 differs from the 500 of the other two, so the text returned shows whose
         // failure was kept.
         f.fails(AiProvider::Gemini, 503);
         f.fails(AiProvider::Anthropic, 500);
         f.fails(AiProvider::OpenAi, 500);
       },
       "ak",
       {AiProvider::Gemini, AiProvider::Anthropic, AiProvider::OpenAi},
       gemini_503,
       std::nullopt},
  };
  for (const auto& c : cases) {
    // Starts each case with a fresh fake; replies and recorded requests of the case before would
    // otherwise distort the list of providers asked.
    fake_.peer().clear();
    c.script(fake_);
    const FallbackAnswer answer =
        helper("gk", c.anthropic_key).ask_question_with_fallback("q", c.model_id);
    EXPECT_EQ(fake_.asked(), c.asked) << c.name;
    EXPECT_EQ(answer.text, c.text) << c.name;
    EXPECT_EQ(answer.fallback_model, c.fallback) << c.name;
  }
  // These lines come from different cases of the loop. They can be checked together here because
  // the capture spans the whole test.
  EXPECT_TRUE(
      log_.contains("[FALLBACK] Primary model 'Smart Assistant (Gemini Pro)' (gemini) "
                    "failed: Error communicating"));
  EXPECT_TRUE(
      log_.contains("[FALLBACK] Skipping 'Fast Assistant (Gemini Flash-Lite)' \u2014 "
                    "provider 'gemini' already failed"));
  EXPECT_TRUE(log_.contains("[FALLBACK] All models failed, returning original error"));
}

// Flash-Lite is scripted on its own path, so the text "lite" proves which Gemini model was called.
// The walk stops at the first answer, hence no request to OpenAI.
TEST_F(ProviderTest, AChosenClaudeFallsBackToFlashLiteFirst) {
  fake_.fails(AiProvider::Anthropic, 500);
  fake_.peer().answer(FakeAiProviders::gemini_path("gemini-3.1-flash-lite"),
                      {200, FakeAiProviders::answer_body(AiProvider::Gemini, "lite")});
  const FallbackAnswer answer = helper().ask_question_with_fallback("q", "claude-sonnet-4-6");
  EXPECT_EQ(answer.text, "lite");
  EXPECT_EQ(answer.fallback_model, "Fast Assistant (Gemini Flash-Lite)");
  EXPECT_TRUE(fake_.requests_to(AiProvider::OpenAi).empty());
}

}  // namespace
}  // namespace ai
