// The one file a question may carry, sent by the chat widget as base64 text. Images, and
// PDFs without a usable text layer, go with the whole prompt to a vision model; CSV files,
// spreadsheets, plain text and text PDFs become text for the question's attached-file block.
// Extraction is bounded by rows, pages and characters before anything reaches the prompt,
// and a cell that starts like a formula is defused.
#pragma once

#include <cstddef>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "ai/vision.h"

namespace core {
class Config;
}

namespace assistant {

inline constexpr std::size_t MAX_TEXT_CHARS = 50000;
inline constexpr std::size_t MAX_TEXT_ROWS = 100;
inline constexpr int MAX_PDF_PAGES = 20;
inline constexpr std::size_t MIN_PDF_TEXT_CHARS = 100;

enum class FileClass { visual, text_extract, pdf_smart };

// The class of one of the nine accepted MIME types; none for any other type.
std::optional<FileClass> allowed_mime_type(std::string_view mime_type);

// A MIME type outside the accepted nine; what() is "Unsupported file type: <type>".
struct UnsupportedFileType : std::invalid_argument {
  explicit UnsupportedFileType(std::string_view mime_type);
};

// Base64 text that does not decode.
struct AttachmentDecodeError : std::invalid_argument {
  using std::invalid_argument::invalid_argument;
};

struct FileRoute {
  bool visual = false;
  // A PDF that counted as text: its text, so it is not read twice.
  std::optional<std::string> pdf_text;
};

// Throws UnsupportedFileType.
FileRoute classify_file(std::string_view mime_type, std::string_view base64_data);

// The text for the attached-file block. Throws AttachmentDecodeError.
std::string extract_text_content(std::string_view base64_data, std::string_view file_name,
                                 std::string_view mime_type);

// A text value starting with "=", "+", "-" or "@" gets one blank in front.
std::string sanitize_cell(std::string_view value);

// The pieces, exposed for tests. Each never throws.
std::string extract_csv(std::string_view bytes);
std::string extract_xlsx(std::string_view bytes, std::string_view file_name);
std::string extract_txt(std::string_view bytes);
std::optional<std::string> extract_pdf_text(std::string_view bytes);

struct ChatVisionSettings {
  bool use_ai_proxy = false;
  std::optional<std::string> gemini_api_key;  // the GEMINI_API_KEY setting
  std::string proxy_credential;
  ai::VisionEndpoints endpoints;  // proxy 120 s, Gemini 300 s

  // USE_AI_PROXY, GEMINI_API_KEY, CLOUD_PROXY_KEY and the vision endpoints' settings.
  static ChatVisionSettings from_config(const core::Config& config);
};

// The vision model's answer to the prompt and the file, or a failure text beginning
// "Error:". Never throws for transport or HTTP problems.
std::string call_gemini_vision_for_chat(const ChatVisionSettings& settings, std::string_view prompt,
                                        std::string_view base64_data, std::string_view mime_type);

}  // namespace assistant
