/*
 * Sends a prompt to Gemini, Anthropic or OpenAI and hands back the answer as plain text. Failures
 * travel in the same string as answers, told apart only by their opening words, which is_failure
 * knows. A question goes through call_ai_api, which picks the provider's method; that method
 * checks its key, builds the JSON body, posts it and reads the reply. ask_question_with_fallback
 * repeats this along FALLBACK_CHAIN until a text comes back that is no failure. Keys and the
 * default model are settled once, in the constructor.
 */
#include "ai/ai_helper.h"

#include <cstdlib>
#include <fstream>
#include <set>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include <nlohmann/json.hpp>

#include "ai/answers.h"
#include "ai/requests.h"
#include "base/log.h"
#include "base/text.h"
#include "core/settings/config.h"
#include "web/response.h"

namespace ai {

namespace {

using Json = nlohmann::json;

// Has to keep its "Error:" opening, or is_failure would take it for an answer.
constexpr std::string_view kGeminiFormatError =
    "Error: Unexpected response format from Gemini API.";

// Makes an empty key count as no key, so that the constructor goes on to its other sources.
std::optional<std::string> non_empty(std::optional<std::string> value) {
  if (value && value->empty()) return std::nullopt;
  return value;
}

std::optional<std::string> environment(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr || *value == '\0') return std::nullopt;
  return std::string(value);
}

std::string first_chars(std::string_view text, std::size_t count) {
  return std::string(base::utf8_prefix(text, count));
}

// Matches the marks anywhere in the id: "gemini-2.5-pro" goes to v1beta, "gemini-2.0-flash" to v1.
// A "3" in any position is enough for v1beta.
std::string_view gemini_api_version(std::string_view model_id) {
  return base::contains(model_id, "preview") || base::contains(model_id, "2.5") ||
                 base::contains(model_id, "3")
             ? "v1beta"
             : "v1";
}

// The failure text of a call that failed or did not answer 200, for the Anthropic and OpenAI
// APIs; none for an answer to read.
std::optional<std::string> unanswered(std::string_view api, const http::HttpResult& reply) {
  // Without `ok` there is no HTTP status worth reading, so this comes before the status check. The
  // texts open with "Error:" or "Error calling <api>:", so a new `api` name needs its own prefix
  // in is_failure.
  if (!reply.ok) {
    if (reply.error_kind == http::ErrorKind::Timeout) {
      return fmt::format("Error: Request to {} timed out.", api);
    }
    return fmt::format("Error calling {}: {}", api, reply.error_text);
  }
  if (reply.status != 200) {
    return fmt::format("Error: {} returned {}: {}", api, reply.status,
                       first_chars(reply.body, 500));
  }
  return std::nullopt;
}

// Keys of each part, for the debug line: never the texts themselves.
std::string describe_parts(std::string_view body) {
  // Parsing with exceptions off gives a discarded value for malformed text; it is no object, so it
  // ends as "0 parts".
  const Json answer = Json::parse(body, nullptr, false);
  if (!answer.is_object() || !answer.contains("candidates") || !answer["candidates"].is_array() ||
      answer["candidates"].empty()) {
    return "0 parts";
  }
  const Json content = answer["candidates"][0].value("content", Json::object());
  const Json parts = content.is_object() ? content.value("parts", Json::array()) : Json::array();
  if (!parts.is_array()) return "0 parts";
  // One part with a text and one with a text and a thought read as "2 parts [text] [text,
  // thought]", the keys in sorted order; a part that is no object shows as "[]".
  std::string out = fmt::format("{} parts", parts.size());
  for (const Json& part : parts) {
    std::vector<std::string> keys;
    if (part.is_object()) {
      for (const auto& [key, value] : part.items()) keys.push_back(key);
    }
    out += fmt::format(" [{}]", fmt::join(keys, ", "));
  }
  return out;
}

}  // namespace

// Replaces only the addresses the configuration names; the others and the timeouts keep the
// defaults of ProviderEndpoints.
ProviderEndpoints ProviderEndpoints::from_config(const core::Config& config) {
  ProviderEndpoints endpoints;
  if (auto base = config.find_string("GEMINI_API_BASE")) endpoints.gemini_base = *base;
  if (auto base = config.find_string("ANTHROPIC_API_BASE")) endpoints.anthropic_base = *base;
  if (auto base = config.find_string("OPENAI_API_BASE")) endpoints.openai_base = *base;
  return endpoints;
}

// The one test that separates failures from answers. Any failure text written in the call methods
// must open with one of these prefixes, or the fallback would stop there and return it as the
// answer.
bool is_failure(std::string_view result) {
  for (const std::string_view prefix :
       {"Error:", "Error communicating with Gemini API:", "Error calling Anthropic API:",
        "Error calling OpenAI API:"}) {
    if (result.starts_with(prefix)) return true;
  }
  return false;
}

bool is_usable_gemini_key(const std::optional<std::string>& key) {
  return key && !key->empty() && *key != GEMINI_KEY_PLACEHOLDER;
}

// The key file wins over the environment. A file that is absent, malformed, not an object, or
// whose key is missing, empty or not a string raises nothing and leads on to GEMINI_API_KEY; an
// empty variable counts as unset.
std::optional<std::string> get_gemini_api_key(const std::filesystem::path& working_directory) {
  std::ifstream in(working_directory / "config" / "working_key.json");
  if (in) {
    const Json file = Json::parse(in, nullptr, false);
    if (file.is_object()) {
      const auto key = file.find("gemini_api_key");
      if (key != file.end() && key->is_string() && !key->get<std::string>().empty()) {
        return key->get<std::string>();
      }
    }
  }
  return environment("GEMINI_API_KEY");
}

// An answer without readable text becomes a failure text here, so callers need only is_failure.
std::string extract_gemini_text(std::string_view answer_body) {
  return gemini_answer_text(answer_body).value_or(std::string(kGeminiFormatError));
}

// A key passed in wins; a missing or empty one is looked up, Gemini's in the key file and then the
// environment, the other two in the environment alone. The default model is kept as an address, so
// the AIModel it points to must outlive the helper.
AIHelper::AIHelper(std::optional<std::string> gemini_api_key,
                   std::optional<std::string> anthropic_api_key,
                   std::optional<std::string> openai_api_key,
                   std::optional<std::string_view> default_model_id, ProviderEndpoints endpoints)
    : gemini_api_key_(non_empty(std::move(gemini_api_key))),
      anthropic_api_key_(non_empty(std::move(anthropic_api_key))),
      openai_api_key_(non_empty(std::move(openai_api_key))),
      default_model_(default_model_id ? &get_model_by_id(default_model_id) : &DEFAULT_MODEL),
      endpoints_(std::move(endpoints)) {
  if (!gemini_api_key_) gemini_api_key_ = get_gemini_api_key();
  if (!anthropic_api_key_) anthropic_api_key_ = environment("ANTHROPIC_API_KEY");
  if (!openai_api_key_) openai_api_key_ = environment("OPENAI_API_KEY");
}

AIHelper AIHelper::from_config(const core::Config& config) {
  const auto model = config.find_string("DEFAULT_AI_MODEL");
  // The view points into `model`, which lives until the constructor has finished; the helper keeps
  // the model's address, not this view.
  return AIHelper(config.find_string("GEMINI_API_KEY"), config.find_string("ANTHROPIC_API_KEY"),
                  config.find_string("OPENAI_API_KEY"),
                  model ? std::optional<std::string_view>(*model) : std::nullopt,
                  ProviderEndpoints::from_config(config));
}

// Asks one model once, with no fallback; a failure comes back as text, to be tested with
// is_failure.
std::string AIHelper::ask_question(std::string_view prompt,
                                   std::optional<std::string_view> model_id) const {
  const AIModel& model = model_id ? get_model_by_id(model_id) : default_model();
  return call_ai_api(prompt, model);
}

// The second field of the result names the model that stepped in. It stays empty when the selected
// model answered and also when all failed, so the caller still has to test the text with
// is_failure.
FallbackAnswer AIHelper::ask_question_with_fallback(
    std::string_view prompt, std::optional<std::string_view> model_id) const {
  const AIModel& selected = model_id ? get_model_by_id(model_id) : default_model();
  std::string first = ask_question(prompt, selected.model_id);
  if (!is_failure(first)) return {std::move(first), std::nullopt};

  // Failures are kept by provider, not by model: one failure rules out the provider's other models
  // too. If a Gemini model fails first, the Gemini entries of the chain are skipped; if an
  // Anthropic one then fails, so are the remaining Anthropic ones. No provider is therefore called
  // more than once per question.
  std::set<std::string_view> failed = {selected.provider};
  base::log::console(fmt::format("[FALLBACK] Primary model '{}' ({}) failed: {}", selected.name,
                                 selected.provider, first_chars(first, 100)));
  for (const AIModel* model : FALLBACK_CHAIN) {
    if (failed.contains(model->provider)) {
      base::log::console(fmt::format("[FALLBACK] Skipping '{}' \u2014 provider '{}' already failed",
                                     model->name, model->provider));
      continue;
    }
    base::log::console(fmt::format("[FALLBACK] Trying '{}' ({})...", model->name, model->provider));
    std::string answer = call_ai_api(prompt, *model);
    if (is_failure(answer)) {
      failed.insert(model->provider);
      base::log::console(
          fmt::format("[FALLBACK] '{}' also failed: {}", model->name, first_chars(answer, 100)));
      continue;
    }
    base::log::console(fmt::format("[FALLBACK] '{}' succeeded", model->name));
    return {std::move(answer), std::string(model->name)};
  }
  base::log::console("[FALLBACK] All models failed, returning original error");
  // `first` is left untouched by the loop, so the caller sees the failure of the model it asked
  // for, not that of the last one tried.
  return {std::move(first), std::nullopt};
}

// Compares the provider without regard to case. Any name other than the two tested goes to Gemini.
std::string AIHelper::call_ai_api(std::string_view prompt, const AIModel& model) const {
  const std::string provider = base::to_lower(model.provider);
  if (provider == "anthropic") return call_anthropic(prompt, model);
  if (provider == "openai") return call_openai(prompt, model);
  return call_gemini(prompt, model);
}

std::string AIHelper::call_gemini(std::string_view prompt, const AIModel& model) const {
  // The key is dereferenced for the request below, so this return has to come first.
  if (!has_gemini_key()) {
    return "Error: Gemini API key is not properly configured. Please set a valid API key in "
           "your .env file.";
  }
  std::string text(prompt);
  // A prompt of exactly the limit goes out whole. A longer one is cut to the limit and then
  // marked, so the text sent runs 29 characters past GEMINI_PROMPT_CHARS.
  if (base::utf8_length(text) > GEMINI_PROMPT_CHARS) {
    text = first_chars(text, GEMINI_PROMPT_CHARS) + "... [truncated due to length]";
  }
  // The arrays are spelled out because nested braces alone could be taken for objects; the prompt
  // part must come out as {"contents":[{"parts":[{"text":"..."}]}]}.
  const Json body = {{"contents", Json::array({{{"parts", Json::array({{{"text", text}}})}}})},
                     {"generationConfig",
                      {{"temperature", model.temperature},
                       {"maxOutputTokens", model.max_tokens},
                       {"topP", 0.95},
                       {"topK", 40}}}};
  // Any id containing "pro" gets the separate timeout.
  const auto timeout = base::contains(model.model_id, "pro") ? endpoints_.gemini_pro_timeout
                                                             : endpoints_.gemini_timeout;
  const http::HttpResult reply = post_gemini_generate(
      endpoints_.gemini_base, gemini_api_version(model.model_id), model.model_id, *gemini_api_key_,
      body.dump(-1, ' ', false, Json::error_handler_t::replace), timeout);

  if (!reply.ok) {
    switch (reply.error_kind) {
      case http::ErrorKind::Timeout:
        return "Error: Request to Gemini API timed out. Please try again later.";
      case http::ErrorKind::Connection:
        return "Error: Could not connect to Gemini API. Please check your internet connection.";
      default:
        return "Error: Problem with the request to Gemini API: " + reply.error_text;
    }
  }
  switch (reply.status) {
    case 200:
      base::log::console("[AI DEBUG] Gemini response: " + describe_parts(reply.body));
      return extract_gemini_text(reply.body);
    case 400:
      // The reply's own words go to the console only, since the returned text leaves them out.
      base::log::console("[AI ERROR] Gemini 400: " + first_chars(reply.body, 500));
      return "Error: Bad request to Gemini API. The prompt may be too long or contain invalid "
             "content.";
    case 401:
      return "Error: Invalid API key. Please check your Gemini API key and update it in the .env "
             "file.";
    case 429:
      return "Error: Rate limit exceeded or insufficient quota. Check your Google Cloud account "
             "billing status.";
    case 500:
      return "Error: Gemini service error. Please try again later.";
    default:
      // Statuses without a case of their own, such as 403 or 503, end here. This text does not
      // open with "Error:", which is why is_failure lists its prefix separately.
      return fmt::format("Error communicating with Gemini API: {} - {}", reply.status,
                         web::status_reason(static_cast<int>(reply.status)));
  }
}

// Sends the prompt at full length and, unlike the other two, no temperature.
std::string AIHelper::call_anthropic(std::string_view prompt, const AIModel& model) const {
  if (!anthropic_api_key_) {
    return "Error: Anthropic API key not configured. Set ANTHROPIC_API_KEY in your .env file.";
  }
  const Json body = {{"model", model.model_id},
                     {"max_tokens", model.max_tokens},
                     {"messages", Json::array({{{"role", "user"}, {"content", prompt}}})}};
  const http::HttpResult reply = post_anthropic_messages(
      endpoints_.anthropic_base, *anthropic_api_key_,
      body.dump(-1, ' ', false, Json::error_handler_t::replace), endpoints_.anthropic_timeout);
  // Past this line the reply has status 200, but its body may still be anything, so each level is
  // checked before it is read.
  if (auto failure = unanswered("Anthropic API", reply)) return std::move(*failure);
  const Json answer = Json::parse(reply.body, nullptr, false);
  if (!answer.is_object()) return "Error calling Anthropic API: the answer is not JSON";
  std::string text;
  // With a Json default, value() hands back whatever type is there instead of throwing on an
  // unexpected one; the same holds for "type" below.
  const Json blocks = answer.value("content", Json::array());
  if (blocks.is_array()) {
    for (const Json& block : blocks) {
      // Joins the text blocks in order with nothing between them and passes over blocks of other
      // types.
      if (block.is_object() && block.value("type", Json()) == "text" && block.contains("text") &&
          block["text"].is_string()) {
        text += block["text"].get<std::string>();
      }
    }
  }
  // A reply with no text counts as a failure, which lets the fallback move on to another provider.
  if (text.empty()) return "Error: Empty response from Claude.";
  return text;
}

// Reads only the first choice of the answer. Each missing or mistyped level on the way to its
// content returns a failure text of its own, so nothing here throws on an odd reply shape.
std::string AIHelper::call_openai(std::string_view prompt, const AIModel& model) const {
  if (!openai_api_key_) {
    return "Error: OpenAI API key not configured. Set OPENAI_API_KEY in your .env file.";
  }
  const Json body = {{"model", model.model_id},
                     {"messages", Json::array({{{"role", "user"}, {"content", prompt}}})},
                     {"max_tokens", model.max_tokens},
                     {"temperature", model.temperature}};
  const http::HttpResult reply = post_openai_chat(
      endpoints_.openai_base, *openai_api_key_,
      body.dump(-1, ' ', false, Json::error_handler_t::replace), endpoints_.openai_timeout);
  if (auto failure = unanswered("OpenAI API", reply)) return std::move(*failure);
  const Json answer = Json::parse(reply.body, nullptr, false);
  if (!answer.is_object()) return "Error calling OpenAI API: the answer is not JSON";
  const Json choices = answer.value("choices", Json::array());
  if (!choices.is_array() || choices.empty()) return "Error: No choices in OpenAI response.";
  const Json& first = choices.front();
  if (!first.is_object() || !first.contains("message") || !first["message"].is_object()) {
    return "Error calling OpenAI API: the answer has no message";
  }
  const Json& message = first["message"];
  const auto content = message.find("content");
  // The content can be present and null, so null is treated like a missing field before the check
  // for text.
  if (content == message.end() || content->is_null()) return "Error: Empty response.";
  if (!content->is_string()) return "Error calling OpenAI API: the message is not text";
  return content->get<std::string>();
}

}  // namespace ai
