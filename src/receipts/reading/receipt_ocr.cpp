/*
 * Sends a receipt file to a vision model and turns the answer into a result. The file is encoded
 * once and offered to the configured providers in order until one answers, with the proxy as a
 * last resort if it is switched on. The answer is then read line by line into store, date, total
 * and items. For a known user, process_receipt_image wraps this in a cache: it looks the bytes up
 * first, ends the session's read before the slow model call, and saves only usable results.
 * Provider failures come back as results with a warning, while errors around the cache are logged
 * and thrown on.
 */
#include "receipts/reading/receipt_ocr.h"

#include <fmt/format.h>

#include <array>
#include <exception>

#include "base/crypto.h"
#include "base/files.h"
#include "base/log.h"
#include "base/text.h"
#include "core/settings/config.h"
#include "db/session.h"
#include "formats/dates.h"
#include "receipts/reading/pdf_receipt_parser.h"
#include "receipts/reading/receipt_prompt.h"
#include "receipts/usage_tracking.h"

namespace receipts {

namespace {

// One row per provider; the member pointer names the settings field that holds its key, so key
// checks can loop over the table instead of repeating the code.
struct Provider {
  std::string_view name;   // as the chat's provider choice spells it
  std::string_view label;  // in failure texts
  std::string_view placeholder;
  const std::optional<std::string> ReceiptAiSettings::*key;
};

// The order of the rows is the fallback order used by provider_order. A new row also needs its own
// branch in ask, where a name not tested for ends up in the Gemini step.
constexpr std::array<Provider, 3> kProviders = {{
    {"anthropic", "Claude", "your_anthropic_api_key_here", &ReceiptAiSettings::anthropic_key},
    {"openai", "OpenAI", "your_openai_api_key_here", &ReceiptAiSettings::openai_key},
    {"gemini", "Gemini", "your_gemini_api_key_here", &ReceiptAiSettings::gemini_key},
}};

const Provider* provider_named(std::string_view name) {
  for (const auto& provider : kProviders) {
    if (provider.name == name) return &provider;
  }
  return nullptr;
}

// An unset key, an empty one and the untouched sample text all count as no key, so such a provider
// is skipped without a request.
std::optional<std::string> configured_key(const ReceiptAiSettings& settings,
                                          const Provider& provider) {
  const auto& key = settings.*provider.key;
  if (!key || key->empty() || *key == provider.placeholder) return std::nullopt;
  return key;
}

// Preferred first, then (with fallback) the others in their fixed order.
std::vector<std::string> provider_order(const AiPreferences& preferences) {
  std::vector<std::string> order;
  // The name is not checked against the table here; ask_providers passes over one it doesn't know.
  // A preference for "openai" gives openai, anthropic, gemini.
  if (preferences.ai_provider) order.push_back(*preferences.ai_provider);
  // Only shortens the list when a provider was chosen; without a choice, all three are still
  // listed.
  if (preferences.ai_provider && preferences.disable_fallback) return order;
  for (const auto& provider : kProviders) {
    if (!preferences.ai_provider || provider.name != *preferences.ai_provider) {
      order.emplace_back(provider.name);
    }
  }
  return order;
}

// A credential in the preferences wins over the one in the settings, even if it is empty.
std::string proxy_credential(const ReceiptAiSettings& settings, const AiPreferences& preferences) {
  if (preferences.proxy_credential) return *preferences.proxy_credential;
  return settings.proxy_credential.value_or("");
}

ai::VisionReply ask(const Provider& provider, const std::string& key,
                    const ReceiptAiSettings& settings, const AiPreferences& preferences,
                    const ai::VisionImage& image) {
  const ai::VisionEndpoints& endpoints = settings.endpoints;
  if (provider.name == "anthropic") return ai::call_anthropic_vision(endpoints, key, image);
  if (provider.name == "openai") return ai::call_openai_vision(endpoints, key, image);
  // With the proxy on, the Gemini step goes through the proxy instead.
  if (settings.use_ai_proxy) {
    return ai::call_vision_proxy(endpoints, proxy_credential(settings, preferences), image);
  }
  return ai::call_gemini_vision(endpoints, key, image);
}

// Walks the providers; the answer text, or the failure reason in `failure`.
std::optional<std::string> ask_providers(const ReceiptAiSettings& settings,
                                         const AiPreferences& preferences,
                                         const ai::VisionImage& image, std::string& failure) {
  std::optional<std::string> answer;
  for (const std::string& name : provider_order(preferences)) {
    const Provider* provider = provider_named(name);
    if (provider == nullptr) continue;
    const auto key = configured_key(settings, *provider);
    // A provider without a key is not a failure: nothing is logged, and the walk goes on even when
    // fallback is disabled.
    if (!key) continue;
    ai::VisionReply reply = ask(*provider, *key, settings, preferences, image);
    if (reply.ok()) {
      answer = std::move(reply.text);
      // A successful reply ends the walk even if its text is empty; the proxy step below then gets
      // its turn.
      break;
    }
    base::log::warning(fmt::format("{} vision failed: {}", provider->label, reply.error));
    // With fallback disabled, the first provider that was asked and failed ends everything,
    // including the proxy step.
    if (preferences.disable_fallback) {
      failure =
          fmt::format("{} API failed and fallback is disabled: {}", provider->label, reply.error);
      return std::nullopt;
    }
  }
  // Reached when no provider had a key, when those asked failed, or when the answer was empty.
  // This lets the proxy work with no provider key configured.
  if ((!answer || answer->empty()) && settings.use_ai_proxy) {
    ai::VisionReply reply =
        ai::call_vision_proxy(settings.endpoints, proxy_credential(settings, preferences), image);
    if (reply.ok()) {
      answer = std::move(reply.text);
    } else {
      base::log::warning("Vision proxy failed: " + reply.error);
    }
  }
  // An empty answer counts as a failure here, so callers never receive empty text as a success.
  if (answer && !answer->empty()) return answer;
  failure = preferences.disable_fallback
                ? fmt::format("Selected AI provider ({}) failed and fallback is disabled",
                              preferences.ai_provider.value_or("none"))
                : "No AI vision APIs available or all failed";
  return std::nullopt;
}

std::optional<std::string> key_setting(const core::Config& config, std::string_view name) {
  return config.find_string(name);
}

}  // namespace

// Keys are taken over as configured, sample texts included; configured_key sorts those out at the
// time of use.
ReceiptAiSettings ReceiptAiSettings::from_config(const core::Config& config) {
  ReceiptAiSettings settings;
  settings.anthropic_key = key_setting(config, "ANTHROPIC_API_KEY");
  settings.openai_key = key_setting(config, "OPENAI_API_KEY");
  settings.gemini_key = key_setting(config, "GEMINI_API_KEY");
  settings.use_ai_proxy = config.get_bool("USE_AI_PROXY");
  settings.proxy_credential = key_setting(config, "CLOUD_PROXY_KEY");
  settings.endpoints = ai::VisionEndpoints::from_config(config);
  return settings;
}

// Looks only at the providers' own keys, so a setup with just the proxy gives false.
bool ReceiptAiSettings::any_key() const {
  for (const auto& provider : kProviders) {
    if (configured_key(*this, provider)) return true;
  }
  return false;
}

// Reports a failure as an ordinary result: the reason goes into the raw text and the item list
// stays empty, which is what read_pdf_receipt checks before falling back to its local reading.
ReceiptResult ai_failure_result(std::string_view reason) {
  ReceiptResult result;
  result.raw_text = "AI extraction failed: " + std::string(reason);
  result.confidence = 0;
  result.warnings = {kAiFailedWarning};
  return result;
}

// Goes by the text after the last dot, in any case: "scan.JPG" gives "image/jpeg". A name without
// a dot or with an unlisted extension is sent as PNG.
std::string receipt_mime_type(const std::filesystem::path& file) {
  const std::string name = file.filename().string();
  const auto dot = name.rfind('.');
  const std::string extension =
      dot == std::string::npos ? "" : base::ascii_lower(name.substr(dot + 1));
  if (extension == "pdf") return "application/pdf";
  if (extension == "jpg") return "image/jpeg";
  if (extension == "jpeg" || extension == "png" || extension == "gif" || extension == "webp") {
    // These extensions are also the MIME subtypes, so they can be appended as they are; "jpg" is
    // not one and needs its own line above.
    return "image/" + extension;
  }
  return "image/png";
}

// When the bytes are passed in, the path serves only to find the MIME type and the file isn't
// read. Exceptions are turned into a failure result, so callers must look at the items or warnings
// to notice a failure.
ReceiptResult extract_receipt_with_ai(const std::filesystem::path& image_path,
                                      const ReceiptAiSettings& settings,
                                      const AiPreferences& preferences,
                                      std::optional<std::string_view> file_bytes) {
  try {
    std::optional<std::string> read;
    if (!file_bytes) {
      read = base::read_file(image_path);
      if (!read) return ai_failure_result("could not read the receipt file");
    }
    const std::string data = base::base64_encode(file_bytes ? *file_bytes : *read);
    const std::string mime = receipt_mime_type(image_path);
    const ai::VisionImage image{kReceiptPrompt, data, mime};
    std::string failure;
    const auto answer = ask_providers(settings, preferences, image, failure);
    if (!answer) return ai_failure_result(failure);
    ReceiptResult result = parse_ai_receipt_response(*answer);
    // The parser fills in only the fields it finds, so the raw answer and the confidence are added
    // here.
    result.raw_text = *answer;
    result.confidence = kAiConfidence;
    return result;
  } catch (const std::exception& error) {
    return ai_failure_result(error.what());
  }
}

// Without a user id the cache is neither read nor written. With one, the lookup also returns the
// hash of the bytes, which is kept to save the new result under the same key.
ReceiptResult process_receipt_image(db::Session& session, const std::filesystem::path& image_path,
                                    const ReceiptAiSettings& settings,
                                    const AiPreferences& preferences,
                                    std::optional<std::int64_t> user_id,
                                    std::optional<std::string_view> file_bytes) {
  try {
    std::optional<std::string> read;
    std::string digest;
    if (user_id) {
      if (!file_bytes) {
        read = base::read_file(image_path);
        if (!read) throw std::runtime_error("could not read the receipt file");
        // The view points into read, which is why that string is declared at the top of the try
        // block and must outlive the model call.
        file_bytes = *read;
      }
      auto [cached, hash] = check_receipt_cache(session, *file_bytes, *user_id);
      if (cached) {
        cached->from_cache = true;
        return *cached;
      }
      digest = std::move(hash);
    }
    // Nothing is held while the model reads: the cache is written in a unit of its own.
    session.end_read();
    ReceiptResult result = extract_receipt_with_ai(image_path, settings, preferences, file_bytes);
    result.from_cache = false;
    // An unusable result is returned but not cached, so the next attempt with the same file asks
    // the model again.
    if (!result.usable()) {
      base::log::info("AI extraction returned no items or zero total");
      return result;
    }
    if (user_id) save_to_receipt_cache(session, digest, *user_id, result);
    return result;
  } catch (const std::exception& error) {
    base::log::error(std::string("Receipt reading failed: ") + error.what());
    // Passed on to the caller after logging; first_page_text, for one, turns it into a notice.
    throw;
  }
}

// Keeps digits and points only, so "$1,234.56" is read as 1234.56. Two points, as in "1.234.56",
// make the amount ambiguous and give none.
std::optional<base::Decimal> read_answer_amount(std::string_view text) {
  std::string kept;
  for (const char c : text) {
    if ((c >= '0' && c <= '9') || c == '.') kept.push_back(c);
  }
  if (kept.empty() || kept.find('.') != kept.rfind('.')) return std::nullopt;
  if (kept == ".") return std::nullopt;
  return base::Decimal::parse(kept);
}

// Returns empty text, not today's date, when nothing can be read, so the caller can tell that the
// date is missing.
std::string normalize_extracted_date(std::string_view value) {
  const std::string_view text = base::trim(value);
  if (text.empty()) return "";
  for (const char* format : {"%Y-%m-%d", "%m/%d/%Y", "%m/%d/%y"}) {
    if (const auto read = formats::strptime_match(text, format)) {
      return base::format_date(base::date_of(*read));
    }
  }
  return "";
}

namespace {

// Cuts at the first colon only, so "STORE: A: B" gives "A: B".
std::string after_colon(std::string_view line) {
  return std::string(base::trim(line.substr(line.find(':') + 1)));
}

std::vector<std::string> split_bars(std::string_view line) {
  std::vector<std::string> parts;
  std::size_t start = 0;
  while (true) {
    const std::size_t bar = line.find('|', start);
    // At the last part bar is npos, and the huge length that results is cut by substr to the rest
    // of the line. A line without a bar gives one part.
    parts.emplace_back(base::trim(line.substr(start, bar - start)));
    if (bar == std::string_view::npos) return parts;
    start = bar + 1;
  }
}

std::optional<double> plain_number(const std::string& text) {
  try {
    std::size_t used = 0;
    const double value = std::stod(text, &used);
    // stod stops at the first character it can't use, so "2 lb" would pass as 2; comparing the
    // length refuses it. Empty text makes stod throw, which also gives none.
    if (used != text.size()) return std::nullopt;
    return value;
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

// Expects name, quantity and price between bars and ignores further parts. An unreadable quantity
// becomes 1, but an unreadable price becomes 0 and drops the row, which also removes a heading
// such as "NAME | QTY | PRICE".
void read_item_row(std::string_view line, std::vector<ExtractedItem>& items) {
  const auto parts = split_bars(line);
  if (parts.size() < 3) return;
  ExtractedItem item;
  item.item_name = parts[0];
  item.quantity = plain_number(parts[1]).value_or(1.0);
  item.total_price = read_answer_amount(parts[2]).value_or(0);
  if (item.item_name.empty() || item.total_price <= 0) return;
  item.line_number = static_cast<int>(items.size()) + 1;
  items.push_back(std::move(item));
}

}  // namespace

// Labels are matched on the uppercased line, while values come from the line as written, so the
// store name keeps its case. Rows with bars count only after "ITEMS:" has been seen. If a label is
// repeated the later line wins, except that an unreadable total leaves the earlier one standing.
ReceiptResult parse_ai_receipt_response(std::string_view answer) {
  ReceiptResult result;
  try {
    bool in_items = false;
    for (const std::string& line : receipt_lines(answer)) {
      const std::string upper = base::to_upper_full(line);
      if (upper.starts_with("STORE:")) {
        result.store_name = after_colon(line);
      } else if (upper.starts_with("DATE:")) {
        result.date = normalize_extracted_date(after_colon(line));
      } else if (upper.starts_with("TOTAL:")) {
        if (auto total = read_answer_amount(after_colon(line))) result.total = *total;
      } else if (upper.starts_with("ITEMS:")) {
        in_items = true;
      } else if (in_items && line.find('|') != std::string::npos) {
        read_item_row(line, result.items);
      }
    }
  } catch (const std::exception&) {
    // Gives up the fields read so far, so the caller gets either the full pass over the answer or
    // an empty result.
    return ReceiptResult{};
  }
  return result;
}

}  // namespace receipts
