// The callbacks the system OpenGL library hands the driver: DrvSetCallbackProcs
// receives the first three, DrvSetContext the last.
#pragma once
#include "opengl32/icd_interface.h"

namespace opengl32 {
void APIENTRY CallbackSetCurrentValue(void* value);
void* APIENTRY CallbackGetCurrentValue();
DHGLRC APIENTRY CallbackGetDhglrc(HGLRC context);
void APIENTRY CallbackSetProcTable(const GLCLTPROCTABLE* table);
}  // namespace opengl32
