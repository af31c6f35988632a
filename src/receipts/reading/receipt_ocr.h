// Reading a receipt photo or PDF with an AI vision model. There is no local character
// recognition: the file goes whole to the preferred provider, then (unless fallback is off)
// to the others in the order Anthropic, OpenAI, Gemini, and to the cloud proxy last; the
// answer's fixed line layout is parsed into a receipt result. In front sits the per-user
// reading cache, so a file read once with a usable result is never sent or counted again.
//
// Nothing here throws for a peer: every failure becomes the failure result, whose raw_text
// says why ("AI extraction failed: ...").
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "ai/vision.h"
#include "receipts/reading/receipt_result.h"

namespace core {
class Config;
}
namespace db {
class Session;
}

namespace receipts {

inline constexpr const char* kAiFailedWarning = "AI extraction failed, try traditional OCR";
inline constexpr int kAiConfidence = 95;

struct ReceiptAiSettings {
  // A key counts only when present, not empty and not its placeholder.
  std::optional<std::string> anthropic_key;
  std::optional<std::string> openai_key;
  std::optional<std::string> gemini_key;
  bool use_ai_proxy = false;
  ai::VisionEndpoints endpoints;
  // The proxy credential held for the signed-in user (CLOUD_PROXY_KEY).
  std::optional<std::string> proxy_credential = std::nullopt;

  // The keys, USE_AI_PROXY, AI_PROXY_URL, the *_API_BASE addresses and CLOUD_PROXY_KEY.
  static ReceiptAiSettings from_config(const core::Config& config);
  // Some provider's key counts.
  bool any_key() const;
};

// The caller's choices: inside a request the chat's session keys ai_provider and
// ai_disable_fallback; outside one (the relay pull) whatever the caller passes.
struct AiPreferences {
  std::optional<std::string> ai_provider = std::nullopt;  // "anthropic", "openai" or "gemini"
  bool disable_fallback = false;
  // Replaces the settings' credential for both proxy calls.
  std::optional<std::string> proxy_credential = std::nullopt;
};

// The cached entry point. With a user id the bytes (given, else read from the file) are
// looked up in that user's cache first; a hit comes back with from_cache true. A usable new
// reading is stored. Errors outside the AI step (reading the file, the cache) are thrown.
ReceiptResult process_receipt_image(db::Session& session, const std::filesystem::path& image_path,
                                    const ReceiptAiSettings& settings,
                                    const AiPreferences& preferences,
                                    std::optional<std::int64_t> user_id = std::nullopt,
                                    std::optional<std::string_view> file_bytes = std::nullopt);

// One reading, no cache, never throws. `image_path` may name a PDF; with `file_bytes` the
// file is not read again and its name only gives the MIME type.
ReceiptResult extract_receipt_with_ai(const std::filesystem::path& image_path,
                                      const ReceiptAiSettings& settings,
                                      const AiPreferences& preferences,
                                      std::optional<std::string_view> file_bytes = std::nullopt);

// The failure result with raw_text "AI extraction failed: " + reason.
ReceiptResult ai_failure_result(std::string_view reason);

// By the lower-cased extension: pdf, jpg/jpeg, png, gif, webp; anything else "image/png".
std::string receipt_mime_type(const std::filesystem::path& file);

// STORE:, DATE:, TOTAL: and the ITEMS: section of an answer; never throws.
ReceiptResult parse_ai_receipt_response(std::string_view answer);
// "YYYY-MM-DD" from year-month-day, month/day/four-digit year or month/day/two-digit year;
// empty text for anything else.
std::string normalize_extracted_date(std::string_view value);
// The number left when everything but digits and points is dropped; none when nothing is
// left or there are two points.
std::optional<base::Decimal> read_answer_amount(std::string_view text);

}  // namespace receipts
