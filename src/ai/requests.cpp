/*
 * Builds the address and authentication header for each peer and hands them to post_json, the one
 * place where a request is assembled and sent. Bodies arrive as finished JSON text and are passed
 * on unchanged. The result of http::send goes back as it is, and transport_error puts a failed one
 * into words.
 */
#include "ai/requests.h"

#include <fmt/format.h>

namespace ai {

namespace {

http::HttpResult post_json(std::string url, http::Headers headers, std::string body,
                           Timeout timeout) {
  http::HttpRequest request;
  request.method = "POST";
  request.url = std::move(url);
  // Added here for all peers, so callers pass only their own authentication and version headers.
  headers.emplace_back("Content-Type", "application/json");
  request.headers = std::move(headers);
  request.body = std::move(body);
  request.timeout = timeout;
  return http::send(request);
}

}  // namespace

http::HttpResult post_anthropic_messages(std::string_view api_base, std::string_view key,
                                         std::string body, Timeout timeout) {
  return post_json(fmt::format("{}/v1/messages", api_base),
                   {{"x-api-key", std::string(key)}, {"anthropic-version", "2023-06-01"}},
                   std::move(body), timeout);
}

http::HttpResult post_openai_chat(std::string_view api_base, std::string_view key, std::string body,
                                  Timeout timeout) {
  return post_json(fmt::format("{}/v1/chat/completions", api_base),
                   {{"Authorization", fmt::format("Bearer {}", key)}}, std::move(body), timeout);
}

http::HttpResult post_gemini_generate(std::string_view api_base, std::string_view version,
                                      std::string_view model, std::string_view key,
                                      std::string body, Timeout timeout) {
  // The format supplies the slashes, so api_base must not end in one. Version "v1beta" and model
  // "m" give the path /v1beta/models/m:generateContent.
  return post_json(fmt::format("{}/{}/models/{}:generateContent", api_base, version, model),
                   {{"x-goog-api-key", std::string(key)}}, std::move(body), timeout);
}

http::HttpResult post_cloud_proxy(std::string url, std::string_view credential, std::string body,
                                  Timeout timeout, ProxyAuth auth) {
  http::Headers headers;
  // An empty credential under bearer_if_set matches neither branch and leaves Authorization out;
  // under bearer the header is still sent.
  if (auth == ProxyAuth::bare) {
    headers.emplace_back("Authorization", std::string(credential));
  } else if (auth == ProxyAuth::bearer || !credential.empty()) {
    headers.emplace_back("Authorization", fmt::format("Bearer {}", credential));
  }
  return post_json(std::move(url), std::move(headers), std::move(body), timeout);
}

// Meant for a reply that did not succeed, since any reply with ok set is described by its status,
// a 200 included. The time-out test comes first so that its fixed wording wins over the
// transport's text.
std::string transport_error(const http::HttpResult& reply) {
  if (reply.error_kind == http::ErrorKind::Timeout) return "the request timed out";
  if (reply.ok) return fmt::format("HTTP {}", reply.status);
  return reply.error_text.empty() ? "the request failed" : reply.error_text;
}

}  // namespace ai
