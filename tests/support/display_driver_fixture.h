// A simulated machine with the window system and the display driver, and the
// helpers the display tests share: windows with a pixel format, escapes with
// their records, a context, a thread's DMA buffers.
#pragma once
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "displaydrv/display_driver.h"
#include "gdi32/gdi32.h"
#include "machine/machine.h"
#include "oglnt/escape_records.h"
#include "user32/user32.h"
#include "user32/window_system.h"

namespace zt {

template <class In>
In withHeader(ULONG sub) {
  In r{};
  r.header.subFunction = sub;
  r.header.flags = findSubFunction(sub)->flags;
  return r;
}

class DisplayFixture : public ::testing::Test {
 protected:
  explicit DisplayFixture(sim::MachineConfig config = sim::Machine::Defaults()) : m(std::move(config)) {}

  sim::Machine m;
  sim::WindowSystem& windows = m.part<sim::WindowSystem>();
  sim::DisplayDriver& driver = m.part<sim::DisplayDriver>();

  // A window with a pixel format and a DC of it.
  HWND makeWindow(LONG x, LONG y, LONG w, LONG h, int format = 1) {
    HWND hwnd = windows.createWindow(x, y, w, h);
    HDC dc = GetDC(hwnd);
    EXPECT_TRUE(SetPixelFormat(dc, format, nullptr));
    ReleaseDC(hwnd, dc);
    return hwnd;
  }

  template <class In, class Out>
  int send(HDC dc, const In& in, Out* out) {
    return ExtEscape(dc, OPENGL_CMD, sizeof(In), reinterpret_cast<LPCSTR>(&in), sizeof(Out),
                     reinterpret_cast<LPSTR>(out));
  }
  template <class In>
  int send(HDC dc, const In& in) {
    return ExtEscape(dc, OPENGL_CMD, sizeof(In), reinterpret_cast<LPCSTR>(&in), 0, nullptr);
  }

  struct Context {
    CreateContextReply reply;
    ULONG id;  // from the binding
  };
  // Creates a context on the window's DC and binds it.
  Context makeContext(HDC dc, LONG layer = 0) {
    Context c{};
    auto in = withHeader<CreateContextEscape>(OGLESC_CREATE_CONTEXT);
    in.deviceContext = dc;
    in.pixelFormat = GetPixelFormat(dc);
    in.layerPlane = layer;
    EXPECT_EQ(send(dc, in, &c.reply), 1);
    auto bind = withHeader<BindContextEscape>(OGLESC_BIND_CONTEXT);
    bind.deviceContext = dc;
    bind.sharedState = c.reply.sharedState;
    BindContextReply br{};
    EXPECT_EQ(send(dc, bind, &br), 1);
    c.id = br.driverContextId;
    return c;
  }

  DmaBufferDescriptor getBuffers(HDC dc) {
    auto in = withHeader<DmaBuffersEscape>(OGLESC_GET_DMA_BUFFERS);
    DmaBufferDescriptor d{};
    EXPECT_EQ(send(dc, in, &d), 1);
    return d;
  }

  // Writes the words at buffer A's start and submits them.
  int submitWords(HDC dc, const DmaBufferDescriptor& d, const Context& c, const std::vector<uint32_t>& words,
                  ULONG lengthAdjust = 0) {
    std::memcpy(reinterpret_cast<void*>(d.bufferAClient), words.data(), words.size() * 4);
    auto r = withHeader<DmaSubmitRecord>(OGLESC_SUBMIT_DMA);
    r.firstAddressClient = d.bufferAClient;
    r.firstHeaderDriver = d.bufferADriver + 4;
    r.byteLength = static_cast<ULONG>(words.size() * 4) + lengthAdjust;
    r.sharedState = c.reply.sharedState;
    r.submissionWord = d.submissionWord;
    return send(dc, r);
  }

  size_t errors(sim::DisplayError e) const { return driver.log().errorCount(e); }
};

// Builds a DMA packet stream.
struct Stream {
  std::vector<uint32_t> words;
  Stream& packet(uint32_t address, uint32_t kind, std::vector<uint32_t> data) {
    words.push_back(address);
    words.push_back((kind << 24) | static_cast<uint32_t>(data.size()));
    words.insert(words.end(), data.begin(), data.end());
    return *this;
  }
};

// The marks of a segment record's count word, as the display driver reads them.
constexpr uint32_t SEGMENT_PRESENT = 0x80000000u;   // every segment
constexpr uint32_t SEGMENT_LAST = 0x40000000u;      // the last segment of a submission
constexpr uint32_t SEGMENT_FINISHED = 0x20000000u;  // a segment whose entry is done

// One segment record for the packets of `s` copied to the board address
// `driverAddress` (that of its first address word): the marks with the count
// from the first header to the address slot after the last packet, the board
// address of the first header, and the address word before it.
inline void WriteSegmentRecord(uint32_t* rec, uint32_t marks, const Stream& s, ULONG_PTR driverAddress) {
  rec[0] = marks | static_cast<uint32_t>(s.words.size() - 1);
  rec[1] = static_cast<uint32_t>(driverAddress + 4);
  rec[2] = s.words[0];
}

}  // namespace zt
