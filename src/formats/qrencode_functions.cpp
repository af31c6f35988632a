// The libqrencode functions the QR code writer calls, handed on to libqrencode, which is opened
// on the first call (see base/shared_library.h).
#include <qrencode.h>

#include "base/shared_library.h"

#define QRENCODE_FUNCTION(name) BASE_LIBRARY_FUNCTION(CORBALT_QRENCODE_LIBRARY, name)

QRcode* QRcode_encodeString(const char* text, int version, QRecLevel level, QRencodeMode hint,
                            int case_sensitive) {
  return QRENCODE_FUNCTION(QRcode_encodeString)(text, version, level, hint, case_sensitive);
}

void QRcode_free(QRcode* code) {
  QRENCODE_FUNCTION(QRcode_free)(code);
}
