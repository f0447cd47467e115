// The error hook that every recorded GL error reaches.
#pragma once
#include "oglnt/gl_error.h"

// The name of a GL error code; "Invalid error" for any other value.
const char* warpfErrorName(GLenum code);

// Formats the error's name and does nothing else with it.
void warpfDebugError(GLenum code);
