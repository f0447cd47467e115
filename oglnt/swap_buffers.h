// The exported swap: the display driver swaps the buffers of the chosen
// planes of the device context's window.
#pragma once
#include "win32/win32_types.h"

extern "C" BOOL APIENTRY DrvSwapLayerBuffers(HDC dc, UINT planeMask);
