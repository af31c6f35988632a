#pragma once

#include <string>
#include <string_view>

// Escaping text for HTML element content and attribute values.
namespace web {

std::string html_escape(std::string_view text);
void append_html_escaped(std::string_view text, std::string& out);

}  // namespace web
