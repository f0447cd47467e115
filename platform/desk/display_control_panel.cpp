// The display control panel as an extension sees it: its property-sheet
// extensions loaded as the shell does.
#include "desk/display_control_panel.h"

#include "desk/desk_pages.h"
#include "kernel32/kernel32.h"
#include "user32/dialog_messagebox.h"

namespace sim {

// Collects pages from COM extensions, shows them behind the panel's own pages in one modeless
// sheet, and takes everything down again in close. Extensions have to be added before open,
// because the add callback refuses pages once a sheet exists. Page handles belong to
// extensionPages_ until the sheet accepts them, while the extension objects stay in servers_ until
// close. A panel opens its sheet successfully at most once, since sheet_ is not reset.
DisplayControlPanel::DisplayControlPanel() = default;

// Without this, extension objects and collected pages would outlive a panel nobody closed.
DisplayControlPanel::~DisplayControlPanel() {
  if (!closed_) close();
}

// Runs inside an extension's AddPages call, with the panel passed through the LPARAM. It counts
// against the newest entry of loads_, which addExtension pushes before calling the server. On
// FALSE the panel does not keep the handle.
BOOL CALLBACK DisplayControlPanel::addPage(HPROPSHEETPAGE page, LPARAM self) {
  auto* panel = reinterpret_cast<DisplayControlPanel*>(self);
  ExtensionLoad& load = panel->loads_.back();
  ++load.pagesOffered;
  int total = DESK_OWN_PAGES + static_cast<int>(panel->extensionPages_.size());
  // With the 5 own pages counted in, 95 extension pages make 100 and the next one is refused.
  if (!page || panel->closed_ || panel->sheet_ || total >= static_cast<int>(MAXPROPPAGES)) return FALSE;
  if (panel->refuse_ > 0) {
    --panel->refuse_;
    return FALSE;
  }
  panel->extensionPages_.push_back(page);
  ++load.pagesTaken;
  return TRUE;
}

HRESULT DisplayControlPanel::addExtension(REFCLSID clsid, LPFNGETCLASSOBJECT getClassObject,
                                          LPFNCANUNLOADNOW canUnloadNow) {
  loads_.push_back(ExtensionLoad{clsid});
  ExtensionLoad& load = loads_.back();
  if (!getClassObject) return load.classObject = CLASS_E_CLASSNOTAVAILABLE;
  IClassFactory* factory = nullptr;
  load.classObject = getClassObject(clsid, IID_IClassFactory, reinterpret_cast<void**>(&factory));
  // A success code with a null pointer also counts as a failure, and the caller then gets E_FAIL.
  if (FAILED(load.classObject) || !factory) {
    if (canUnloadNow) unloadAnswers_.push_back(canUnloadNow());
    return FAILED(load.classObject) ? load.classObject : E_FAIL;
  }
  IShellPropSheetExt* ext = nullptr;
  load.createInstance =
      factory->lpVtbl->CreateInstance(factory, nullptr, IID_IShellPropSheetExt, reinterpret_cast<void**>(&ext));
  // The factory is needed for one object only, so it is released here on both the success and the
  // failure path.
  factory->lpVtbl->Release(factory);
  if (FAILED(load.createInstance) || !ext) {
    if (canUnloadNow) unloadAnswers_.push_back(canUnloadNow());
    return FAILED(load.createInstance) ? load.createInstance : E_FAIL;
  }
  // The server is kept even if AddPages fails, as some pages may have been taken before the
  // failure. It also records loading_, which is null when the exports were passed in directly.
  load.addPages = ext->lpVtbl->AddPages(ext, &DisplayControlPanel::addPage, reinterpret_cast<LPARAM>(this));
  // The extension stays while its pages may be shown.
  servers_.push_back({ext, canUnloadNow, loading_});
  loading_ = nullptr;
  return loads_.back().addPages;
}

HRESULT DisplayControlPanel::addExtension(REFCLSID clsid, const char* library) {
  HMODULE h = library ? LoadLibraryA(library) : nullptr;
  if (!h) {
    loads_.push_back(ExtensionLoad{clsid, CO_E_DLLNOTFOUND});
    return CO_E_DLLNOTFOUND;
  }
  // Exports come as untyped procedures: each is called as what it is.
  auto getClassObject =
      reinterpret_cast<LPFNGETCLASSOBJECT>(reinterpret_cast<void (*)()>(GetProcAddress(h, "DllGetClassObject")));
  auto canUnloadNow =
      reinterpret_cast<LPFNCANUNLOADNOW>(reinterpret_cast<void (*)()>(GetProcAddress(h, "DllCanUnloadNow")));
  if (!getClassObject) {
    FreeLibrary(h);
    loads_.push_back(ExtensionLoad{clsid, CO_E_ERRORINDLL});
    return CO_E_ERRORINDLL;
  }
  // The count before the call shows afterwards whether an object was kept. If so, the library
  // belongs to its Server entry and must stay loaded until close.
  size_t servers = servers_.size();
  loading_ = h;
  HRESULT hr = addExtension(clsid, getClassObject, canUnloadNow);
  loading_ = nullptr;
  if (servers_.size() == servers) {
    // No object came of it: the library goes when the server lets it.
    if (!canUnloadNow || canUnloadNow() == S_OK) {
      FreeLibrary(h);
      ++librariesFreed_;
    }
  }
  return hr;
}

HWND DisplayControlPanel::open(int startPage) {
  if (sheet_ || closed_) return nullptr;
  std::vector<HPROPSHEETPAGE> pages;
  for (int i = 0; i < DESK_OWN_PAGES; ++i)
    if (HPROPSHEETPAGE p = CreateDeskPage(i)) pages.push_back(p);
  pages.insert(pages.end(), extensionPages_.begin(), extensionPages_.end());
  PROPSHEETHEADERA h{};
  h.dwSize = sizeof h;
  // PSH_PROPSHEETPAGE is left out, so the sheet reads phpage as handles.
  h.dwFlags = PSH_MODELESS;
  h.hInstance = DeskModule();
  h.pszCaption = "Display Properties";
  h.nPages = static_cast<UINT>(pages.size());
  // With 5 own and 2 extension pages, 0 to 6 are accepted; -1 or 7 falls back to the first page.
  h.nStartPage = startPage >= 0 && startPage < static_cast<int>(pages.size()) ? static_cast<UINT>(startPage) : 0;
  h.phpage = pages.data();
  INT_PTR r = PropertySheetA(&h);
  if (r == -1 || r == 0) {
    // The sheet did not take the pages: they are still ours to destroy.
    for (HPROPSHEETPAGE p : pages) DestroyPropertySheetPage(p);
    // Emptied so that close does not destroy the same handles a second time.
    extensionPages_.clear();
    return nullptr;
  }
  extensionPages_.clear();  // the sheet owns them now
  sheet_ = reinterpret_cast<HWND>(r);
  return sheet_;
}

bool DisplayControlPanel::isOpen() const { return sheet_ && FindSheet(sheet_) && !FindSheet(sheet_)->closed; }

// Later calls return the stored result, which stays 0 if no sheet was opened. Sheet and pages go
// before the servers, because their procedures may lie in a library freed at the end.
INT_PTR DisplayControlPanel::close() {
  if (closed_) return result_;
  if (isOpen()) PressSheetButton(sheet_, PSBTN_CANCEL);
  if (isOpen()) DestroyWindow(sheet_);  // a sheet whose Cancel is off closes with its window
  if (sheet_) ClosedSheetResult(sheet_, &result_);
  closed_ = true;
  // Pages collected but never shown.
  for (HPROPSHEETPAGE p : extensionPages_) DestroyPropertySheetPage(p);
  extensionPages_.clear();
  if (result_ == ID_PSRESTARTWINDOWS || result_ == ID_PSREBOOTSYSTEM) {
    restartOffered_ = true;
    restartAccepted_ = MessageBoxA(nullptr,
                                   "You must restart your computer before the new settings will take effect.\n\n"
                                   "Do you want to restart your computer now?",
                                   "System Settings Change", MB_YESNO | MB_ICONQUESTION) == IDYES;
  }
  for (Server& s : servers_) {
    // The object is released before the server is asked, as a live object would normally make it
    // answer S_FALSE. FreeLibrary comes last because both calls run code in that library. A server
    // without DllCanUnloadNow counts as S_FALSE, so its library stays loaded.
    s.ext->lpVtbl->Release(s.ext);
    HRESULT canGo = s.canUnloadNow ? s.canUnloadNow() : S_FALSE;
    if (s.canUnloadNow) unloadAnswers_.push_back(canGo);
    if (s.library && canGo == S_OK) {
      FreeLibrary(s.library);
      ++librariesFreed_;
    }
  }
  servers_.clear();
  return result_;
}

}  // namespace sim
