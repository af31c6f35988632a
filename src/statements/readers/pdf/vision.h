// Reading statement PDFs with an AI vision model: the first pages are rendered to PNG
// (pdftoppm, 150 dpi, at most 10 pages) and sent one by one to the cloud proxy's
// "/vision" endpoint or to Gemini directly. The answer is an extraction result
// marked ai_extracted, so the preview and the importer treat it like a local one.
//
// Typical use by the import road:
//   VisionSettings s = VisionSettings::from_environment();
//   s.use_ai_proxy = <USE_AI_PROXY>; s.ai_proxy_url = <AI_PROXY_URL>; ...
//   if (auto a = check_ai_vision_available(s); !a.available) show(a.message);
//   PdfExtraction r = extract_with_ai_vision(path, s);  // never throws
//   AiCostEstimate c = estimate_ai_cost(path);           // c.cost_display: "~$0.005"
//
// Secrets: the proxy credential goes only into the Authorization header of the proxy
// request, the Gemini key only into the x-goog-api-key header; neither is logged or
// put into a URL or an error text.
#pragma once

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "statements/readers/pdf/result.h"

namespace statements {

inline constexpr std::string_view kVisionModel = "gemini-3.5-flash";
inline constexpr int kVisionMaxPages = 10;
inline constexpr double kVisionCostPerPage = 0.001;

struct VisionSettings {
  bool use_ai_proxy = false;     // USE_AI_PROXY
  std::string ai_proxy_url;      // AI_PROXY_URL, the chat address ending "/ask"
  std::string proxy_credential;  // sent bare in Authorization
  std::string gemini_api_base = "https://generativelanguage.googleapis.com";
  std::string gemini_key_setting;  // the GEMINI_API_KEY setting
  std::string gemini_key_env;      // environment GEMINI_API_KEY
  std::string google_key_env;      // environment GOOGLE_API_KEY
  std::chrono::milliseconds proxy_timeout{std::chrono::seconds(120)};
  std::chrono::milliseconds gemini_timeout{std::chrono::seconds(120)};
  std::chrono::milliseconds render_time_limit{std::chrono::seconds(120)};
  // Where pdftoppm is: the Poppler folder found, else the PATH-style search list.
  std::optional<std::filesystem::path> poppler_folder;
  std::string search_path;

  // The two key variables, the Poppler folder of this process and PATH filled in;
  // everything else at its default.
  static VisionSettings from_environment();
};

struct AiAvailability {
  bool available = false;
  std::vector<std::string> missing;
  std::string message;  // "AI Vision is ready" or "AI Vision requires: a, b"
};

struct AiCostEstimate {
  int page_count = 0;
  double estimated_cost = 0.0;  // dollars
  double cost_per_page = kVisionCostPerPage;
  std::string cost_display;  // "~$0.005", "~$0.03"
};

// One page's answer as read from the model's text.
struct PageAnswer {
  bool success = false;
  std::vector<PdfRow> transactions;
  std::vector<std::string> headers;
  std::string notes;
  std::optional<std::string> error;
};

AiAvailability check_ai_vision_available(const VisionSettings& settings);

// Never throws. Success: the rows of all pages, quality 0.85 "good". Failure: an
// error result (no rows, no quality fields) with the reason.
PdfExtraction extract_with_ai_vision(const std::filesystem::path& file,
                                     const VisionSettings& settings,
                                     int max_pages = kVisionMaxPages);

// Counts every page of the file (1 when it cannot be read).
AiCostEstimate estimate_ai_cost(const std::filesystem::path& file);

// Inner steps, exposed for tests.
// Environment GEMINI_API_KEY, then GOOGLE_API_KEY, then the setting.
std::optional<std::string> get_api_key(const VisionSettings& settings);
std::string build_extraction_prompt();
PageAnswer parse_ai_response(std::string_view text);
PdfExtraction ai_error_result(std::string message, int page_count = 0);
PdfExtraction extract_via_proxy(const std::vector<std::string>& png_pages, int page_count,
                                const VisionSettings& settings);
PdfExtraction extract_via_local_gemini(const std::vector<std::string>& png_pages, int page_count,
                                       const VisionSettings& settings);

}  // namespace statements
