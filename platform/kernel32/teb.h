// The thread environment block's OpenGL slot: one word per thread that the
// OpenGL driver keeps its ThreadRecord in. Reading it is one thread-local load:
// the slot lives in the static thread-local block of the stand-in library,
// which every program loads at its start, so that every OpenGL command reads
// it at a fixed offset from the thread pointer, as a real thread environment
// block is read. Its value at a thread's start is constant (null), so no
// reader checks for a first use on its thread.
#pragma once

namespace teb {
extern constinit thread_local void* glContextSlot [[gnu::tls_model("initial-exec")]];
}

inline void* TebGetGlSlot() { return teb::glContextSlot; }
inline void TebSetGlSlot(void* record) { teb::glContextSlot = record; }
