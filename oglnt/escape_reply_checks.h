// What the OpenGL driver accepts from the display driver's answers before it
// does arithmetic on them. A display driver that answers success and leaves
// the reply as it was sent, or a broken one that answers sizes no screen has,
// fails the request that asked instead of reaching the board words.
#pragma once
#include <cstdint>

#include "oglnt/escape_records.h"

// The largest drawable coordinate or size taken from an answer, in pixels.
// Every screen the board drives and every window on it is far smaller; at
// this bound the board's coordinate words, which carry sixteenths of a pixel,
// and the width and height worked out from a rectangle's edges still fit in
// 32 bits.
constexpr int32_t DRAWABLE_COORDINATE_LIMIT = 32767;

// The most colour bits of a colour-index buffer: its elements are one byte.
constexpr uint32_t COLOR_INDEX_BITS_MAX = 8;

// A rectangle of a drawable: every edge within the bound and not inverted.
inline bool drawableRectUsable(int32_t left, int32_t top, int32_t right, int32_t bottom) {
  auto inRange = [](int32_t v) { return v >= -DRAWABLE_COORDINATE_LIMIT && v <= DRAWABLE_COORDINATE_LIMIT; };
  return inRange(left) && inRange(top) && inRange(right) && inRange(bottom) && left <= right && top <= bottom;
}

// A drawable's width or height.
inline bool drawableSizeUsable(uint32_t size) { return size <= static_cast<uint32_t>(DRAWABLE_COORDINATE_LIMIT); }
