// The board pixel writes of the pixel paths: a rectangle of board colour
// words written by the display driver, and single pixels drawn as points
// through the pipeline's output. The colour-buffer records' store and span
// procedures (_cw_StoreRGBTS, _cw_Store8, _cw_readSpan) are declared with the
// records (buffer_records.h).
#pragma once
#include "oglnt/escape_records.h"
#include "win32/win32_types.h"

struct GLContext;

// Writes width x height BoardColorWords, the first row the rectangle's
// bottom row, with its bottom-left pixel at (x, y) in device pixels (y counted
// from the top). A negative height sends the pitched form with the negated
// height. The pending DMA buffer goes first; the board's constant source is
// off for the write and on again after it.
void _cw_StoreRGBNoZ(GLContext* gc, LONG x, LONG y, LONG width, LONG height, const BoardColorWord* pixels);
// Writes width x height stencil words (the value in bits 28-31), bottom row
// first, with the bottom-left pixel at (x, y). The pending DMA buffer goes
// first; a negative height sends nothing. Answers the escape's result, 0 when
// nothing was sent.
int _cw_StoreStencil(GLContext* gc, LONG x, LONG y, LONG width, LONG height, const BoardDepthStencilWord* words);
