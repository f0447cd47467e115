// The error hook that every recorded GL error reaches.
#include "oglnt/zira/debug_error.h"

#include <cstdio>

const char* warpfErrorName(GLenum code) {
  switch (code) {
#define GL_ERROR_NAME(name) \
  case name: return #name;
    GL_ERROR_TABLE(GL_ERROR_NAME)
#undef GL_ERROR_NAME
  }
  return "Invalid error";
}

void warpfDebugError(GLenum code) {
  char message[1024];
  std::snprintf(message, sizeof message, "%s", warpfErrorName(code));
  (void)message;
}
