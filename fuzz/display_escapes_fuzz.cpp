// Every display-driver escape as an application can send it with ExtEscape:
// the OpenGL command escape with any sub-function (each record filled from the
// input, its sizes as the table gives them or as the input says), the
// registry and information escapes, and escapes the driver does not know; on
// the window's, the screen's or the display's device context. An application
// may name its own context in a record: the harness then fills in the
// context's shared record and id, and points a record's pixel words at a block
// as large as the rectangle it names, as an application's own memory would be.
// Contexts an input made through the escapes are deleted at its end; then the
// application's own context must still work and nothing else may be left.
#include <type_traits>

#include "fuzz_machine.h"
#include "oglnt/gl_context.h"

namespace {

constexpr int kEscapesMax = 6;
constexpr int kBufferMax = 4096;
constexpr int64_t kPixelBytesMax = 1 << 20;

struct Machine : zfuzz::FuzzMachine {
  Machine() {
    screenDc = GetDC(nullptr);
    displayDc = CreateDCA("display", nullptr, nullptr, nullptr);
    own = DrvCreateLayerContext(dc, 0);
    zfuzz::check(own != 0 && DrvSetContext(dc, own, nullptr) != nullptr, "the application's context is made");
    baseContexts = display().contexts().size();
  }
  GLContext* context() { return reinterpret_cast<GLContext*>(own); }
  HDC screenDc = nullptr, displayDc = nullptr;
  ULONG_PTR own = 0;
  size_t baseContexts = 0;
  std::vector<uint8_t> pixels;  // the application's pixel block of the last record
};

// Fills the fields an application knows of its own context and memory.
template <class R>
void ownFields(Machine& m, R& r) {
  if constexpr (requires { r.sharedState; }) r.sharedState = m.context()->driverSharedState;
  if constexpr (requires { r.driverContextId; }) r.driverContextId = m.context()->driverContextId;
  if constexpr (requires { r.deviceContext; }) r.deviceContext = m.dc;
  if constexpr (
      requires { r.pixels; } || requires { r.words; }) {
    int64_t rowBytes = int64_t{r.width} * 4;
    if constexpr (requires { r.pitch; }) rowBytes = std::max<int64_t>(rowBytes, r.pitch);
    // An application names no more rows than its block holds (a record that
    // names more is the application's own fault, not the display driver's).
    if (r.width > 0 && r.height > 0) {
      const int64_t rowsHeld = rowBytes > 0 ? kPixelBytesMax / rowBytes : 0;
      if (r.height > rowsHeld) r.height = static_cast<LONG>(rowsHeld);
    }
    const int64_t bytes = r.width > 0 && r.height > 0 ? rowBytes * r.height : 0;
    m.pixels.assign(static_cast<size_t>(std::max<int64_t>(bytes, 4)), 0x5A);
    if constexpr (requires { r.pixels; }) r.pixels = reinterpret_cast<decltype(r.pixels)>(m.pixels.data());
    if constexpr (requires { r.words; }) r.words = reinterpret_cast<decltype(r.words)>(m.pixels.data());
  }
}

// One OpenGL command escape: the record of the sub-function from the input.
template <class R>
int sendRecord(Machine& m, HDC dc, const SubFunctionInfo& row, zfuzz::Input& in, bool own, bool sizesFromInput) {
  R r{};
  const std::vector<uint8_t> bytes = in.bytes(sizeof r);
  if (!bytes.empty()) std::memcpy(&r, bytes.data(), bytes.size());
  r.header.subFunction = row.number;
  r.header.flags = row.flags;
  if (own) ownFields(m, r);
  int inBytes = static_cast<int>(sizeof r);
  int outBytes = row.outBytes == OGLESC_SIZE_VARIABLE ? in.u16() % kBufferMax : row.outBytes;
  std::vector<uint8_t> block(sizeof r);
  std::memcpy(block.data(), &r, sizeof r);
  if (sizesFromInput) {
    inBytes = std::min<int>(in.u16() % kBufferMax, static_cast<int>(block.size()));
    outBytes = in.u16() % kBufferMax;
  }
  block.resize(static_cast<size_t>(inBytes));  // exactly as long as said
  std::vector<uint8_t> out(static_cast<size_t>(outBytes));
  return ExtEscape(dc, OPENGL_CMD, inBytes, reinterpret_cast<LPCSTR>(block.empty() ? nullptr : block.data()), outBytes,
                   reinterpret_cast<LPSTR>(out.empty() ? nullptr : out.data()));
}

using Sender = int (*)(Machine&, HDC, const SubFunctionInfo&, zfuzz::Input&, bool, bool);
constexpr Sender kSenders[] = {
#define OGL_SUBFUNCTION_SENDER(number, name, flags, dc, in, out, success, inRecord, outRecord) &sendRecord<inRecord>,
    OGL_SUBFUNCTION_TABLE(OGL_SUBFUNCTION_SENDER)
#undef OGL_SUBFUNCTION_SENDER
};
constexpr size_t kSubFunctionCount = sizeof kSenders / sizeof kSenders[0];

// Any escape with raw bytes and sizes.
int sendRaw(HDC dc, int escape, zfuzz::Input& in) {
  std::vector<uint8_t> block(in.u16() % kBufferMax);
  const std::vector<uint8_t> bytes = in.bytes(block.size());
  std::copy(bytes.begin(), bytes.end(), block.begin());
  std::vector<uint8_t> out(in.u16() % kBufferMax);
  return ExtEscape(dc, escape, static_cast<int>(block.size()),
                   reinterpret_cast<LPCSTR>(block.empty() ? nullptr : block.data()), static_cast<int>(out.size()),
                   reinterpret_cast<LPSTR>(out.empty() ? nullptr : out.data()));
}

// Deletes the display driver's contexts an input made, leaving the application's own.
void deleteOthers(Machine& m) {
  for (const sim::DriverContextView& v : m.display().contexts()) {
    if (reinterpret_cast<SharedStateRecord*>(v.sharedState) == m.context()->driverSharedState) continue;
    DeleteContextEscape del{};
    del.layerPlane = v.layer;
    del.driverContextId = v.id;
    del.sharedState = reinterpret_cast<SharedStateRecord*>(v.sharedState);
    del.driverWord = v.driverWord;
    oglSendSubFunction(OGLESC_DELETE_CONTEXT, nullptr, del);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Machine& m = zfuzz::machine<Machine>();
  m.forgetLogs();
  zfuzz::Input in(data, size);
  for (int k = 0; k < kEscapesMax && !in.empty(); ++k) {
    const uint8_t how = in.byte();
    const HDC dcs[] = {m.dc, m.screenDc, m.displayDc};
    const HDC dc = dcs[(how >> 4) % 3];
    switch (how & 3) {
      case 0: {  // an OpenGL command escape of the table
        const size_t pick = in.byte() % kSubFunctionCount;
        kSenders[pick](m, dc, kSubFunctions[pick], in, (how & 4) != 0, (how & 8) != 0);
        break;
      }
      case 1: sendRaw(dc, OPENGL_CMD, in); break;
      case 2: sendRaw(dc, (how & 4) ? QUERY_REGISTRY_ULONG : OPENGL_GETINFO, in); break;
      default: sendRaw(dc, static_cast<int>(in.u32()), in); break;
    }
  }
  deleteOthers(m);
  zfuzz::check(m.display().contexts().size() == m.baseContexts, "only the application's context is left");
  zfuzz::check(m.kernel().bugChecks().empty(), "the kernel did not stop");
  // The application's own context still binds.
  zfuzz::check(DrvSetContext(m.dc, m.own, nullptr) != nullptr, "the application's context binds again");
  return 0;
}
