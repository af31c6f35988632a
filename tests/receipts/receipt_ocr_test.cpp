// The AI reading engine: its answer parser and date reader, and the provider walk against
// the loopback providers and cloud proxy.

#include "receipts/reading/receipt_ocr.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "base/crypto.h"
#include "base/log.h"
#include "receipts/usage_tracking.h"
#include "receipts_fixture.h"
#include "support/fake_ai_providers.h"
#include "support/fake_cloud_proxy.h"
#include "support/temp_dir.h"

namespace {

using namespace std::chrono_literals;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using Json = nlohmann::json;
using receipts::ReceiptResult;
using test_support::AiProvider;

// The two line prices add up to the total, 8.00 + 4.30 = 12.30. The date and the dollar sign are
// left in the form a provider might send, so both still need cleaning.
constexpr const char* kAnswer =
    "STORE: Corner Deli\nDATE: 3/7/24\nTOTAL: $12.30\nITEMS:\nSoup | 2 | 8.00\nBread | 1 | 4.30\n";

TEST(ReceiptAnswer, ParsesTheFixedLayout) {
  const ReceiptResult r = receipts::parse_ai_receipt_response(
      "Here you go\nfoo | 1 | 9.99\nSTORE: Corner Deli\nDATE: 2024-03-07\nTOTAL: $1,234.56\n"
      "ITEMS:\n  Soup | 2 | $8.00 | extra\nBananas | x2 | 1.29\nBag | 1 | 0.00\nno bar here\n"
      " | 1 | 2.00\nTea | 1 | -2.50\n");
  EXPECT_EQ(r.store_name, "Corner Deli");
  EXPECT_EQ(r.date, "2024-03-07");
  EXPECT_EQ(r.total, base::Decimal("1234.56"));
  // Rows before ITEMS:, a zero price and an empty name are dropped; "x2" is no quantity.
  ASSERT_EQ(r.items.size(), 3u);
  // The indentation and the fourth column are ignored: a row needs a name, a quantity and a price,
  // and whatever follows is left out.
  EXPECT_EQ(r.items[0], (receipts::ExtractedItem{"Soup", 2.0, base::Decimal("8.00"), 1}));
  EXPECT_EQ(r.items[1], (receipts::ExtractedItem{"Bananas", 1.0, base::Decimal("1.29"), 2}));
  // The minus sign is lost, so a price of -2.50 is stored as a positive amount.
  EXPECT_EQ(r.items[2].total_price, base::Decimal("2.50"));
  // Numbers are given to kept rows only. Tea is the sixth row after ITEMS: but the third item.
  EXPECT_EQ(r.items[2].line_number, 3);
}

TEST(ReceiptAnswer, StoreAndTotalEdges) {
  struct Case {
    const char* answer;
    const char* store;
    const char* total;
  };
  // A STORE: label with nothing after it gives an empty name, whereas a missing label gives
  // "Unknown Store". Labels match in either case, the last one wins, and only the first colon
  // separates, so "Second: Branch" stays whole. Text around the number, such as USD, is stripped.
  const Case cases[] = {
      {"TOTAL: N/A", "Unknown Store", "0"},
      {"STORE:\nTOTAL: 5.00\ntotal: 1.2.3", "", "5.00"},  // two points keep the earlier total
      {"store: First\nSTORE: Second: Branch\nTOTAL: USD 7", "Second: Branch", "7"},
      {"", "Unknown Store", "0"},
  };
  for (const auto& c : cases) {
    const ReceiptResult r = receipts::parse_ai_receipt_response(c.answer);
    EXPECT_EQ(r.store_name, c.store) << c.answer;
    EXPECT_EQ(r.total, base::Decimal(c.total)) << c.answer;
  }
}

TEST(ReceiptAnswer, DateNormaliser) {
  // Two-digit years split between 68 and 69: 68 becomes 2068 and 69 becomes 1969. The whole text
  // has to be a date, and a real one, so "at noon" and February 30 both give an empty string. The
  // PDF parser behaves differently and falls back to today.
  const std::pair<const char*, const char*> cases[] = {
      {"2024-03-07", "2024-03-07"},
      {"3/7/24", "2024-03-07"},
      {"03/07/2024", "2024-03-07"},
      {"12/31/69", "1969-12-31"},
      {"1/1/68", "2068-01-01"},
      {" 2024-3-7 ", "2024-03-07"},
      {"Not found", ""},
      {"N/A", ""},
      {"2024-03-07 at noon", ""},
      {"2/30/2024", ""},
      {"", ""},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(receipts::normalize_extracted_date(in), out) << in;
}

TEST(ReceiptAnswer, MimeTypeByExtension) {
  // The case of the extension does not matter. Anything unknown, or no extension at all, is sent
  // as PNG.
  const std::pair<const char*, const char*> cases[] = {
      {"a.PDF", "application/pdf"}, {"a.jpg", "image/jpeg"}, {"a.JPEG", "image/jpeg"},
      {"a.webp", "image/webp"},     {"a.bmp", "image/png"},  {"noext", "image/png"},
  };
  for (const auto& [name, mime] : cases) EXPECT_EQ(receipts::receipt_mime_type(name), mime);
}

class ProviderWalkTest : public receipts_test::ReceiptsTest {
 protected:
  void SetUp() override {
    // The base fixture has to be ready first, since the cache test below works with its session
    // and users.
    ReceiptsTest::SetUp();
    // All three providers share one loopback address, and the fake tells them apart by the path of
    // the request.
    settings_.endpoints.anthropic_base = providers_.base_url();
    settings_.endpoints.openai_base = providers_.base_url();
    settings_.endpoints.gemini_base = providers_.base_url();
    settings_.endpoints.ai_proxy_url = proxy_.ask_url();
    // The keys differ from one another, so a header check also proves that no provider was sent
    // another one's key.
    settings_.anthropic_key = "ak";
    settings_.openai_key = "ok";
    settings_.gemini_key = "gk";
    settings_.proxy_credential = "proxy-cred";
    photo_ = folder_.write("shop.jpg", "jpeg bytes");
    // Failing is the starting state, so a test only has to enable the providers it wants to
    // succeed.
    all_fail();
  }

  // Forgets what the peers were told and got; every provider then answers 503.
  void all_fail() {
    // Clearing also removes scripted answers, so the 503 replies have to be set again after it,
    // and a test that calls this must script its own answers anew.
    providers_.peer().clear();
    proxy_.peer().clear();
    for (const auto p : {AiProvider::Anthropic, AiProvider::OpenAi, AiProvider::Gemini}) {
      providers_.fails(p, 503);
    }
  }

  ReceiptResult read(const receipts::AiPreferences& preferences = {}) {
    return receipts::extract_receipt_with_ai(photo_, settings_, preferences);
  }

  test_support::FakeAiProviders providers_;
  test_support::FakeCloudProxy proxy_;
  test_support::TempDir folder_;
  std::filesystem::path photo_;
  receipts::ReceiptAiSettings settings_;
  // Captures the log for the whole test, so the messages of every walk can be checked.
  base::log::Capture log_;
};

TEST_F(ProviderWalkTest, EachProviderGetsItsOwnRequestShape) {
  providers_.answers(AiProvider::Anthropic, kAnswer);
  ReceiptResult r = read();
  EXPECT_EQ(r.total, base::Decimal("12.30"));
  EXPECT_EQ(r.confidence, 95);
  EXPECT_EQ(r.raw_text, kAnswer);
  // at(0) throws when no request arrived, which ends the test with a clear failure instead of
  // reading past the end.
  const auto anthropic = providers_.requests_to(AiProvider::Anthropic).at(0);
  EXPECT_EQ(anthropic.headers.get("x-api-key"), "ak");
  EXPECT_EQ(anthropic.headers.get("anthropic-version"), "2023-06-01");
  const Json a = Json::parse(anthropic.body);
  EXPECT_EQ(a["model"], "claude-sonnet-4-5-20250929");
  EXPECT_EQ(a["max_tokens"], 1000);
  EXPECT_EQ(a["messages"][0]["content"][1]["source"],
            (Json{{"type", "base64"},
                  {"media_type", "image/jpeg"},
                  {"data", base::base64_encode("jpeg bytes")}}));
  EXPECT_THAT(a["messages"][0]["content"][0]["text"].get<std::string>(), HasSubstr("STORE:"));

  // From here the earlier provider fails, so the same call moves one step further along the walk
  // and reaches the next request shape.
  providers_.fails(AiProvider::Anthropic, 500);
  providers_.answers(AiProvider::OpenAi, kAnswer);
  r = read();
  EXPECT_EQ(r.store_name, "Corner Deli");
  const auto openai = providers_.requests_to(AiProvider::OpenAi).at(0);
  EXPECT_EQ(openai.headers.get("Authorization"), "Bearer ok");
  const Json o = Json::parse(openai.body);
  EXPECT_EQ(o["model"], "gpt-5.1");
  EXPECT_EQ(o["max_completion_tokens"], 1000);
  // OpenAI gets its limit under a different name from Anthropic, and the old name must not be sent
  // beside it.
  EXPECT_FALSE(o.contains("max_tokens"));
  // The image travels here as a data address with its type in front, whereas Anthropic gets the
  // bare base64 text and the type in separate fields.
  EXPECT_EQ(o["messages"][0]["content"][1]["image_url"]["url"],
            "data:image/jpeg;base64," + base::base64_encode("jpeg bytes"));

  // Being rate limited is treated like any other failure: the walk goes on to Gemini without
  // waiting.
  providers_.fails(AiProvider::OpenAi, 429);
  providers_.answers(AiProvider::Gemini, kAnswer);
  r = read();
  EXPECT_EQ(r.items.size(), 2u);
  const auto gemini = providers_.requests_to(AiProvider::Gemini).at(0);
  EXPECT_EQ(gemini.headers.get("x-goog-api-key"), "gk");
  EXPECT_EQ(Json::parse(gemini.body)["contents"][0]["parts"][1]["inline_data"]["mime_type"],
            "image/jpeg");
  for (const auto& request : providers_.peer().requests()) {
    EXPECT_EQ(request.query.size(), 0u) << "keys never travel in the address";
  }
}

TEST_F(ProviderWalkTest, PreferredProviderFirstThenTheFixedOrder) {
  // Only Gemini answers, so the providers before it are asked and fail, which makes the full order
  // visible. The preferred one moves to the front and is not asked a second time in its usual
  // place.
  providers_.answers(AiProvider::Gemini, kAnswer);
  read({.ai_provider = "openai"});
  EXPECT_THAT(providers_.asked(),
              ElementsAre(AiProvider::OpenAi, AiProvider::Anthropic, AiProvider::Gemini));
  // This also forgets the requests of the first walk. Otherwise the list below would start with
  // its three entries.
  all_fail();
  read({.ai_provider = "somebody"});  // an unknown name is skipped
  EXPECT_THAT(providers_.asked(),
              ElementsAre(AiProvider::Anthropic, AiProvider::OpenAi, AiProvider::Gemini));
}

TEST_F(ProviderWalkTest, KeysThatAreMissingOrPlaceholdersAreSkipped) {
  // This is sample text from a settings template, not a key. It is treated the same as the empty
  // one below, and no request is spent on it.
  settings_.anthropic_key = "your_anthropic_api_key_here";
  settings_.openai_key = "";
  providers_.answers(AiProvider::Gemini, kAnswer);
  EXPECT_EQ(read().store_name, "Corner Deli");
  EXPECT_THAT(providers_.asked(), ElementsAre(AiProvider::Gemini));
}

TEST_F(ProviderWalkTest, FailureTexts) {
  struct Case {
    const char* name;
    receipts::AiPreferences preferences;
    bool proxy;
    bool gemini_key;
    const char* raw_text;
  };
  // The reason for a failure is passed on in raw_text. With fallback disabled it names the chosen
  // provider, and it includes the HTTP status only if a request was really made, which a missing
  // key prevents.
  const Case cases[] = {
      {"all fail",
       {},
       false,
       true,
       "AI extraction failed: No AI vision APIs available or all failed"},
      {"preferred fails, no fallback",
       {.ai_provider = "openai", .disable_fallback = true},
       true,
       true,
       "AI extraction failed: OpenAI API failed and fallback is disabled: HTTP 503"},
      {"preferred without key, no fallback, proxy off",
       {.ai_provider = "gemini", .disable_fallback = true},
       false,
       false,
       "AI extraction failed: Selected AI provider (gemini) failed and fallback is disabled"},
  };
  for (const auto& c : cases) {
    all_fail();
    settings_.use_ai_proxy = c.proxy;
    // The key is not put back afterwards, so a case without it has to stay last in the table. The
    // proxy setting, by contrast, is assigned anew in each round.
    if (!c.gemini_key) settings_.gemini_key.reset();
    const ReceiptResult r = read(c.preferences);
    EXPECT_EQ(r.raw_text, c.raw_text) << c.name;
    // A failed reading is returned as a normal result with confidence 0, no total and a warning.
    // No exception reaches the caller.
    EXPECT_EQ(r.confidence, 0) << c.name;
    EXPECT_EQ(r.store_name, "Unknown Store");
    EXPECT_EQ(r.total, 0);
    EXPECT_THAT(r.warnings, ElementsAre("AI extraction failed, try traditional OCR"));
  }
  // The no-fallback failure asked nobody else, the proxy included.
  EXPECT_EQ(proxy_.vision_requests().size(), 0u);
}

TEST_F(ProviderWalkTest, NothingConfiguredAndTheProxyOffAsksNobody) {
  // Empties the whole settings object, so there is no key, no credential and no address left to
  // try.
  settings_ = {};
  const ReceiptResult r = read();
  EXPECT_EQ(r.raw_text, "AI extraction failed: No AI vision APIs available or all failed");
  // Adding both counts shows in one check that neither the providers nor the proxy got a request.
  EXPECT_EQ(providers_.peer().request_count() + proxy_.peer().request_count(), 0u);
}

TEST_F(ProviderWalkTest, ProxyIsTheLastResortAndTakesTheGeminiStep) {
  settings_.use_ai_proxy = true;
  settings_.gemini_key.reset();
  proxy_.vision_answers(kAnswer);
  // Preferred Gemini without a key and no fallback: the proxy is still asked.
  ReceiptResult r = read({.ai_provider = "gemini", .disable_fallback = true});
  EXPECT_EQ(r.store_name, "Corner Deli");
  const auto vision = proxy_.vision_requests().at(0);
  EXPECT_EQ(vision.headers.get("Authorization"), "Bearer proxy-cred");
  // The expected prompt is copied from the request itself, so its wording is free. The comparison
  // still fixes the other two values and allows no further fields.
  EXPECT_EQ(Json::parse(vision.body), (Json{{"prompt", Json::parse(vision.body)["prompt"]},
                                            {"image_data", base::base64_encode("jpeg bytes")},
                                            {"mime_type", "image/jpeg"}}));

  // With a Gemini key the Gemini step itself goes to the proxy, with the caller's credential.
  all_fail();
  // The answer has to be scripted again because all_fail has just cleared the proxy along with the
  // providers.
  proxy_.vision_answers(kAnswer);
  settings_.gemini_key = "gk";
  // The credential in the preferences takes the place of "proxy-cred" from the settings. A relay
  // pull can use this to hand on its own.
  r = read({.ai_provider = "gemini", .disable_fallback = true, .proxy_credential = "pulled"});
  EXPECT_EQ(r.total, base::Decimal("12.30"));
  EXPECT_EQ(providers_.requests_to(AiProvider::Gemini).size(), 0u);
  EXPECT_EQ(proxy_.vision_requests().at(0).headers.get("Authorization"), "Bearer pulled");

  // An answer without `result` is empty, so nothing was read.
  proxy_.vision_answers_without_result();
  settings_.gemini_key.reset();
  r = read();
  EXPECT_EQ(r.raw_text, "AI extraction failed: No AI vision APIs available or all failed");
}

TEST_F(ProviderWalkTest, AProviderThatStallsPastItsTimeOutFallsThrough) {
  // The provider stalls for 1500 ms against a limit of 100 ms, so the outcome does not depend on
  // how fast the machine is.
  settings_.endpoints.anthropic_timeout = 100ms;
  providers_.stalls(AiProvider::Anthropic, 1500ms);
  providers_.answers(AiProvider::OpenAi, kAnswer);
  EXPECT_EQ(read().store_name, "Corner Deli");
  EXPECT_TRUE(log_.contains("Claude vision failed: the request timed out"));
  // The search finds these two letters anywhere in a line, so a new log text with a word such as
  // "taken" would fail here as well.
  for (const auto& line : log_.lines()) EXPECT_THAT(line, ::testing::Not(HasSubstr("ak")));
}

TEST_F(ProviderWalkTest, EmptyAnswerEndsTheWalkAndGoesToTheProxy) {
  // An empty text in a successful reply is not a failure, so the walk stops here. OpenAI has a
  // good answer ready and is still not asked. Only the proxy comes after that.
  providers_.answers(AiProvider::Anthropic, "");
  providers_.answers(AiProvider::OpenAi, kAnswer);
  settings_.use_ai_proxy = true;
  proxy_.vision_answers("STORE: From Proxy\nTOTAL: 1.00");
  EXPECT_EQ(read().store_name, "From Proxy");
  EXPECT_THAT(providers_.asked(), ElementsAre(AiProvider::Anthropic));
}

TEST_F(ProviderWalkTest, PdfGoesWholeAndARefusingProviderFallsThrough) {
  const auto pdf = folder_.write("bill.pdf", "%PDF-1.4 bytes");
  // Refusing the document with a 400 costs nothing but this step: the next provider gets its turn.
  providers_.fails(AiProvider::Anthropic, 400);
  providers_.answers(AiProvider::OpenAi, kAnswer);
  EXPECT_EQ(receipts::extract_receipt_with_ai(pdf, settings_, {}).store_name, "Corner Deli");
  const Json a = Json::parse(providers_.requests_to(AiProvider::Anthropic).at(0).body);
  // The file is sent as it is, with its own type, and is not turned into an image first.
  EXPECT_EQ(a["messages"][0]["content"][1]["source"]["media_type"], "application/pdf");
  EXPECT_EQ(a["messages"][0]["content"][1]["source"]["data"],
            base::base64_encode("%PDF-1.4 bytes"));
}

TEST_F(ProviderWalkTest, CacheHitIsNotAskedAgainAndAnEmptyReadingIsNotKept) {
  at_local(2025, 3, 14);
  // A store name alone is not enough: without items and with a zero total the reading counts as
  // empty and is not stored, so the same photo can be tried again.
  providers_.answers(AiProvider::Anthropic, "STORE: Nothing here");
  ReceiptResult r = receipts::process_receipt_image(session(), photo_, settings_, {}, alice_);
  EXPECT_EQ(r.from_cache, false);
  EXPECT_EQ(count("SELECT COUNT(*) FROM receipt_cache"), 0);
  EXPECT_TRUE(log_.contains("AI extraction returned no items or zero total"));

  providers_.answers(AiProvider::Anthropic, kAnswer);
  r = receipts::process_receipt_image(session(), photo_, settings_, {}, alice_);
  EXPECT_EQ(r.from_cache, false);
  // The second request proves that the empty reading was not served from the cache.
  EXPECT_EQ(providers_.requests_to(AiProvider::Anthropic).size(), 2u);

  // Another provider preferred now: the stored reading comes back as it was.
  r = receipts::process_receipt_image(session(), photo_, settings_, {.ai_provider = "gemini"},
                                      alice_);
  EXPECT_EQ(r.from_cache, true);
  EXPECT_EQ(r.raw_text, kAnswer);
  EXPECT_EQ(r.confidence, 95);
  // Still 2, so the change of preferred provider did not cause a new request: the cache looks at
  // the photo, not at who read it.
  EXPECT_EQ(providers_.peer().request_count(), 2u);
  // Bytes given by the caller are looked up the same way; another user is a miss.
  r = receipts::process_receipt_image(session(), "elsewhere.jpg", settings_, {}, alice_,
                                      std::string_view("jpeg bytes"));
  // The path "elsewhere.jpg" was never written. With the bytes supplied, the file is not needed
  // and the hit depends on the content alone.
  EXPECT_EQ(r.from_cache, true);
  r = receipts::process_receipt_image(session(), photo_, settings_, {}, bob_);
  EXPECT_EQ(r.from_cache, false);
  // The same photo now has one row for each of the two users, so a reading is never shared between
  // them.
  EXPECT_EQ(count("SELECT COUNT(*) FROM receipt_cache"), 2);
}

}  // namespace
