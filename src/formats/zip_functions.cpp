// The libzip functions the program calls (the workbook reader here, the backups above),
// handed on to libzip, which is opened on the first call (see base/shared_library.h).
#include <zip.h>

#include "base/shared_library.h"

// The definitions take their names and parameters from zip.h, so callers use libzip's header as
// usual and link to these.
#define ZIP_FUNCTION(name) BASE_LIBRARY_FUNCTION(CORBALT_LIBZIP_LIBRARY, name)

// On failure the result is null and the code is in `*error`; zip_error_init_with_code makes of it
// an error that zip_error_strerror can put into words.
zip_t* zip_open(const char* path, int flags, int* error) {
  return ZIP_FUNCTION(zip_open)(path, flags, error);
}

// An opened archive owns `source`. When null comes back, the caller still owns it and has to free
// it.
zip_t* zip_open_from_source(zip_source_t* source, int flags, zip_error_t* error) {
  return ZIP_FUNCTION(zip_open_from_source)(source, flags, error);
}

// Changes reach the file only here. On failure the archive stays open, and the caller must still
// release it with zip_discard.
int zip_close(zip_t* archive) {
  return ZIP_FUNCTION(zip_close)(archive);
}

void zip_discard(zip_t* archive) {
  ZIP_FUNCTION(zip_discard)(archive);
}

const char* zip_strerror(zip_t* archive) {
  return ZIP_FUNCTION(zip_strerror)(archive);
}

void zip_error_init(zip_error_t* error) {
  ZIP_FUNCTION(zip_error_init)(error);
}

void zip_error_init_with_code(zip_error_t* error, int code) {
  ZIP_FUNCTION(zip_error_init_with_code)(error, code);
}

void zip_error_fini(zip_error_t* error) {
  ZIP_FUNCTION(zip_error_fini)(error);
}

// The text belongs to `error` and is gone after zip_error_fini, so copy it first.
const char* zip_error_strerror(zip_error_t* error) {
  return ZIP_FUNCTION(zip_error_strerror)(error);
}

zip_int64_t zip_get_num_entries(zip_t* archive, zip_flags_t flags) {
  return ZIP_FUNCTION(zip_get_num_entries)(archive, flags);
}

zip_int64_t zip_name_locate(zip_t* archive, const char* name, zip_flags_t flags) {
  return ZIP_FUNCTION(zip_name_locate)(archive, name, flags);
}

zip_file_t* zip_fopen(zip_t* archive, const char* name, zip_flags_t flags) {
  return ZIP_FUNCTION(zip_fopen)(archive, name, flags);
}

// Returns the bytes read, 0 at the end of the entry and -1 on error: check the sign before using
// it as a size.
zip_int64_t zip_fread(zip_file_t* file, void* into, zip_uint64_t size) {
  return ZIP_FUNCTION(zip_fread)(file, into, size);
}

int zip_fclose(zip_file_t* file) {
  return ZIP_FUNCTION(zip_fclose)(file);
}

// On success the archive owns `source`; on -1 the caller must free it.
zip_int64_t zip_file_add(zip_t* archive, const char* name, zip_source_t* source,
                         zip_flags_t flags) {
  return ZIP_FUNCTION(zip_file_add)(archive, name, source, flags);
}

int zip_file_set_external_attributes(zip_t* archive, zip_uint64_t index, zip_flags_t flags,
                                     zip_uint8_t system, zip_uint32_t attributes) {
  return ZIP_FUNCTION(zip_file_set_external_attributes)(archive, index, flags, system, attributes);
}

int zip_set_file_compression(zip_t* archive, zip_uint64_t index, zip_int32_t method,
                             zip_uint32_t level) {
  return ZIP_FUNCTION(zip_set_file_compression)(archive, index, method, level);
}

// `data` is not copied: for an added entry it must live until zip_close. A nonzero `free_after`
// hands the buffer over, to be released with free().
zip_source_t* zip_source_buffer(zip_t* archive, const void* data, zip_uint64_t size,
                                int free_after) {
  return ZIP_FUNCTION(zip_source_buffer)(archive, data, size, free_after);
}

zip_source_t* zip_source_buffer_create(const void* data, zip_uint64_t size, int free_after,
                                       zip_error_t* error) {
  return ZIP_FUNCTION(zip_source_buffer_create)(data, size, free_after, error);
}

zip_source_t* zip_source_file(zip_t* archive, const char* path, zip_uint64_t start,
                              zip_int64_t length) {
  return ZIP_FUNCTION(zip_source_file)(archive, path, start, length);
}

// Only for a source that no archive has taken over; otherwise it would be released twice.
void zip_source_free(zip_source_t* source) {
  ZIP_FUNCTION(zip_source_free)(source);
}
