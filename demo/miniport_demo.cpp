// The miniport's boot on the default machine: the heads it finds, the
// monitor's EDID, the values it writes to its device key and the OpenGL
// driver it registers, then the mode list and the mode set the display
// driver asks for, a thread's DMA buffer pair that the display driver takes
// from the miniport's write-combined pool, and the pool after the OpenGL
// driver ran.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "board/board.h"
#include "demo_sections.h"
#include "gdi32/gdi32.h"
#include "kernel32/kernel32.h"
#include "miniport/adapter_extension.h"
#include "miniport/ddc.h"
#include "miniport/monitor_table.h"
#include "miniport/requests.h"
#include "miniport/zelvac.h"
#include "ntoskrnl/kernel_services.h"
#include "oglnt/escape_records.h"
#include "videoport/video_mode_information.h"
#include "videoport/video_port_state.h"

namespace {

// Boots the video miniport inside the simulated video port and then uses it as a display driver
// would, printing the results. The boot section loads the driver and reads the adapter extension
// and the registry. The mode section sends the mode requests, and the DMA section obtains and
// returns a buffer pair through escapes. The last section only reads the pool. All of them share
// the machine's video port and the extension it holds, so the boot must come first; the others
// return early when no adapter has started.
std::string Text(const std::vector<uint8_t>& d) {
  std::string s;
  // The data is text in 16-bit units, of which the low byte is kept. A zero unit ends it, and so
  // does an odd last byte or empty data: 41 00 42 00 00 00 gives "AB".
  for (size_t i = 0; i + 1 < d.size() && (d[i] || d[i + 1]); i += 2) s.push_back(static_cast<char>(d[i]));
  return s;
}

std::string EdidName(const UCHAR* e) {
  for (int i = 0; i < 4; ++i) {
    // An EDID block has four 18-byte descriptors from byte 54 on, so the second starts at 54 + 18
    // = 72. Two zero bytes at the front mark one that is no timing, and the tag 0xFC marks the
    // monitor's name.
    const UCHAR* d = e + 54 + 18 * i;
    if (d[0] == 0 && d[1] == 0 && d[3] == 0xFC) {
      std::string s;
      // The name has at most 13 characters, and a shorter one ends with a line feed.
      for (int k = 5; k < 18 && d[k] != 0x0A; ++k) s.push_back(static_cast<char>(d[k]));
      return s;
    }
  }
  return "(no name)";
}

std::string EdidManufacturer(const UCHAR* e) {
  // Three letters are packed into two bytes, high byte first, at five bits each with 1 standing
  // for A. Bytes 0x04 and 0x43 give 0x0443, which splits into 1, 2 and 3: "ABC".
  const unsigned v = (e[8] << 8) | e[9];
  std::string s;
  for (int shift = 10; shift >= 0; shift -= 5) s.push_back(static_cast<char>('A' - 1 + ((v >> shift) & 0x1F)));
  return s;
}

void MiniportBoot(sim::Machine& m) {
  using namespace zelvac;
  auto& port = m.part<sim::VideoPort>();
  const std::string key = port.deviceKey();
  // Written before the driver is loaded, so that the value is already there when DriverEntry runs.
  m.registry().setDword(key, "EnableDDC", 1);
  m.registry().createKey("\\Registry\\Machine\\Software\\Microsoft\\Windows NT\\CurrentVersion\\OpenGLDrivers");
  const ULONG status = port.loadDriver(DriverEntry);
  // If find-adapter was never called the list is empty and has no last element, so -1 is printed
  // instead.
  std::printf("DriverEntry: %lu, find-adapter: %ld\n", static_cast<unsigned long>(status),
              port.findAdapterCalls().empty() ? -1L : static_cast<long>(port.findAdapterCalls().back().status));
  // The port hands out the extension as untyped memory; the cast holds because the driver loaded
  // above is the one that uses this layout.
  auto* ext = static_cast<AdapterExtension*>(port.extension());
  if (!ext || !port.adapterStarted()) return;
  std::printf("heads found: %lu\n", static_cast<unsigned long>(ext->header.headCount));
  for (ULONG i = 0; i < ext->header.headCount; ++i) {
    const HeadExtension& h = ext->heads[i];
    // The shift by 20 turns bytes into megabytes: 16777216 becomes 16.
    std::printf(
        "  head %lu: device 0x%04lX revision %lu on bus %lu slot %lu, variant %lu, %lu 3D-RAM chips,"
        " %lu MB texture memory, pool %s, command buffer at 0x%08lX\n",
        static_cast<unsigned long>(i), static_cast<unsigned long>(h.deviceId),
        static_cast<unsigned long>(h.boardInfo.revisionId), static_cast<unsigned long>(h.busNumber),
        static_cast<unsigned long>(h.slot), static_cast<unsigned long>(h.boardInfo.boardVariant),
        static_cast<unsigned long>(h.boardInfo.chipCount), static_cast<unsigned long>(h.textureMemorySize >> 20),
        h.wcPool.ready ? "ready" : "none", static_cast<unsigned long>(h.commandBuffer.physicalAddress));
    // The block is read only when it is marked present. Its bytes 18 and 19 are the EDID version
    // and revision, 21 and 22 the width and height of the picture in centimetres.
    if (h.edidPresent[0]) {
      std::printf("  EDID: %s \"%s\", version %u.%u, %u x %u cm; 1280x1024 up to %lu Hz, 1600x1200 up to %lu Hz\n",
                  EdidManufacturer(h.edidBlock[0]).c_str(), EdidName(h.edidBlock[0]).c_str(), h.edidBlock[0][18],
                  h.edidBlock[0][19], h.edidBlock[0][21], h.edidBlock[0][22],
                  static_cast<unsigned long>(EdidMaxRefresh(h, 0, EdidResolution(1280, 1024))),
                  static_cast<unsigned long>(EdidMaxRefresh(h, 0, EdidResolution(1600, 1200))));
    } else {
      std::printf("  EDID: none\n");
    }
    // The index is checked against the table's size before it is used, and it counts only when the
    // OEM id selects the table.
    if (h.OEMId == kMonitorSelectionOemId && h.MonitorIndex < MonitorTable.size())
      std::printf("  monitor: row %lu of the monitor table, \"%s\", filters the mode list\n",
                  static_cast<unsigned long>(h.MonitorIndex), MonitorTable[h.MonitorIndex].name);
    else
      std::printf("  monitor: the mode list follows its EDID (OEMId %lu: no monitor-table filter)\n",
                  static_cast<unsigned long>(h.OEMId));
    std::printf("  attribute flags 0x%08lX\n", static_cast<unsigned long>(h.attributeFlags));
  }
  std::printf("values written to the device key:\n");
  for (const std::string& name : m.registry().valueNames(key)) {
    if (name == "EnableDDC") continue;  // ours, not the miniport's
    auto v = m.registry().value(key, name);
    if (!v) continue;
    // Searching backwards from position 0 can match only at the start, so this is a test for a
    // prefix and also accepts names with something after it.
    if (name.rfind("HardwareInformation.ChipType", 0) == 0 || name.rfind("HardwareInformation.DacType", 0) == 0 ||
        name.rfind("HardwareInformation.AdapterString", 0) == 0) {
      std::printf("  %-36s \"%s\"\n", name.c_str(), Text(v->data).c_str());
    } else {
      uint32_t n = 0;
      // At most four bytes are copied into the zeroed number, so a shorter value does not read
      // past its data.
      std::memcpy(&n, v->data.data(), v->data.size() < 4 ? v->data.size() : 4);
      std::printf("  %-36s %lu\n", name.c_str(), static_cast<unsigned long>(n));
    }
  }
  STATUS_BLOCK sb = port.request(IOCTL_BOARD_REGISTER_OPENGL_DRIVER, nullptr, 0, nullptr, 0);
  // The value is read back from the registry, so the line shows what was really stored next to the
  // status the request returned.
  auto drv = m.registry().value("\\Registry\\Machine\\Software\\Microsoft\\Windows NT\\CurrentVersion\\OpenGLDrivers",
                                "zelvac");
  std::printf("OpenGL driver registration: status %ld, OpenGLDrivers\\zelvac = \"%s\"\n", static_cast<long>(sb.Status),
              drv ? Text(drv->data).c_str() : "(none)");
}

// The display driver's start: the mode list of head 0, the set of the mode
// the desktop runs in (its size, depth and refresh; the first mode when the
// head has no such mode) and the current mode.
void MiniportModes(sim::Machine& m) {
  using namespace zelvac;
  auto& port = m.part<sim::VideoPort>();
  if (!port.adapterStarted()) return;
  // The first element takes the number of modes, the second the size of one entry. They start at
  // zero, so a request that writes nothing leads to an empty list.
  ULONG counts[2] = {};
  STATUS_BLOCK sb = port.request(IOCTL_VIDEO_QUERY_NUM_AVAIL_MODES, nullptr, 0, counts, sizeof(counts));
  std::printf("mode list: status %ld, %lu modes of %lu bytes\n", static_cast<long>(sb.Status),
              static_cast<unsigned long>(counts[0]), static_cast<unsigned long>(counts[1]));
  std::vector<VIDEO_MODE_INFORMATION> modes(counts[0]);
  sb = port.request(IOCTL_VIDEO_QUERY_AVAIL_MODES, nullptr, 0, modes.data(),
                    static_cast<ULONG>(modes.size() * sizeof(VIDEO_MODE_INFORMATION)));
  if (sb.Status != NO_ERROR) return;
  // The first mode is the fallback, and null stands for an empty list. The pointer refers into the
  // vector, which must not change size while it is used.
  const VIDEO_MODE_INFORMATION* chosen = modes.empty() ? nullptr : &modes[0];
  const sim::MachineConfig& desktop = m.config();
  for (const auto& r : modes) {
    std::printf("  mode %3lu: %4lu x %4lu, %2lu bits, %3lu Hz, stride %5lu, attributes 0x%08lX\n",
                static_cast<unsigned long>(r.ModeIndex), static_cast<unsigned long>(r.VisScreenWidth),
                static_cast<unsigned long>(r.VisScreenHeight), static_cast<unsigned long>(r.BitsPerPlane),
                static_cast<unsigned long>(r.Frequency), static_cast<unsigned long>(r.ScreenStride),
                static_cast<unsigned long>(r.DriverSpecificAttributeFlags));
    // Size, depth and refresh must all agree with the desktop. If several modes match, the last
    // one wins, because the loop does not stop at a match.
    if (static_cast<int32_t>(r.VisScreenWidth) == desktop.screen.width &&
        static_cast<int32_t>(r.VisScreenHeight) == desktop.screen.height &&
        static_cast<int32_t>(r.BitsPerPlane) == desktop.screen.colorBits &&
        r.Frequency == desktop.displaySettings.frequency)
      chosen = &r;
  }
  if (!chosen) return;
  // The request takes the mode's own index, which need not be its position in the list, through a
  // pointer to this local copy.
  ULONG index = chosen->ModeIndex;
  sb = port.request(IOCTL_VIDEO_SET_CURRENT_MODE, &index, sizeof(index), nullptr, 0);
  std::printf("mode set: mode %lu, status %ld\n", static_cast<unsigned long>(index), static_cast<long>(sb.Status));
  VIDEO_MODE_INFORMATION current{};
  // Asking for the mode again shows what the miniport holds as current, independent of the
  // structure chosen above.
  sb = port.request(IOCTL_VIDEO_QUERY_CURRENT_MODE, nullptr, 0, &current, sizeof(current));
  if (sb.Status == NO_ERROR)
    std::printf("current mode: %lu x %lu, %lu bits at %lu Hz\n", static_cast<unsigned long>(current.VisScreenWidth),
                static_cast<unsigned long>(current.VisScreenHeight), static_cast<unsigned long>(current.BitsPerPlane),
                static_cast<unsigned long>(current.Frequency));
}

// The pool chunk of head 0 at a board address, or -1.
int ChunkIndex(zelvac::AdapterExtension* ext, ULONG_PTR boardAddress) {
  const zelvac::WcPool& pool = ext->heads[0].wcPool;
  // Only a chunk in use can match, so an address that was given back yields -1. The comparison
  // uses the low 32 bits of both addresses.
  for (int i = 0; i < static_cast<int>(zelvac::WC_POOL_CHUNK_COUNT); ++i)
    if (pool.chunks[i].inUse && pool.chunks[i].physicalAddress.u.LowPart == static_cast<ULONG>(boardAddress)) return i;
  return -1;
}

// The two counts are made by walking the tables, so they can be compared with the counters the
// pool keeps itself. The chunks are those of head 0, while the records of handed-out buffers
// belong to the whole adapter.
void PrintPool(zelvac::AdapterExtension* ext) {
  const zelvac::HeadExtension& h = ext->heads[0];
  unsigned inUse = 0, handed = 0;
  for (const auto& c : h.wcPool.chunks) inUse += c.inUse ? 1 : 0;
  for (const auto& r : ext->callers.handedOut) handed += r.kind == zelvac::HANDED_BUFFER ? 1 : 0;
  std::printf(
      "  pool of head 0: %lu KB at 0x%08lX, chunks handed out %lu, returned %lu, in use %u;"
      " buffers mapped into processes %u\n",
      static_cast<unsigned long>(h.wcPool.size >> 10), static_cast<unsigned long>(h.wcPool.physicalAddress.u.LowPart),
      static_cast<unsigned long>(h.wcPool.chunksHandedOut), static_cast<unsigned long>(h.wcPool.chunksReturned), inUse,
      handed);
}

// The display driver's answer to a thread's OGLESC_GET_DMA_BUFFERS: two
// chunks of the miniport's pool, mapped into the calling process, the board's
// address of each being the display-driver address; OGLESC_THREAD_END gives
// them back.
void MiniportDmaPair(sim::Machine& m) {
  auto& port = m.part<sim::VideoPort>();
  auto* ext = static_cast<zelvac::AdapterExtension*>(port.extension());
  if (!ext || !port.adapterStarted()) return;
  HDC dc = CreateDCA("display", nullptr, nullptr, nullptr);
  if (!dc) return;
  DmaBuffersEscape in{};
  in.header.subFunction = OGLESC_GET_DMA_BUFFERS;
  // The flags are taken from the table of sub-functions, which must have a row for this one, since
  // the result is used directly.
  in.header.flags = findSubFunction(OGLESC_GET_DMA_BUFFERS)->flags;
  in.process = GetCurrentProcess();
  // Starts zeroed, so the line below prints zeros if the escape fails without filling it.
  DmaBufferDescriptor d{};
  // ExtEscape returns a positive number on success, zero when the escape is not supported and a
  // negative one on an error; the loop below runs only for a positive result.
  const int got =
      ExtEscape(dc, OPENGL_CMD, sizeof(in), reinterpret_cast<LPCSTR>(&in), sizeof(d), reinterpret_cast<LPSTR>(&d));
  std::printf("OGLESC_GET_DMA_BUFFERS: result %d, %lu bytes per buffer, submission word %lu\n", got,
              static_cast<unsigned long>(d.size), static_cast<unsigned long>(d.submissionWord));
  const sim::SimProcess* me = m.part<sim::Kernel>().currentProcess();
  // Each buffer has two addresses: the process uses the client one, which is looked up in the
  // miniport's records, and the board uses the other, which is looked up in the pool.
  const ULONG_PTR clients[2] = {d.bufferAClient, d.bufferBClient};
  const ULONG_PTR boards[2] = {d.bufferADriver, d.bufferBDriver};
  for (int k = 0; k < 2 && got > 0; ++k) {
    bool recorded = false;
    // A record counts only if kind, process and address all agree, so a buffer mapped for another
    // process is not mistaken for this one.
    for (const auto& r : ext->callers.handedOut)
      recorded = recorded || (r.kind == zelvac::HANDED_BUFFER && r.process == me &&
                              reinterpret_cast<ULONG_PTR>(r.address) == clients[k]);
    std::printf("  buffer %c: pool chunk %d at board address 0x%08lX, mapped into process %lu (%s)%s\n", 'A' + k,
                ChunkIndex(ext, boards[k]), static_cast<unsigned long>(boards[k]), static_cast<unsigned long>(me->id),
                me->imageFileName, recorded ? ", recorded by the miniport for it" : ", NOT recorded by the miniport");
  }
  // Printed while the pair is still held; the same print after the thread's end shows the
  // difference its return makes.
  PrintPool(ext);
  ThreadEndEscape end{};
  end.header.subFunction = OGLESC_THREAD_END;
  end.header.flags = findSubFunction(OGLESC_THREAD_END)->flags;
  // The handle from the first answer names the pair to give back, so the descriptor has to be kept
  // until here.
  end.releaseHandle = d.releaseHandle;
  const int ended = ExtEscape(dc, OPENGL_CMD, sizeof(end), reinterpret_cast<LPCSTR>(&end), 0, nullptr);
  std::printf("OGLESC_THREAD_END: result %d\n", ended);
  PrintPool(ext);
  // Both escapes travel through this DC, so it is deleted last.
  DeleteDC(dc);
}

// After the OpenGL driver's threads came and went: every chunk is back.
void MiniportPoolAfterOpenGL(sim::Machine& m) {
  auto& port = m.part<sim::VideoPort>();
  auto* ext = static_cast<zelvac::AdapterExtension*>(port.extension());
  if (!ext || !port.adapterStarted()) return;
  PrintPool(ext);
}

// The keys 60 to 62 fix the order: the mode and DMA sections need the adapter that this one
// starts.
demo::RegisterSection miniportSection(60, "Video miniport: boot", MiniportBoot);
demo::RegisterSection modesSection(61, "Video miniport: mode list and mode set", MiniportModes);
demo::RegisterSection dmaSection(62, "Video miniport: a thread's DMA buffer pair from the pool", MiniportDmaPair);
// Key 101 comes directly after the driver section's 100, so the pool is read once that section has
// unloaded the OpenGL driver.
demo::RegisterSection poolSection(101, "Video miniport: the pool after the OpenGL driver's threads",
                                  MiniportPoolAfterOpenGL);

}  // namespace
