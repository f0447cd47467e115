// The thread environment block's OpenGL slot: one word per thread that the
// OpenGL driver keeps its ThreadRecord in. Reading it is one thread-local load.
#pragma once

namespace teb {
extern thread_local void* glContextSlot;
}

inline void* TebGetGlSlot() { return teb::glContextSlot; }
inline void TebSetGlSlot(void* record) { teb::glContextSlot = record; }
