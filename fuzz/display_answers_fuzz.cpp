// A broken display driver answering the OpenGL driver: each input names the
// answers to spoil (which sub-function, which call of it, and how: refused,
// failed, success with the reply untouched, or a reply with bytes rewritten),
// then a context lives its whole life on the window, on the application
// thread or on a thread of its own that attaches and detaches. Afterwards no
// context, heap block or display-driver context may be left, and a life with
// honest answers must run whole.
#include "fuzz_machine.h"
#include "oglnt/gl_entry_points.h"

namespace {

// The sub-functions a context's life and a thread's attach send.
constexpr ULONG kAnswered[] = {
    OGLESC_BIND_CONTEXT,         OGLESC_DELETE_CONTEXT,  OGLESC_RELEASE_CONTEXT, OGLESC_CREATE_CONTEXT,
    OGLESC_DESCRIBE_LAYER_PLANE, OGLESC_GET_DMA_BUFFERS, OGLESC_SUBMIT_DMA,      OGLESC_THREAD_END,
    OGLESC_GET_WINDOW_INFO,      OGLESC_SUBMIT_DMA_ALT,  OGLESC_READ_RECT,       OGLESC_SWAP_LAYER_BUFFERS,
};
constexpr size_t kAnsweredCount = sizeof kAnswered / sizeof kAnswered[0];
constexpr int kSpoiledAnswersMax = 4;

enum class Spoil : uint8_t { Refused, Failed, SuccessWithoutReply, Rewritten, Count };

struct Machine : zfuzz::FuzzMachine {
  Machine() {
    // The heap as a finished life leaves it.
    contextLife();
    heapBlocks = k32().liveBlocks();
  }
  size_t heapBlocks = 0;
};

void disarm(sim::DisplayDriver& d) {
  for (ULONG sub : kAnswered) {
    d.failSubFunction(sub, 0);
    d.editAnswer(sub, 0, nullptr);
  }
  d.failEscape(QUERY_REGISTRY_ULONG, 0);
}

void spoil(sim::DisplayDriver& d, zfuzz::Input& in) {
  const ULONG sub = kAnswered[in.byte() % kAnsweredCount];
  const int nth = 1 + in.byte() % 4;
  switch (static_cast<Spoil>(in.byte() % static_cast<uint8_t>(Spoil::Count))) {
    case Spoil::Refused: d.failSubFunction(sub, nth, 0); break;
    case Spoil::Failed: d.failSubFunction(sub, nth, -1); break;
    case Spoil::SuccessWithoutReply: d.failSubFunction(sub, nth, 1); break;
    case Spoil::Rewritten: {
      const uint16_t offset = in.u16();
      const std::vector<uint8_t> bytes = in.bytes(in.byte() % 32);
      const int result = static_cast<int8_t>(in.byte());
      d.editAnswer(sub, nth, [sub, offset, bytes, result](int, uint8_t* reply, int replyBytes) {
        // Where a thread's buffers and a context's shared record lie in the
        // process (and how long the buffers are) is taken on trust: the
        // mappings are the display driver's, and the OpenGL driver cannot
        // look behind them. A null record is checked.
        DmaBufferDescriptor kept{};
        const bool pair = sub == OGLESC_GET_DMA_BUFFERS && replyBytes == static_cast<int>(sizeof kept);
        if (pair) std::memcpy(&kept, reply, sizeof kept);
        CreateContextReply created{};
        const bool creation = sub == OGLESC_CREATE_CONTEXT && replyBytes == static_cast<int>(sizeof created);
        if (creation) std::memcpy(&created, reply, sizeof created);
        for (size_t k = 0; k < bytes.size(); ++k)
          if (reply != nullptr && offset + k < static_cast<size_t>(replyBytes)) reply[offset + k] = bytes[k];
        if (pair) {
          DmaBufferDescriptor d;
          std::memcpy(&d, reply, sizeof d);
          d.bufferAClient = kept.bufferAClient;
          d.bufferBClient = kept.bufferBClient;
          d.size = kept.size;
          std::memcpy(reply, &d, sizeof d);
        }
        if (creation) {
          CreateContextReply r;
          std::memcpy(&r, reply, sizeof r);
          if (r.sharedState != nullptr) r.sharedState = created.sharedState;
          std::memcpy(reply, &r, sizeof r);
        }
        return result;
      });
      break;
    }
    case Spoil::Count: break;
  }
}

void lifeWithDrawing(Machine& m) {
  const ULONG_PTR h = DrvCreateLayerContext(m.dc, 0);
  if (h == 0) return;
  if (DrvSetContext(m.dc, h, nullptr) != nullptr) {
    glcltClear(GL_COLOR_BUFFER_BIT);
    glcltFlush();
    DrvReleaseContext(h);
  }
  DrvDeleteContext(h);
}

DWORD WINAPI lifeOnItsOwnThread(LPVOID parameter) {
  lifeWithDrawing(*static_cast<Machine*>(parameter));
  return 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Machine& m = zfuzz::machine<Machine>();
  m.forgetLogs();
  zfuzz::Input in(data, size);
  const bool ownThread = (in.byte() & 1) != 0;
  for (int k = 0; k < kSpoiledAnswersMax && !in.empty(); ++k) spoil(m.display(), in);
  if (ownThread) {
    HANDLE thread = CreateThread(nullptr, 0, lifeOnItsOwnThread, &m, 0, nullptr);
    zfuzz::check(thread != nullptr, "a thread starts");
    WaitForSingleObject(thread, INFINITE);
    CloseHandle(thread);
  } else {
    lifeWithDrawing(m);
  }
  disarm(m.display());
  m.deleteWhatTheDisplayDriverKept();
  m.display().clearLog();
  m.checkNoContextLeft(m.heapBlocks);
  zfuzz::check(m.contextLife(), "a life with honest answers runs whole");
  m.checkNoContextLeft(m.heapBlocks);
  return 0;
}
