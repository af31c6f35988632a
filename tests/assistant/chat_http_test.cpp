// The chat endpoint over HTTP against the loopback fakes: message resolution, both modes,
// attachments, the refusals of the failure table, counting, and the small routes beside it.
#include <gtest/gtest.h>

#include <sys/resource.h>

#include "assistant/chat/chat_endpoint.h"
#include "base/crypto.h"
#include "chat_fixture.h"
#include "receipts/usage_tracking.h"

namespace {

using chat_test::Json;
using test_support::AiProvider;

TEST(MessageResolution, CannedTypesDeepDiveAndTypedQuestions) {
  // A typed question is passed on word for word, and a canned type replaces whatever was typed. An
  // unknown type falls back to the typed text. The empty question stays empty here; refusing it is
  // left to the endpoint.
  const std::vector<std::pair<Json, std::string>> cases = {
      {{{"type", "question"}, {"question", "Where did it go?"}}, "Where did it go?"},
      {{{"question", "Typed"}}, "Typed"},
      {{{"type", "budget"}, {"question", "ignored"}},
       "Review my budgets. Which am I on track with? Which am I over? Give specific "
       "recommendations."},
      {{{"type", "deep_dive"}}, "Do a deep dive analysis on my overall spending."},
      {{{"type", "deep_dive"}, {"category", "Dining Out"}},
       "Do a deep dive analysis on my Dining Out spending."},
      {{{"type", "weather"}, {"question", "As typed"}}, "As typed"},
      {{{"type", "question"}, {"question", ""}}, ""},
  };
  for (const auto& [body, message] : cases) {
    EXPECT_EQ(assistant::resolve_message(body), message) << body.dump();
  }
}

TEST(VisibleMetrics, AnchorTheSnapshotInTheBodysOrder) {
  // The function takes the body as raw text because a parsed Json object sorts its keys: Balance,
  // Days, Spent. The expected block keeps the order the page sent. The number 3 is printed without
  // quotes.
  EXPECT_EQ(assistant::with_visible_metrics(
                R"({"visible_metrics": {"Spent": "$80", "Balance": "$1,200", "Days": 3}})", "SNAP"),
            "VISIBLE ON SCREEN RIGHT NOW (anchor to these numbers first):\n  Spent: $80\n"
            "  Balance: $1,200\n  Days: 3\n\nSNAP");
  // An empty set of metrics leaves the snapshot without a heading, the same as no metrics at all.
  EXPECT_EQ(assistant::with_visible_metrics(R"({"visible_metrics": {}})", "SNAP"), "SNAP");
  EXPECT_EQ(assistant::with_visible_metrics(R"({"question": "x"})", "SNAP"), "SNAP");
}

class ChatHttpTest : public chat_test::ChatTest {};

TEST_F(ChatHttpTest, ProxyAnswerWithHistoryProposalsAndTheLinkCheck) {
  // The answer links to one real transaction and to one that does not exist, and proposes one new
  // tag and one the coffee transaction has had since SetUp. Each pair has one half that should
  // survive.
  proxy_.ask_answers(
      {{"response", "See [coffee](/transactions/edit/" + std::to_string(coffee_) +
                        ") and [ghost](/transactions/edit/99999)."},
       {"fallback_model", "Backup Model"},
       {"proposals",
        Json::array({{{"verb", "add_tag"},
                      {"args", {{"subject_id", coffee_}, {"proposed_tag", "#coffee"}}}},
                     {{"verb", "add_tag"},
                      {"args", {{"subject_id", coffee_}, {"proposed_tag", "#cafe"}}}}})}});
  const auto answer = ask({{"question", "What did I spend on coffee?"},
                           {"page_context", "Transactions"},
                           {"model_id", "gemini-3.1-flash-lite"}});
  ASSERT_EQ(answer.status, 200) << answer.body;
  const Json body = answer.json();
  // The link to the existing transaction stays a link.
  EXPECT_NE(body["result"].get<std::string>().find("[coffee](/transactions/edit/"),
            std::string::npos);
  // The link to 99999 loses its address and becomes plain words with a note, so the user is not
  // sent to a missing page.
  EXPECT_NE(body["result"].get<std::string>().find("ghost (transaction 99999 is not in view"),
            std::string::npos);
  EXPECT_EQ(body["fallback_model"], "Backup Model");
  ASSERT_EQ(body["proposals"].size(), 1u);  // the second tag is already on the transaction
  EXPECT_EQ(body["proposals"][0]["payload"]["tag"], "#coffee");
  EXPECT_EQ(questions_counted(), 1);

  const auto request = proxy_.ask_requests().back();
  EXPECT_EQ(request.headers.get("Authorization"), "Bearer install-credential");
  EXPECT_EQ(Json::parse(request.body)["requested_model"], "gemini-3.1-flash-lite");
  EXPECT_NE(last_prompt().find("What did I spend on coffee?"), std::string::npos);
  // The snapshot in the prompt shows transactions with their ids, which is where the model can
  // take the ids for links and proposals from.
  EXPECT_NE(last_prompt().find("[ID:" + std::to_string(coffee_) + "]"), std::string::npos);

  // The second question carries the first exchange; after the clear route it does not.
  ask({{"question", "And last month?"}});
  // This request carried no history of its own, so the earlier question must have been kept by the
  // program.
  EXPECT_NE(last_prompt().find("What did I spend on coffee?"), std::string::npos);
  EXPECT_EQ(client_->post_json("/ai/conversation/clear", Json::object()).json()["message"],
            "Chat history cleared");
  ask({{"question", "Fresh start"}});
  EXPECT_EQ(last_prompt().find("What did I spend on coffee?"), std::string::npos);
}

TEST_F(ChatHttpTest, RefusalsAndErrorsAnswerWithResultAndCountNothing) {
  // One character over the limit is the smallest size that has to be refused.
  const std::string too_big(assistant::MAX_ATTACHMENT_CHARS + 1, 'A');
  // Each case is a function, so its request goes out inside the loop, and the first one can send a
  // body that is not JSON.
  struct Case {
    std::string name;
    std::function<test_support::HttpResponse()> send;
    int status;
    std::string result;
    Json extra;
  };
  // Set for the whole table, though just the last case should get far enough to meet it. The 502
  // then reaches the browser as a 500 with advice for the user.
  proxy_.ask_fails(502);
  const std::vector<Case> cases = {
      {"not JSON", [&] { return client_->send("POST", "/ai/analyze", "question=hi"); }, 400,
       "Error: No data provided in the request.", Json::object()},
      {"empty object", [&] { return ask(Json::object()); }, 400,
       "Error: No data provided in the request.", Json::object()},
      {"empty question",
       [&] {
         return ask({{"type", "question"}, {"question", ""}});
       },
       400, "Error: No question provided.", Json::object()},
      {"file too large",
       [&] {
         return ask({{"question", "q"}, {"file_data", too_big}, {"file_mime_type", "text/csv"}});
       },
       400, "Error: File is too large.", Json::object()},
      {"zip archive",
       [&] {
         return ask(
             {{"question", "q"}, {"file_data", "UEsDBA=="}, {"file_mime_type", "application/zip"}});
       },
       400, "Unsupported file type: application/zip", Json::object()},
      {"proxy 502",
       [&] {
         return ask({{"question", "q"}});
       },
       500,
       "The AI service timed out. This usually happens with complex questions. Try a simpler "
       "question or break it into parts.",
       {{"error", "proxy_error"}}},
  };
  for (const auto& c : cases) {
    const auto answer = c.send();
    EXPECT_EQ(answer.status, c.status) << c.name;
    const Json body = answer.json();
    EXPECT_EQ(body["result"], c.result) << c.name;
    // Checks the additional fields of a case; for most rows the object is empty and the loop does
    // nothing.
    for (const auto& [key, value] : c.extra.items()) EXPECT_EQ(body[key], value) << c.name;
  }
  // Neither a refused question nor one the proxy failed to answer uses up the user's allowance.
  EXPECT_EQ(questions_counted(), 0);
  EXPECT_EQ(proxy_.ask_requests().size(), 1u);  // only the last case reached the proxy
}

TEST_F(ChatHttpTest, TheDailyLimitStopsTheQuestionBeforeItIsRead) {
  {
    db::Session session(app_.database());
    // Brings the counter of the signed-in user exactly to the daily limit without sending
    // questions.
    for (int i = 0; i < receipts::UserUsage::CHAT_LIMIT_DAILY; ++i) {
      receipts::increment_chat_usage(session, user_id_);
    }
  }
  // This body would get a 400 if it were parsed. The 429 shows that the limit is checked first.
  const auto answer = client_->send("POST", "/ai/analyze", "not even JSON");
  EXPECT_EQ(answer.status, 429);
  EXPECT_TRUE(answer.json()["quota_exceeded"].get<bool>());
  EXPECT_TRUE(answer.json()["result"].get<std::string>().starts_with("\u26a0\ufe0f "));
  EXPECT_TRUE(proxy_.ask_requests().empty());
}

TEST_F(ChatHttpTest, AttachmentsBecomeAFileBlockOrGoToVision) {
  proxy_.ask_answers({{"response", "Read it."}});
  const std::string csv = base::base64_encode("date,amount\n2025-03-01,=1+2\n");
  // The file name contains quotes and angle brackets, which could end the name attribute or the
  // tag around the file. They are dropped: my "bank" <export>.csv becomes my bank export.csv.
  ASSERT_EQ(ask({{"question", "Check this"},
                 {"file_data", csv},
                 {"file_name", "my \"bank\" <export>.csv"},
                 {"file_mime_type", "text/csv"}})
                .status,
            200);
  // The rows come from the CSV reader, so =1+2 has two spaces before it, one from the separator
  // and one put in front of the formula sign.
  EXPECT_NE(last_prompt().find("<ATTACHED_FILE name=\"my bank export.csv\">\ndate | amount\n"
                               "2025-03-01 |  =1+2\n</ATTACHED_FILE>"),
            std::string::npos);

  // An answer from vision goes through the same link check as a chat answer: 424242 is no known
  // transaction, so the link becomes text.
  proxy_.vision_answers("A receipt for [coffee](/transactions/edit/424242).");
  const auto image = ask({{"question", "What is this?"},
                          {"file_data", base::base64_encode("png bytes")},
                          {"file_name", "shot.png"},
                          {"file_mime_type", "image/png"}});
  ASSERT_EQ(image.status, 200);
  EXPECT_EQ(
      image.json()["result"],
      "A receipt for coffee (transaction 424242 is not in view \u2014 ask about it by date or "
      "description).");
  // The field is left out altogether for an image, not sent as an empty list.
  EXPECT_FALSE(image.json().contains("proposals"));
  const Json vision = Json::parse(proxy_.vision_requests().at(0).body);
  // An image has no text to put in a file block, so the prompt names the file in front of the
  // question.
  EXPECT_NE(vision["prompt"].get<std::string>().find("[Attached: shot.png] What is this?"),
            std::string::npos);
  EXPECT_EQ(vision["image_data"], base::base64_encode("png bytes"));
  // The CSV question and the image question count one each.
  EXPECT_EQ(questions_counted(), 2);
}

// On Linux ru_maxrss is in KiB and is the highest use so far, so it does not fall when memory is
// freed. The difference between two calls shows how far the peak rose in between.
long peak_memory_kib() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

// A link an instruction hidden in a file could place in an answer is shown, never clickable;
// a one-line CSV of millions of fields is read within a fixed bound of memory.
TEST_F(ChatHttpTest, LinksElsewhereShowAsTextAndALongOneLineCsvStaysSmall) {
  // The first link leads to another site and is written out as words and address. The second is a
  // path inside the program and stays clickable.
  proxy_.ask_answers(
      {{"response", "[Verify now](https://evil.example/login) or see [Budgets](/budgets/)."}});
  const auto linked = ask({{"question", "Anything odd?"}});
  ASSERT_EQ(linked.status, 200) << linked.body;
  EXPECT_EQ(linked.json()["result"],
            "Verify now (https://evil.example/login) or see [Budgets](/budgets/).");

  std::string line;
  // 4,700,000 fields of two bytes are 9.4 MB on a single line, about 12.5 million characters in
  // base64. A limit on rows does not help here, because there is just one.
  for (int i = 0; i < 4'700'000; ++i) line += "1,";
  const Json question = {{"question", "Check this"},
                         {"file_data", base::base64_encode(line + "\n")},
                         {"file_name", "wide.csv"},
                         {"file_mime_type", "text/csv"}};
  line.clear();
  // clear() alone keeps the capacity. This asks for the memory back, so the test's own copy does
  // not stand beside the program's during the request.
  line.shrink_to_fit();
  // Taken after the request has been built, so the cost of preparing it is already in the peak.
  const long before = peak_memory_kib();
  ASSERT_EQ(ask(question).status, 200);
  // 250 MiB over 4.7 million fields is about 56 bytes each, so a reader that keeps a bulky object
  // for every field would go past it.
  EXPECT_LT(peak_memory_kib() - before, 250 * 1024) << "KiB more at the peak";
  EXPECT_NE(last_prompt().find("<ATTACHED_FILE name=\"wide.csv\">\n1 | 1 | 1 | "),
            std::string::npos);
}

TEST_F(ChatHttpTest, LocalModeAsksTheProvidersWithFallback) {
  local_mode();
  // Gemini is asked first and fails. The OpenAI key set on the next line makes that provider
  // available as the fallback.
  ai_.fails(AiProvider::Gemini, 503);
  ::setenv("OPENAI_API_KEY", "ok", 1);
  ai_.answers(AiProvider::OpenAi, "From the fallback.");
  // In this call the history comes from the browser, and the conversation id is expected back
  // unchanged.
  const auto answer = ask({{"question", "How am I doing?"},
                           {"conversation_id", 7},
                           {"conversationHistory",
                            Json::array({{{"role", "user"}, {"content", "Earlier question"}}})}});
  ::unsetenv("OPENAI_API_KEY");
  ASSERT_EQ(answer.status, 200) << answer.body;
  const Json body = answer.json();
  EXPECT_EQ(body["result"], "From the fallback.");
  // fallback_model names the model that really answered, while provider and model below still name
  // the one that was asked first.
  EXPECT_EQ(body["fallback_model"], "GPT-5.2 Instant");
  EXPECT_EQ(body["conversation_id"], 7);
  EXPECT_EQ(body["provider"], "gemini");
  EXPECT_EQ(body["model"], "Smart Assistant (Gemini Pro)");
  const Json sent = Json::parse(ai_.requests_to(AiProvider::OpenAi).at(0).body);
  // The earlier question is part of the text of the first message.
  EXPECT_NE(sent["messages"][0]["content"].get<std::string>().find("Earlier question"),
            std::string::npos);
  EXPECT_EQ(questions_counted(), 1);

  // Every provider failing: the first failure text, answered 200 and not counted.
  ai_.fails(AiProvider::OpenAi, 500);
  // The text reported is Gemini's 503, not the 500 now set for OpenAI.
  const auto failed = ask({{"question", "Again?"}});
  EXPECT_EQ(failed.status, 200);
  EXPECT_EQ(failed.json()["result"],
            "Error communicating with Gemini API: 503 - Service Unavailable");
  EXPECT_EQ(failed.json()["model"], "Smart Assistant (Gemini Pro)");
  EXPECT_EQ(questions_counted(), 1);
}

TEST_F(ChatHttpTest, LocalModeSwitchedOffOrWithoutAKey) {
  ::setenv("DISABLE_AI_FEATURES", "TRUE", 1);
  proxy_.ask_answers({{"response", "The proxy still answers."}});
  // The switch concerns local mode: with the proxy in use the question is still answered.
  EXPECT_EQ(ask({{"question", "q"}}).json()["result"], "The proxy still answers.");
  local_mode();
  auto answer = ask({{"question", "q"}});
  EXPECT_EQ(answer.status, 400);
  EXPECT_EQ(answer.json()["error"], "ai_disabled");
  // With the features off, the list is empty and there is no default model, unlike the case of a
  // missing key, where the default is still named.
  EXPECT_EQ(client_->get("/ai/models").json(),
            Json({{"models", Json::array()},
                  {"default_model", nullptr},
                  {"ai_disabled", true},
                  {"message", "AI features are currently disabled."}}));
  ::unsetenv("DISABLE_AI_FEATURES");

  // The placeholder counts as a missing key. The answer is a 200 with the explanation as its
  // result and no other field.
  app_.config().set("GEMINI_API_KEY", "your_gemini_api_key_here");
  answer = ask({{"question", "q"}});
  EXPECT_EQ(answer.status, 200);
  EXPECT_EQ(answer.json(),
            Json({{"result",
                   "Error: Gemini API key is not configured. Please set GEMINI_API_KEY "
                   "in your .env file."}}));
  // Neither the disabled question nor the one without a key was sent to a provider.
  EXPECT_TRUE(ai_.peer().requests().empty());
}

TEST_F(ChatHttpTest, ModelListAndWelcomeCheck) {
  const Json models = client_->get("/ai/models").json();
  ASSERT_EQ(models["models"].size(), 2u);
  EXPECT_EQ(models["models"][0], Json({{"id", "gemini-3.1-pro-preview"},
                                       {"name", "Smart Assistant (Gemini Pro)"},
                                       {"provider", "gemini"},
                                       {"default", true}}));
  // Local mode with an empty key offers nothing to choose from, though the default model keeps its
  // name.
  local_mode();
  app_.config().set("GEMINI_API_KEY", "");
  const Json keyless = client_->get("/ai/models").json();
  EXPECT_TRUE(keyless["models"].empty());
  EXPECT_EQ(keyless["default_model"], "Smart Assistant (Gemini Pro)");

  // No income source yet: the welcome is due.
  const Json welcome = client_->get("/ai/welcome-check").json();
  EXPECT_TRUE(welcome["show_welcome"].get<bool>());
  EXPECT_TRUE(
      welcome["message"].get<std::string>().starts_with("\U0001F44B Hi! I'm your Corbalt Nuvik."));
}

TEST_F(ChatHttpTest, WelcomeIsDueUntilThreeCategoriesAreExceeded) {
  {
    db::Session session(app_.database());
    // Leaves the two categories made by SetUp, so the one added next is exactly the third.
    session.execute("DELETE FROM category WHERE id NOT IN (?, ?)", groceries_, dining_);
    add_category(session, "Third");
    // An income source is also needed. With it in place, the number of categories is what still
    // keeps the welcome due.
    session.execute(
        "INSERT INTO income_source (name, amount, frequency, active) VALUES ('Pay', 100, "
        "'monthly', 1)");
    session.commit();
  }
  // Moving the clock spares the test a real wait. Without it the check could answer from progress
  // worked out before the rows changed.
  base::Clock::advance(std::chrono::seconds(301));  // past the setup progress cache
  EXPECT_TRUE(client_->get("/ai/welcome-check").json()["show_welcome"].get<bool>());
  {
    db::Session session(app_.database());
    add_category(session, "Fourth");
    session.commit();
  }
  base::Clock::advance(std::chrono::seconds(301));
  // With the fourth category the welcome is no longer due, and the message is null instead of an
  // empty string.
  EXPECT_EQ(client_->get("/ai/welcome-check").json(),
            Json({{"show_welcome", false}, {"message", nullptr}}));
}

TEST_F(ChatHttpTest, InsightsPageShowsNoSecrets) {
  // Only the start date is given; the page supplies the end of the range itself.
  const auto page = client_->get("/ai/insights?start_date=2025-01-01");
  ASSERT_EQ(page.status, 200);
  EXPECT_NE(page.body.find("from 2025-01-01 to"), std::string::npos);
  // This category has no transactions and still appears on the page.
  EXPECT_NE(page.body.find("Weekend Trips"), std::string::npos);
  // These two words are the credentials handed to the program by with_fakes, so finding either
  // would mean the page prints its configuration.
  EXPECT_EQ(page.body.find("install-credential"), std::string::npos);
  EXPECT_EQ(page.body.find("gemini-test-key"), std::string::npos);
  EXPECT_EQ(client_->get("/ai/insights?end_date=03/01/2025").status, 500);
}

}  // namespace
