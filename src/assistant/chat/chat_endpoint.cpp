/*
 * Answers one question from the chat widget, from the signed-in user's request to the JSON reply.
 * analyze opens the database session and turns failures into replies; run_pipeline makes the early
 * refusals and gathers snapshot, history and setup progress in a Question. answer_attachment then
 * either replies through the vision model or adds the file's text to the message, which goes on to
 * answer_by_proxy or answer_locally. prompt_to_send commits before a model is called, so later
 * writes belong to a new unit of work. Answers have their links checked against the same snapshot
 * the prompt carried.
 */
#include "assistant/chat/chat_endpoint.h"

#include <array>
#include <cstdlib>
#include <fstream>
#include <utility>
#include <vector>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "ai/ai_helper.h"
#include "ai/proxy_client.h"
#include "assistant/answer_links.h"
#include "assistant/chat/attachments.h"
#include "assistant/prompt.h"
#include "assistant/proposals/proposals.h"
#include "assistant/setup_progress.h"
#include "assistant/snapshot.h"
#include "assistant/text_forms.h"
#include "base/log.h"
#include "base/text.h"
#include "core/app_context.h"
#include "core/records/user.h"
#include "core/settings/config.h"
#include "core/signin/login_manager.h"
#include "db/session.h"
#include "receipts/usage_tracking.h"
#include "web/request.h"
#include "web/response.h"

namespace assistant {

namespace {

using Json = nlohmann::json;
using OrderedJson = nlohmann::ordered_json;

// Questions asked in place of a typed one when the body's type is one of these keys;
// resolve_message looks them up.
constexpr std::array<std::pair<std::string_view, std::string_view>, 9> kTypeToQuestion{{
    {"spending",
     "Analyze my spending patterns. Show where my money is going, top categories, and how I "
     "compare to last month."},
    {"budget",
     "Review my budgets. Which am I on track with? Which am I over? Give specific "
     "recommendations."},
    {"trends",
     "Show spending trends over the last few months. What categories are increasing or "
     "decreasing?"},
    {"income", "Analyze my income sources and how they compare to my expenses."},
    {"subscriptions",
     "Review my subscriptions and recurring bills. Any I should consider canceling?"},
    {"goals", "Analyze my financial goals. Am I on track? What adjustments should I make?"},
    {"insights", "Give me financial insights and recommendations."},
    {"anomalies", "Identify any unusual or anomalous transactions."},
    {"predictions", "Give me predictions about my future spending."},
}};

constexpr std::string_view kDisabledText =
    "AI features are currently disabled. Please enable AI features in your .env file by setting "
    "DISABLE_AI_FEATURES=False and configuring at least one AI API key.";

// A missing key, a null and a value of another type all read as "", so callers need to test only
// for emptiness.
std::string text_or_empty(const Json& body, const char* key) {
  const auto found = body.find(key);
  return found != body.end() && found->is_string() ? found->get<std::string>() : "";
}

// Unlike text_or_empty this keeps a missing value apart from an empty one: without a model_id the
// model call gets no choice at all, while "" would be passed on as one.
std::optional<std::string> text_or_none(const Json& body, const char* key) {
  const auto found = body.find(key);
  if (found == body.end() || !found->is_string()) return std::nullopt;
  return found->get<std::string>();
}

// The text is written last, so a "result" key already in extra would be replaced.
web::Response result(std::string text, int status, Json extra = Json::object()) {
  extra["result"] = std::move(text);
  return web::Response::json(extra, status);
}

// Entries that are not objects are skipped, but an object lacking its role or content stays, with
// that part unset. Anything other than a list gives an empty history.
std::vector<ChatMessage> history_from(const Json& list) {
  std::vector<ChatMessage> history;
  if (!list.is_array()) return history;
  for (const Json& entry : list) {
    if (!entry.is_object()) continue;
    history.push_back({text_or_none(entry, "role"), text_or_none(entry, "content")});
  }
  return history;
}

// The fraction only adds to the prompt, so a failed reading counts as no progress instead of
// costing the person the answer.
double setup_fraction(db::Session& session) {
  try {
    return get_setup_progress(session)->fraction();
  } catch (const std::exception&) {
    return 0.0;
  }
}

// The name is placed inside the quoted attribute of the attached-file tag, which these characters
// could end early. For example, my "tax" list.csv becomes my tax list.csv.
std::string safe_file_name(std::string_view name) {
  std::string out;
  for (const char c : name) {
    if (c != '"' && c != '<' && c != '>') out.push_back(c);
  }
  return out;
}

// The answer link check, with a log line naming the ids that were rewritten.
std::string checked(std::string_view answer, const std::string& snapshot,
                    std::string_view own_host) {
  // The allowed ids come from the snapshot text itself, so a transaction link survives only if its
  // row was marked there.
  CheckedAnswer clean =
      sanitize_transaction_links(answer, snapshot_transaction_ids(snapshot), own_host);
  if (!clean.rewritten_ids.empty()) {
    base::log::info(fmt::format("[NUVIK-LINKS] rewrote links to ids not in the snapshot: [{}]",
                                fmt::join(clean.rewritten_ids, ", ")));
  }
  // Returning a member does not move by itself; std::move spares a copy of the text.
  return std::move(clean.text);
}

// Called in proxy mode only, where the conversation lives in the web session. The list is copied
// out, extended by one question and one answer, and must be set again to be kept; a stored value
// that is not a list is replaced by a new one.
void append_history(web::Request& request, std::string_view question, std::string_view answer) {
  Json history = request.session().get("conversation_history");
  if (!history.is_array()) history = Json::array();
  history.push_back({{"role", "user"}, {"content", question}});
  history.push_back({{"role", "assistant"}, {"content", answer}});
  request.session().set("conversation_history", history);
}

// The error log beside the program: a failed write is passed over, the answer still goes out.
void log_ai_error(const core::Config& config, std::string_view error) {
  try {
    std::ofstream log(config.load_time().basedir / "ai_error.log", std::ios::app);
    const std::string rule(80, '=');
    log << "\n\n"
        << rule << "\nAI analysis error: " << error << "\n"
        << rule << "\n"
        << error << "\n"
        << rule << "\n";
  } catch (...) {
  }
}

// Everything one question needs, gathered in order.
struct Question {
  // The references belong to the caller and must outlive this object; run_pipeline builds it as a
  // local and is done with it before returning.
  core::AppContext& context;
  web::Request& request;
  db::Session& session;
  const core::User& user;
  const Json& body;
  // Decides both where the history comes from and which function answers.
  bool proxy_mode = false;
  // Grows by the attached-file block when a file is read as text, so the proxy history keeps the
  // file's text along with the question.
  std::string message = {};
  std::string page_context = {};
  // Used for the prompt and again for the link check, so it must stay unchanged between the two.
  std::string snapshot = {};
  std::vector<ChatMessage> history = {};
  double fraction = 0.0;

  // build_prompt receives the session through RunwaySource, which is why prompt_to_send commits
  // only after this has returned.
  std::string prompt(std::string_view question) const {
    PromptInput input;
    input.snapshot = snapshot;
    input.question = question;
    input.history = history;
    input.setup_fraction = fraction;
    input.current_page = page_context;
    const std::string symbol = currency_symbol_for(&user);
    return build_prompt(input, RunwaySource{session, symbol});
  }

  // The prompt once every read it needs is done; the unit of work ends here, so nothing is
  // held while the model answers, and what the answer brings is stored in a unit of its own.
  std::string prompt_to_send(std::string_view question) const {
    std::string text = prompt(question);
    session.commit();
    return text;
  }

  // The conversation id is echoed from the body, as null when the body has none.
  Json local_keys(const ai::AIHelper& helper) const {
    return {{"conversation_id", body.value("conversation_id", Json())},
            {"provider", "gemini"},
            {"model", helper.default_model().name}};
  }
};

// No value means the question goes on to a text model: either there was no file, or its text now
// stands in q.message. A response ends the request, as a 400 refusal or as the vision model's
// reply.
std::optional<web::Response> answer_attachment(Question& q, const ai::AIHelper& helper) {
  const std::string data = text_or_empty(q.body, "file_data");
  if (data.empty()) return std::nullopt;
  // The limit applies to the base64 text, about four characters for every three bytes of file, so
  // an oversized file is refused before anything is decoded.
  if (data.size() > MAX_ATTACHMENT_CHARS) return result("Error: File is too large.", 400);
  const std::string mime = text_or_empty(q.body, "file_mime_type");
  FileRoute route;
  try {
    route = classify_file(mime, data);
  } catch (const UnsupportedFileType& error) {
    return result(error.what(), 400);
  }
  const std::string file_name = text_or_empty(q.body, "file_name");
  const std::string name = safe_file_name(file_name);
  if (route.visual) {
    // With bill.png and "What is due?" this gives "[Attached: bill.png] What is due?". The proxy
    // history stores this line, not the image, so later questions can still refer to the file.
    const std::string question = "[Attached: " + name + "] " + q.message;
    // prompt_to_send runs as an argument, so its commit is done before the request to the vision
    // model starts.
    const std::string reply = call_gemini_vision_for_chat(
        ChatVisionSettings::from_config(q.context.config), q.prompt_to_send(question), data, mime);
    if (q.proxy_mode) append_history(q.request, question, reply);
    receipts::increment_chat_usage(q.session, q.user.id);
    Json extra = q.proxy_mode ? Json::object() : q.local_keys(helper);
    return result(checked(reply, q.snapshot, q.request.host()), 200, std::move(extra));
  }
  // The extractor gets the name as sent, because its ending may choose the reader; the cleaned
  // name goes into the tag.
  const std::string text =
      route.pdf_text ? *route.pdf_text : extract_text_content(data, file_name, mime);
  q.message =
      q.message + "\n\n<ATTACHED_FILE name=\"" + name + "\">\n" + text + "\n</ATTACHED_FILE>";
  return std::nullopt;
}

web::Response answer_by_proxy(Question& q) {
  const std::optional<std::string> model_id = text_or_none(q.body, "model_id");
  // The view points into model_id, which must stay alive until the call returns.
  const ai::ProxyAnswer reply = ai::call_ai_proxy(
      ai::ProxySettings::from_config(q.context.config), q.prompt_to_send(q.message),
      model_id ? std::optional<std::string_view>(*model_id) : std::nullopt);
  // Leaves before the history and the usage count are touched, so a failed call is neither
  // remembered nor counted.
  if (!reply.ok()) return result(*reply.error, 500, {{"error", "proxy_error"}});
  // The cleaned text is also what the history keeps, so a rewritten link is not fed back to the
  // model with the next question.
  const std::string clean = checked(reply.response.value_or(""), q.snapshot, q.request.host());
  Json extra = Json::object();
  if (reply.fallback_model) extra["fallback_model"] = *reply.fallback_model;
  // Proposals are an extra: if storing them fails, the answer still goes out without them. The
  // prompt's unit of work was committed earlier, so the rollback drops only what was begun since,
  // and the usage count below starts afresh.
  try {
    Json shown = parse_and_persist_proposals(q.session, q.user, reply.proposals);
    if (!shown.empty()) extra["proposals"] = std::move(shown);
  } catch (const std::exception& error) {
    base::log::warning(std::string("Proposal parsing failed: ") + error.what());
    q.session.rollback();
  }
  append_history(q.request, q.message, clean);
  receipts::increment_chat_usage(q.session, q.user.id);
  return result(clean, 200, std::move(extra));
}

// Both refusals come before the web session is written and the prompt is built. No history is
// stored in this mode, since the widget sends the conversation along with each question.
web::Response answer_locally(Question& q, const ai::AIHelper& helper) {
  if (is_ai_disabled()) return result(std::string(kDisabledText), 400, {{"error", "ai_disabled"}});
  if (!ai::is_usable_gemini_key(q.context.config.find_string("GEMINI_API_KEY"))) {
    return result(
        "Error: Gemini API key is not configured. Please set GEMINI_API_KEY in your .env file.",
        200);
  }
  const std::optional<std::string> model_id = text_or_none(q.body, "model_id");
  web::Session& browser = q.request.session();
  browser.set("ai_provider", q.body.value("provider", Json()));
  browser.set("ai_model_id", q.body.value("model_id", Json()));
  // The value may arrive as any JSON type; whatever is not a boolean, such as null or "yes", is
  // stored as false.
  const Json fallback_off = q.body.value("disable_fallback", Json(false));
  browser.set("ai_disable_fallback", fallback_off.is_boolean() ? fallback_off : Json(false));

  ai::FallbackAnswer reply;
  try {
    // The prompt is built inside the try, so a failure while building it is logged and answered
    // like a failure of the model.
    reply = helper.ask_question_with_fallback(
        q.prompt_to_send(q.message),
        model_id ? std::optional<std::string_view>(*model_id) : std::nullopt);
  } catch (const std::exception& error) {
    log_ai_error(q.context.config, error.what());
    return result(std::string("Error during AI analysis: ") + error.what(), 500);
  }
  Json extra = q.local_keys(helper);
  // A failure can also come back as text instead of an exception. It is shown with status 200 but
  // without the conversation id, and it is not counted as usage.
  if (ai::is_failure(reply.text)) {
    extra.erase("conversation_id");
    return result(reply.text, 200, std::move(extra));
  }
  if (reply.fallback_model) extra["fallback_model"] = *reply.fallback_model;
  receipts::increment_chat_usage(q.session, q.user.id);
  return result(checked(reply.text, q.snapshot, q.request.host()), 200, std::move(extra));
}

// The refusals come first, so no snapshot is built for a question that will not be answered. Quota
// precedes the body check: a person over the limit gets 429 even for an empty request.
web::Response run_pipeline(core::AppContext& context, web::Request& request, db::Session& session,
                           const core::User& user) {
  const auto [allowed, refusal] = receipts::check_chat_quota(session, user.id);
  if (!allowed) {
    return result("\u26a0\ufe0f " + refusal.value_or(""), 429, {{"quota_exceeded", true}});
  }
  const Json& body = request.json();
  if (!body.is_object() || body.empty()) {
    return result("Error: No data provided in the request.", 400);
  }
  Question q{context, request, session, user, body};
  q.proxy_mode = context.config.get_bool("USE_AI_PROXY");
  q.message = resolve_message(body);
  if (q.message.empty()) return result("Error: No question provided.", 400);
  q.page_context = text_or_empty(body, "page_context");

  SnapshotRequest snapshot_request;
  snapshot_request.user = &user;
  snapshot_request.guide_file = budget_guide_path(context.config);
  snapshot_request.page_name = q.page_context;
  // Has to be set before answer_attachment, which may already build a prompt and check links with
  // it.
  q.snapshot =
      with_visible_metrics(request.body, generate_financial_snapshot(session, snapshot_request));
  // Proxy mode reads the turns that append_history stored in the web session; local mode takes the
  // list the widget sent.
  q.history = history_from(q.proxy_mode ? request.session().get("conversation_history")
                                        : body.value("conversationHistory", Json::array()));
  q.fraction = setup_fraction(session);
  const ai::AIHelper helper = ai::AIHelper::from_config(context.config);

  // Must precede the choice below, because it may extend q.message with the file's text.
  if (auto answered = answer_attachment(q, helper)) return std::move(*answered);
  return q.proxy_mode ? answer_by_proxy(q) : answer_locally(q, helper);
}

}  // namespace

// Read from the process environment at each call, not from Config. Only the word "true", in any
// letter case, disables the features; "1" leaves them on.
bool is_ai_disabled() {
  const char* value = std::getenv("DISABLE_AI_FEATURES");
  return value != nullptr && base::to_lower(value) == "true";
}

// A known type wins over a typed question: "budget" gives its canned text whatever the question
// says, and "deep_dive" with category "food" asks about "my food spending". An unknown type falls
// back to the question, which may be empty and is then refused by run_pipeline.
std::string resolve_message(const Json& body) {
  const std::string type = text_or_empty(body, "type");
  const std::string question = text_or_empty(body, "question");
  if (type.empty() || type == "question") return question;
  if (type == "deep_dive") {
    const std::string category = body.contains("category") && body["category"].is_string()
                                     ? body["category"].get<std::string>()
                                     : "overall";
    return fmt::format("Do a deep dive analysis on my {} spending.", category);
  }
  for (const auto& [key, canned] : kTypeToQuestion) {
    if (key == type) return std::string(canned);
  }
  return question;
}

// Parses the raw body a second time because the plain json type sorts its keys, while ordered_json
// keeps the metrics in the order the page sent them. Parsing does not throw here: malformed text
// gives a value that is no object, and the snapshot returns unchanged.
std::string with_visible_metrics(std::string_view body, std::string snapshot) {
  const OrderedJson parsed = OrderedJson::parse(body, nullptr, false);
  if (!parsed.is_object()) return snapshot;
  const auto metrics = parsed.find("visible_metrics");
  if (metrics == parsed.end() || !metrics->is_object() || metrics->empty()) return snapshot;
  std::string out = "VISIBLE ON SCREEN RIGHT NOW (anchor to these numbers first):\n";
  for (const auto& [label, value] : metrics->items()) {
    // Strings go in without quotes and other values as compact JSON, so a label Balance with
    // "1,200" reads "Balance: 1,200". The replace handler keeps dump from throwing on invalid
    // UTF-8.
    const std::string text =
        value.is_string() ? value.get<std::string>()
                          : value.dump(-1, ' ', false, OrderedJson::error_handler_t::replace);
    out += "  " + label + ": " + text + "\n";
  }
  return out + "\n" + snapshot;
}

// The closing commit covers the work done since the one in prompt_to_send; an exception skips it.
// The response is built first but returned only if that commit succeeds.
web::Response analyze(core::AppContext& context, web::Request& request) {
  try {
    db::Session session(context.database);
    const core::User* user = context.login.current_user(request);
    if (user == nullptr) web::abort(401);
    web::Response response = run_pipeline(context, request, session, *user);
    session.commit();
    return response;
  } catch (const web::HttpError&) {
    // Passed on unchanged so that the 401 for a missing user keeps its status instead of becoming
    // the general 500 below.
    throw;
  } catch (const std::exception& error) {
    base::log::error(std::string("AI analysis failed: ") + error.what());
    return result(std::string("An unexpected error occurred: ") + error.what(), 500);
  }
}

}  // namespace assistant
