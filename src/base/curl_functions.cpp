// The curl functions the program calls, handed on to libcurl, which is opened on the first
// call (see base/shared_library.h).
// The header's type checks wrap the option setters in macros; the definitions below need the
// functions' own names.
#define CURL_DISABLE_TYPECHECK
#include <curl/curl.h>

#include <cstdarg>

#include "base/shared_library.h"

#define CURL_FUNCTION(name) BASE_LIBRARY_FUNCTION(CORBALT_CURL_LIBRARY, name)

CURLcode curl_global_init(long flags) {
  return CURL_FUNCTION(curl_global_init)(flags);
}

CURL* curl_easy_init() {
  return CURL_FUNCTION(curl_easy_init)();
}

// The one argument after the option has the type the option's number range gives, as curl
// itself reads it.
CURLcode curl_easy_setopt(CURL* curl, CURLoption option, ...) {
  const auto set = CURL_FUNCTION(curl_easy_setopt);
  std::va_list arguments;
  va_start(arguments, option);
  CURLcode code;
  if (option < CURLOPTTYPE_OBJECTPOINT) {
    code = set(curl, option, va_arg(arguments, long));
  } else if (option < CURLOPTTYPE_FUNCTIONPOINT) {
    code = set(curl, option, va_arg(arguments, void*));
  } else if (option < CURLOPTTYPE_OFF_T) {
    code = set(curl, option, va_arg(arguments, void (*)()));
  } else if (option < CURLOPTTYPE_BLOB) {
    code = set(curl, option, va_arg(arguments, curl_off_t));
  } else {
    code = set(curl, option, va_arg(arguments, void*));
  }
  va_end(arguments);
  return code;
}

// Every piece of information is written through the one pointer that follows.
CURLcode curl_easy_getinfo(CURL* curl, CURLINFO info, ...) {
  std::va_list arguments;
  va_start(arguments, info);
  void* into = va_arg(arguments, void*);
  va_end(arguments);
  return CURL_FUNCTION(curl_easy_getinfo)(curl, info, into);
}

CURLcode curl_easy_perform(CURL* curl) {
  return CURL_FUNCTION(curl_easy_perform)(curl);
}

void curl_easy_cleanup(CURL* curl) {
  CURL_FUNCTION(curl_easy_cleanup)(curl);
}

const char* curl_easy_strerror(CURLcode code) {
  return CURL_FUNCTION(curl_easy_strerror)(code);
}

curl_slist* curl_slist_append(curl_slist* list, const char* line) {
  return CURL_FUNCTION(curl_slist_append)(list, line);
}

void curl_slist_free_all(curl_slist* list) {
  CURL_FUNCTION(curl_slist_free_all)(list);
}

curl_mime* curl_mime_init(CURL* curl) {
  return CURL_FUNCTION(curl_mime_init)(curl);
}

void curl_mime_free(curl_mime* mime) {
  CURL_FUNCTION(curl_mime_free)(mime);
}

curl_mimepart* curl_mime_addpart(curl_mime* mime) {
  return CURL_FUNCTION(curl_mime_addpart)(mime);
}

CURLcode curl_mime_data(curl_mimepart* part, const char* data, size_t size) {
  return CURL_FUNCTION(curl_mime_data)(part, data, size);
}

CURLcode curl_mime_type(curl_mimepart* part, const char* type) {
  return CURL_FUNCTION(curl_mime_type)(part, type);
}

CURLcode curl_mime_subparts(curl_mimepart* part, curl_mime* subparts) {
  return CURL_FUNCTION(curl_mime_subparts)(part, subparts);
}
