// The OpenGL slot of each thread's environment block.
#include "kernel32/teb.h"

namespace teb {
constinit thread_local void* glContextSlot [[gnu::tls_model("initial-exec")]] = nullptr;
}
