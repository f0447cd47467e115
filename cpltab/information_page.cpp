// The Information page: versions, mode, adapter, memory and chip, with the
// buttons that restore the factory settings and open the Configure sheet.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "comctl32/property_sheet.h"
#include "cpltab/configure_sheet.h"
#include "cpltab/help_tables.h"
#include "cpltab/settings_store.h"
#include "cpltab/tab_module.h"
#include "gdi32/gdi32.h"
#include "kernel32/kernel32_extras.h"
#include "user32/user32.h"
#include "version/version.h"

namespace zelvactab {

namespace {

// Builds the page's text from the OpenGL driver's answer to an escape call, the registry and the
// screen's device context, and rebuilds it each time the page becomes active. The two buttons run
// the Configure sheet or the factory reset, and a nonzero answer from either marks a restart as
// pending in the module state. That mark is acted on only when the surrounding sheet applies.
constexpr const char* kOpenGLDriversKey = "SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\OpenGLDrivers";

// The OpenGL driver's product version as the page shows it; empty when it
// cannot be read.
std::string DriverVersion(const char* file) {
  char directory[260] = {};
  GetSystemDirectoryA(directory, sizeof directory);
  directory[sizeof directory - 1] = 0;
  char path[600];
  std::snprintf(path, sizeof path, "%s\\%s", directory, file);
  char block[2048] = {};
  if (!GetFileVersionInfoA(path, 0, sizeof block, block)) return {};
  void* text = nullptr;
  UINT length = 0;
  // Only this one language and code-page block is tried; a file without it yields an empty
  // version, and the page keeps its "not available" text.
  if (!VerQueryValueA(block, "\\StringFileInfo\\040904B0\\ProductVersion", &text, &length) || !text) return {};
  // Terminated after its reported length, within the block.
  std::string v(static_cast<const char*>(text), strnlen(static_cast<const char*>(text), length));
  // Text without a comma is shown unchanged. Otherwise "2, 5, 7" becomes "v2.5TR-B0007"; a part
  // that does not parse stays 0.
  if (v.find(',') == std::string::npos) return v;
  int major = 0, minor = 0, build = 0;
  std::sscanf(v.c_str(), "%d, %d, %d", &major, &minor, &build);
  char out[64];
  std::snprintf(out, sizeof out, "v%d.%dTR-B%04d", major, minor, build);
  return out;
}

// A raw UTF-16 registry text, as narrow characters, up to its NUL or the end.
std::string Utf16Text(const uint8_t* data, size_t size) {
  std::string s;
  // Steps by whole 16-bit units, low byte first, so an odd last byte is ignored.
  for (size_t i = 0; i + 1 < size; i += 2) {
    unsigned c = data[i] | (data[i + 1] << 8);
    if (!c) break;
    // Units outside ASCII become '?', which makes a surrogate pair two question marks.
    s.push_back(c < 0x80 ? static_cast<char>(c) : '?');
  }
  return s;
}

// The limit is in bytes, so 100 holds at most 50 UTF-16 units. A longer value makes the query fail
// and gives empty text, not a shortened one.
std::string ReadText(HKEY key, const char* name, size_t limit, bool utf16) {
  std::vector<uint8_t> data(limit + 2, 0);
  DWORD type = 0, size = static_cast<DWORD>(limit);
  if (RegQueryValueExA(key, name, nullptr, &type, data.data(), &size) != ERROR_SUCCESS) return {};
  if (size > limit) size = static_cast<DWORD>(limit);
  if (utf16) return Utf16Text(data.data(), size);
  return std::string(reinterpret_cast<const char*>(data.data()),
                     strnlen(reinterpret_cast<const char*>(data.data()), size));
}

// The result code is ignored: v starts at 0, and that is what the page shows if RegReadDword
// leaves it unset.
uint32_t ReadNumber(HKEY key, const char* name) {
  uint32_t v = 0;
  RegReadDword(key, name, &v);
  return v;
}

}  // namespace

void FillInformationText(HWND window) {
  char notAvailable[64] = {};
  LoadStringA(Module().resourceModule, IDS_NOT_AVAILABLE, notAvailable, sizeof notAvailable);
  // Takes the place of the two driver lines. It is replaced as a whole, and only if the escape,
  // the registry lookup and the version read all succeed.
  std::string text = std::string(notAvailable) + notAvailable;

  HDC dc = GetDC(nullptr);
  DWORD input = 0;
  OpenGLDriverInfo info{};
  if (ExtEscape(dc, OPENGL_GETINFO, sizeof input, reinterpret_cast<LPCSTR>(&input), sizeof info,
                reinterpret_cast<LPSTR>(&info)) > 0) {
    HKEY drivers = nullptr;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, kOpenGLDriversKey, 0, KEY_QUERY_VALUE, &drivers) == ERROR_SUCCESS) {
      info.driverName[261] = 0;
      char name[100] = {};
      WideCharToMultiByte(CP_ACP, 0, info.driverName, -1, name, sizeof name, nullptr, nullptr);
      // WideCharToMultiByte leaves no terminator when the name does not fit, so the last byte is
      // forced to zero.
      name[sizeof name - 1] = 0;
      // The registry value named after the driver holds its file name without the extension, which
      // is added below.
      std::string file = ReadText(drivers, name, 100, false);
      if (!file.empty()) {
        file += ".dll";
        std::string v = DriverVersion(file.c_str());
        // Both lines carry the version read from the OpenGL library; vm2.sys is not opened for its
        // own.
        if (!v.empty()) text = "vm2.sys  " + v + "\n" + file + "  " + v + "\n";
      }
      RegCloseKey(drivers);
    }
  }
  HKEY key = nullptr;
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, kDeviceKey, 0, KEY_QUERY_VALUE, &key) == ERROR_SUCCESS) {
    // The device context is still needed here, so it is released only after this block.
    int width = GetDeviceCaps(dc, HORZRES), height = GetDeviceCaps(dc, VERTRES);
    int bits = GetDeviceCaps(dc, BITSPIXEL), refresh = GetDeviceCaps(dc, VREFRESH);
    uint32_t memory = ReadNumber(key, "HardwareInformation.MemorySize");
    uint32_t texture = ReadNumber(key, "TextureMemoryMegs");
    std::string adapter = ReadText(key, "Device Description", 50, false);
    std::string chip = ReadText(key, "HardwareInformation.ChipType", 100, true);
    std::string dac = ReadText(key, "HardwareInformation.DacType", 100, true);
    char lines[600];
    // Memory size is stored in bytes, and the shift turns it into megabytes: 33554432 >> 20 is 32.
    // The texture size is printed as stored, and "1.1" is a fixed text.
    std::snprintf(lines, sizeof lines, "%d x %d\n%d\n%d\n%s\n%u MB Video / %u MB Texture\n%s\n%s\n%s", width, height,
                  bits, refresh, adapter.c_str(), memory >> 20, texture, "1.1", chip.c_str(), dac.c_str());
    text += lines;
    RegCloseKey(key);
  }
  ReleaseDC(nullptr, dc);
  SetDlgItemTextA(window, IDC_INFO_VALUES, text.c_str());
  SelectHelpFile();
}

INT_PTR CALLBACK InformationPageProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_INITDIALOG: return TRUE;
    case WM_COMMAND: {
      int id = LOWORD(wParam);
      // Stays 0 for any other control, so only the two buttons can mark a restart.
      uint32_t changed = 0;
      if (id == IDC_CONFIGURE) changed = ShowConfigureSheet(window);
      if (id == IDC_FACTORY_SETTINGS) changed = RestoreFactorySettings(window);
      if (changed) {
        Module().restartPending = 1;
        // Tells the sheet that the change can no longer be undone with Cancel.
        SendMessageA(GetParent(window), PSM_CANCELTOCLOSE, 0, 0);
      }
      return TRUE;
    }
    case WM_NOTIFY: {
      auto* hdr = reinterpret_cast<const NMHDR*>(lParam);
      if (hdr->code == PSN_SETACTIVE) FillInformationText(window);
      // The restart request goes to the sheet, which reports it to whoever opened it once it
      // closes.
      if (hdr->code == PSN_APPLY && Module().restartPending) SendMessageA(GetParent(window), PSM_RESTARTWINDOWS, 0, 0);
      if (hdr->code == PSN_HELP) HelpKeyword(window, IDS_HELP_INFORMATION);
      return TRUE;
    }
    default: return PageCommonMessage(message, wParam, lParam, kInformationHelpIds);
  }
}

}  // namespace zelvactab
