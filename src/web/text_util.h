#pragma once

#include <string>
#include <string_view>

// Small ASCII helpers for protocol text (header names, media types); never for user text.
namespace web {

std::string ascii_lower(std::string_view text);
std::string html_escape(std::string_view text);
void append_html_escaped(std::string_view text, std::string& out);

}  // namespace web
