// user32 as the OpenGL driver calls it; the tab's dialog calls join later.
#pragma once
#include "win32/win32_types.h"

HDC WINAPI GetDC(HWND hWnd);
int WINAPI ReleaseDC(HWND hWnd, HDC hDC);
HWND WINAPI WindowFromDC(HDC hDC);
BOOL WINAPI GetClientRect(HWND hWnd, LPRECT lpRect);
