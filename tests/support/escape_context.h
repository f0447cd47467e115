// A context made straight through the display driver's escapes, bound to a
// window, with its frame-buffer object on a private copy of the shared record:
// what the DMA code needs of a context, without the OpenGL driver's front end.
// A test fixture derives from it next to its machine and calls create() in
// SetUp (the machine exists by then) and destroy() in TearDown.
#pragma once
#include <gtest/gtest.h>

#include "gdi32/gdi32.h"
#include "oglnt/escape_records.h"
#include "oglnt/kel/frame_buffer_object.h"
#include "oglnt/zira/dma_ping_pong.h"
#include "user32/user32.h"
#include "user32/window_system.h"

namespace zt {

struct EscapeContext {
  HWND hwnd = nullptr;
  HDC dc = nullptr;
  CreateContextReply reply{};
  SharedStateRecord priv{};
  ULONG registerBase = 0;
  FrameBufferClass* cls = nullptr;
  FrameBufferObject* fb = nullptr;

  template <class In, class Out>
  int send(const In& in, Out* out) {
    return ExtEscape(dc, OPENGL_CMD, sizeof(In), reinterpret_cast<LPCSTR>(&in), sizeof(Out),
                     reinterpret_cast<LPSTR>(out));
  }
  template <class In>
  static In withHeader(ULONG sub) {
    In r{};
    r.header.subFunction = sub;
    r.header.flags = findSubFunction(sub)->flags;
    return r;
  }

  // A 64 x 48 window at (10, 20) in pixel format 1; the context created and
  // bound on it and its frame-buffer object built from the creation reply.
  void create(sim::WindowSystem& windows) {
    hwnd = windows.createWindow(10, 20, 64, 48);
    dc = GetDC(hwnd);
    ASSERT_TRUE(SetPixelFormat(dc, 1, nullptr));
    auto cc = withHeader<CreateContextEscape>(OGLESC_CREATE_CONTEXT);
    cc.deviceContext = dc;
    cc.pixelFormat = 1;
    ASSERT_EQ(send(cc, &reply), 1);
    auto bind = withHeader<BindContextEscape>(OGLESC_BIND_CONTEXT);
    bind.deviceContext = dc;
    bind.sharedState = reply.sharedState;
    BindContextReply br{};
    ASSERT_EQ(send(bind, &br), 1);
    priv = *reply.sharedState;
    registerBase = reply.registerBase;
    cls = KelBoot3DFrameBuffer();
    fb = KelCreateContextFrameBuffer(cls, reply, registerBase, &priv, 0);
    ASSERT_NE(fb, nullptr);
  }
  // One DMA buffer pair from the display driver.
  void getDmaBuffers(DmaBufferDescriptor& d) {
    auto gb = withHeader<DmaBuffersEscape>(OGLESC_GET_DMA_BUFFERS);
    ASSERT_EQ(send(gb, &d), 1);
  }
  void destroy() {
    _DestroyFBogl(fb);
    KelFreeFrameBufferClass(cls);
    ReleaseDC(hwnd, dc);
  }
};

// Board offset of vertex window 0's depth register: a depth-only vertex packet
// there is a shape the board takes.
constexpr ULONG VERTEX_WINDOW_DEPTH = 0x200 + 14 * 4;

// One depth-only vertex packet at the window's write position.
inline void WriteDepthPacket(DmaWindow& w, ULONG registerBase, ULONG z) {
  w.W[-1] = registerBase + VERTEX_WINDOW_DEPTH;
  w.W[0] = dmaPacketHeader(DMA_PACKET_VERTEX, 1);
  w.W[1] = z;
  w.L = w.W + 1;
  w.W = w.L + 2;
}

}  // namespace zt
