// The GMime and GLib functions the mail reader calls, handed on to GMime, which is opened on the
// first call (see base/shared_library.h); GLib comes in with it.
#include <gmime/gmime.h>

#include "base/shared_library.h"

// Defines the body of a forwarder: the functions below carry the same names and signatures as
// GMime's header declares, so calling code compiles as if against the library itself. A signature
// changed here would no longer agree with the header.
#define GMIME_FUNCTION(name) BASE_LIBRARY_FUNCTION(CORBALT_GMIME_LIBRARY, name)

// GMime requires this call before the rest of its functions, because it registers the types and
// tables they rely on.
void g_mime_init() {
  GMIME_FUNCTION(g_mime_init)();
}

GMimeStream* g_mime_stream_mem_new() {
  return GMIME_FUNCTION(g_mime_stream_mem_new)();
}

GMimeStream* g_mime_stream_mem_new_with_buffer(const char* buffer, size_t size) {
  return GMIME_FUNCTION(g_mime_stream_mem_new_with_buffer)(buffer, size);
}

// The byte array belongs to the stream, so its bytes have to be used or copied before the stream
// is released.
GByteArray* g_mime_stream_mem_get_byte_array(GMimeStreamMem* stream) {
  return GMIME_FUNCTION(g_mime_stream_mem_get_byte_array)(stream);
}

GMimeParser* g_mime_parser_new_with_stream(GMimeStream* stream) {
  return GMIME_FUNCTION(g_mime_parser_new_with_stream)(stream);
}

// Hands the caller a new reference to release with g_object_unref, or null when no message can be
// built.
GMimeMessage* g_mime_parser_construct_message(GMimeParser* parser, GMimeParserOptions* options) {
  return GMIME_FUNCTION(g_mime_parser_construct_message)(parser, options);
}

// The part is borrowed from the message and lives no longer than it does; it must not be released
// on its own.
GMimeObject* g_mime_message_get_mime_part(GMimeMessage* message) {
  return GMIME_FUNCTION(g_mime_message_get_mime_part)(message);
}

GDateTime* g_mime_message_get_date(GMimeMessage* message) {
  return GMIME_FUNCTION(g_mime_message_get_date)(message);
}

GMimeMessage* g_mime_message_part_get_message(GMimeMessagePart* part) {
  return GMIME_FUNCTION(g_mime_message_part_get_message)(part);
}

int g_mime_multipart_get_count(GMimeMultipart* multipart) {
  return GMIME_FUNCTION(g_mime_multipart_get_count)(multipart);
}

GMimeObject* g_mime_multipart_get_part(GMimeMultipart* multipart, int index) {
  return GMIME_FUNCTION(g_mime_multipart_get_part)(multipart, index);
}

GMimeContentType* g_mime_object_get_content_type(GMimeObject* object) {
  return GMIME_FUNCTION(g_mime_object_get_content_type)(object);
}

gboolean g_mime_content_type_is_type(GMimeContentType* type, const char* media,
                                     const char* subtype) {
  return GMIME_FUNCTION(g_mime_content_type_is_type)(type, media, subtype);
}

GMimeDataWrapper* g_mime_part_get_content(GMimePart* part) {
  return GMIME_FUNCTION(g_mime_part_get_content)(part);
}

// Writes the content with its transfer encoding, such as base64 or quoted-printable, undone. A
// negative result means failure.
ssize_t g_mime_data_wrapper_write_to_stream(GMimeDataWrapper* wrapper, GMimeStream* stream) {
  return GMIME_FUNCTION(g_mime_data_wrapper_write_to_stream)(wrapper, stream);
}

// The types the header's checked casts and type tests ask for.
GType g_mime_part_get_type() {
  return GMIME_FUNCTION(g_mime_part_get_type)();
}

GType g_mime_multipart_get_type() {
  return GMIME_FUNCTION(g_mime_multipart_get_type)();
}

GType g_mime_message_part_get_type() {
  return GMIME_FUNCTION(g_mime_message_part_get_type)();
}

GType g_mime_stream_mem_get_type() {
  return GMIME_FUNCTION(g_mime_stream_mem_get_type)();
}

// Needed although no caller names it: the cast macros in the GMime and GLib headers expand to this
// call.
GTypeInstance* g_type_check_instance_cast(GTypeInstance* instance, GType type) {
  return GMIME_FUNCTION(g_type_check_instance_cast)(instance, type);
}

gboolean g_type_check_instance_is_a(GTypeInstance* instance, GType type) {
  return GMIME_FUNCTION(g_type_check_instance_is_a)(instance, type);
}

// Drops one reference; the object is freed when the last one goes.
void g_object_unref(gpointer object) {
  GMIME_FUNCTION(g_object_unref)(object);
}

// The day is given in the date's own UTC offset, not converted to local time.
void g_date_time_get_ymd(GDateTime* date, gint* year, gint* month, gint* day) {
  GMIME_FUNCTION(g_date_time_get_ymd)(date, year, month, day);
}
