// The display control panel, as far as an extension sees it: it loads each
// property-sheet extension's COM server as the shell does (the class object
// for the class id, an IShellPropSheetExt from its factory, AddPages with a
// callback that collects the pages), shows its own pages and the collected
// ones in its "Display Properties" sheet, and when the sheet closes offers
// the restart a page asked for and lets the servers go.
//
// A control panel lives within one machine: it is closed (or destroyed)
// before the machine goes.
#pragma once
#include <string>
#include <vector>

#include "com/com_types.h"
#include "comctl32/property_sheet.h"
#include "shell/shell_prop_sheet_ext.h"

namespace sim {

// The control panel's own pages, in the order the sheet shows them.
constexpr int DESK_PAGE_BACKGROUND = 0;
constexpr int DESK_PAGE_SCREEN_SAVER = 1;
constexpr int DESK_PAGE_APPEARANCE = 2;
constexpr int DESK_PAGE_PLUS = 3;
constexpr int DESK_PAGE_SETTINGS = 4;
constexpr int DESK_OWN_PAGES = 5;

struct ExtensionLoad {
  CLSID clsid;
  HRESULT classObject = E_FAIL;     // DllGetClassObject
  HRESULT createInstance = E_FAIL;  // IClassFactory::CreateInstance for IShellPropSheetExt
  HRESULT addPages = E_FAIL;        // IShellPropSheetExt::AddPages
  int pagesOffered = 0;             // calls of the add callback
  int pagesTaken = 0;
};

class DisplayControlPanel {
 public:
  DisplayControlPanel();
  ~DisplayControlPanel();
  DisplayControlPanel(const DisplayControlPanel&) = delete;

  // Loads one extension from its server's exports; answers the first failed
  // step's result, or AddPages' result.
  HRESULT addExtension(REFCLSID clsid, LPFNGETCLASSOBJECT getClassObject, LPFNCANUNLOADNOW canUnloadNow = nullptr);
  // Loads the server's library by name as the shell does (LoadLibraryA, its
  // DllGetClassObject and DllCanUnloadNow); the library is freed at close
  // when the server answers that it may go.
  HRESULT addExtension(REFCLSID clsid, const char* library);
  const std::vector<ExtensionLoad>& loads() const { return loads_; }
  // The add callback refuses the next `n` pages (a sheet that is full).
  void refusePages(int n) { refuse_ = n; }
  int extensionPages() const { return static_cast<int>(extensionPages_.size()); }

  // Opens the sheet on page `startPage` (own pages first, then the
  // extensions' pages in the order they were added). Null when it cannot.
  HWND open(int startPage = DESK_PAGE_SETTINGS);
  HWND sheet() const { return sheet_; }
  bool isOpen() const;

  // Closes the sheet (Cancel, when it is still open), offers the restart a
  // page asked for, releases the extensions and asks each server whether it
  // may be unloaded. Answers what the sheet answered.
  INT_PTR close();
  bool restartOffered() const { return restartOffered_; }
  bool restartAccepted() const { return restartAccepted_; }
  // Each server's DllCanUnloadNow after its objects were released, and the
  // libraries freed for it.
  const std::vector<HRESULT>& unloadAnswers() const { return unloadAnswers_; }
  int librariesFreed() const { return librariesFreed_; }

 private:
  static BOOL CALLBACK addPage(HPROPSHEETPAGE page, LPARAM self);

  struct Server {
    IShellPropSheetExt* ext;
    LPFNCANUNLOADNOW canUnloadNow;
    HMODULE library;
  };
  HMODULE loading_ = nullptr;
  std::vector<ExtensionLoad> loads_;
  std::vector<Server> servers_;
  std::vector<HPROPSHEETPAGE> extensionPages_;
  int refuse_ = 0;
  HWND sheet_ = nullptr;
  bool closed_ = false;
  INT_PTR result_ = 0;
  bool restartOffered_ = false;
  bool restartAccepted_ = false;
  std::vector<HRESULT> unloadAnswers_;
  int librariesFreed_ = 0;
};

}  // namespace sim
