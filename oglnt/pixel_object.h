// A glDrawPixels compiled into a display list: the object owns a tight copy of
// the image; the list that records it frees it through the context's
// pixel-object release procedure.
#pragma once
#include "GL/gl.h"
#include "win32/win32_types.h"

struct CWDrawPixels {
  void* image;  // the tight copy, null when none
  ULONG imageBytes;
  LONG width;
  LONG height;
  GLenum format;
  GLenum type;
  CWDrawPixels* next;  // the next object of the same list
};
#if defined(__i386__)
static_assert(sizeof(CWDrawPixels) == 28);
#endif
