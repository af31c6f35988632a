// The libharu functions the year archive calls, handed on to libharu, which is opened on the
// first call (see base/shared_library.h).
#include <hpdf.h>

#include "base/shared_library.h"

// The wrappers below each pass their own name here, so the function fetched and the one defined
// stay paired. Signatures must match hpdf.h exactly: a different parameter list would define an
// overload and leave the declared function undefined.
#define HPDF_FUNCTION(name) BASE_LIBRARY_FUNCTION(CORBALT_HPDF_LIBRARY, name)

HPDF_Doc HPDF_New(HPDF_Error_Handler on_error, void* user_data) {
  return HPDF_FUNCTION(HPDF_New)(on_error, user_data);
}

void HPDF_Free(HPDF_Doc pdf) {
  HPDF_FUNCTION(HPDF_Free)(pdf);
}

HPDF_Page HPDF_AddPage(HPDF_Doc pdf) {
  return HPDF_FUNCTION(HPDF_AddPage)(pdf);
}

HPDF_Font HPDF_GetFont(HPDF_Doc pdf, const char* font_name, const char* encoding_name) {
  return HPDF_FUNCTION(HPDF_GetFont)(pdf, font_name, encoding_name);
}

// Writes the finished document into a memory stream inside `pdf`; the size and read calls below
// work on that stream, so this comes first.
HPDF_STATUS HPDF_SaveToStream(HPDF_Doc pdf) {
  return HPDF_FUNCTION(HPDF_SaveToStream)(pdf);
}

HPDF_UINT32 HPDF_GetStreamSize(HPDF_Doc pdf) {
  return HPDF_FUNCTION(HPDF_GetStreamSize)(pdf);
}

// `size` works both ways: the caller sets it to the room in `buffer`, and libharu sets it to the
// bytes actually read.
HPDF_STATUS HPDF_ReadFromStream(HPDF_Doc pdf, HPDF_BYTE* buffer, HPDF_UINT32* size) {
  return HPDF_FUNCTION(HPDF_ReadFromStream)(pdf, buffer, size);
}

HPDF_STATUS HPDF_ResetStream(HPDF_Doc pdf) {
  return HPDF_FUNCTION(HPDF_ResetStream)(pdf);
}

HPDF_STATUS HPDF_Page_SetSize(HPDF_Page page, HPDF_PageSizes size, HPDF_PageDirection direction) {
  return HPDF_FUNCTION(HPDF_Page_SetSize)(page, size, direction);
}

HPDF_REAL HPDF_Page_GetHeight(HPDF_Page page) {
  return HPDF_FUNCTION(HPDF_Page_GetHeight)(page);
}

HPDF_STATUS HPDF_Page_BeginText(HPDF_Page page) {
  return HPDF_FUNCTION(HPDF_Page_BeginText)(page);
}

HPDF_STATUS HPDF_Page_EndText(HPDF_Page page) {
  return HPDF_FUNCTION(HPDF_Page_EndText)(page);
}

HPDF_STATUS HPDF_Page_SetFontAndSize(HPDF_Page page, HPDF_Font font, HPDF_REAL size) {
  return HPDF_FUNCTION(HPDF_Page_SetFontAndSize)(page, font, size);
}

// Valid only between HPDF_Page_BeginText and HPDF_Page_EndText; `y` counts up from the bottom of
// the page, so a position measured from the top is subtracted from the page height.
HPDF_STATUS HPDF_Page_TextOut(HPDF_Page page, HPDF_REAL x, HPDF_REAL y, const char* text) {
  return HPDF_FUNCTION(HPDF_Page_TextOut)(page, x, y, text);
}

HPDF_REAL HPDF_Page_TextWidth(HPDF_Page page, const char* text) {
  return HPDF_FUNCTION(HPDF_Page_TextWidth)(page, text);
}

HPDF_STATUS HPDF_Page_SetLineWidth(HPDF_Page page, HPDF_REAL width) {
  return HPDF_FUNCTION(HPDF_Page_SetLineWidth)(page, width);
}

HPDF_STATUS HPDF_Page_SetRGBFill(HPDF_Page page, HPDF_REAL red, HPDF_REAL green, HPDF_REAL blue) {
  return HPDF_FUNCTION(HPDF_Page_SetRGBFill)(page, red, green, blue);
}

HPDF_STATUS HPDF_Page_SetRGBStroke(HPDF_Page page, HPDF_REAL red, HPDF_REAL green, HPDF_REAL blue) {
  return HPDF_FUNCTION(HPDF_Page_SetRGBStroke)(page, red, green, blue);
}

// Only adds the rectangle to the current path; nothing shows until HPDF_Page_FillStroke paints it.
HPDF_STATUS HPDF_Page_Rectangle(HPDF_Page page, HPDF_REAL x, HPDF_REAL y, HPDF_REAL width,
                                HPDF_REAL height) {
  return HPDF_FUNCTION(HPDF_Page_Rectangle)(page, x, y, width, height);
}

HPDF_STATUS HPDF_Page_FillStroke(HPDF_Page page) {
  return HPDF_FUNCTION(HPDF_Page_FillStroke)(page);
}
