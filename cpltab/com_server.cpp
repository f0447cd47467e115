// The tab as an in-process COM server: one class whose factory makes
// property-sheet extension objects; AddPages adds the Information page when
// the display runs this board's driver.
#include <new>

#include "comctl32/property_sheet.h"
#include "cpltab/tab_module.h"
#include "gdi32/gdi32.h"
#include "shell/shell_prop_sheet_ext.h"
#include "user32/user32.h"

namespace zelvactab {

ModuleState& Module() {
  static ModuleState state;
  return state;
}

namespace {

struct ClassFactory {
  IClassFactory iface;  // first: the object is its interface pointer
  uint32_t refs;
};

struct PropSheetExt {
  IShellPropSheetExt iface;
  uint32_t refs;
  void (*released)();  // called when the count drops to 0
};

void ObjectReleased() { --Module().objectCount; }

// One AddRef routine for both objects, instantiated with the exact type of
// each interface table's slot: a call through a slot of another type is
// undefined.
template <class Object>
ULONG STDMETHODCALLTYPE ComAddRef(decltype(Object::iface)* self) {
  auto* object = reinterpret_cast<Object*>(self);
  return ++object->refs;
}

HRESULT STDMETHODCALLTYPE ClassFactoryQueryInterface(IClassFactory* self, REFIID riid, void** out) {
  if (riid == IID_IUnknown || riid == IID_IClassFactory) {
    *out = self;
    self->lpVtbl->AddRef(self);
    return S_OK;
  }
  *out = nullptr;
  return E_NOINTERFACE;
}

ULONG STDMETHODCALLTYPE ClassFactoryRelease(IClassFactory* self) {
  auto* f = reinterpret_cast<ClassFactory*>(self);
  ULONG n = --f->refs;
  if (n == 0) delete f;
  return n;
}

HRESULT STDMETHODCALLTYPE PropSheetExtQueryInterface(IShellPropSheetExt* self, REFIID riid, void** out) {
  if (riid == IID_IShellPropSheetExt || riid == IID_IUnknown) {
    *out = self;
    self->lpVtbl->AddRef(self);
    return S_OK;
  }
  *out = nullptr;
  return E_NOINTERFACE;
}

ULONG STDMETHODCALLTYPE PropSheetExtRelease(IShellPropSheetExt* self) {
  auto* p = reinterpret_cast<PropSheetExt*>(self);
  ULONG n = --p->refs;
  if (n == 0) {
    p->released();
    delete p;
  }
  return n;
}

HRESULT STDMETHODCALLTYPE PropSheetExtAddPages(IShellPropSheetExt*, LPFNADDPROPSHEETPAGE add, LPARAM param) {
  if (!IsOurDisplayDriver()) return E_FAIL;
  PROPSHEETPAGEA psp{};
  psp.dwSize = PROPSHEETPAGEA_V1_SIZE;
  psp.dwFlags = PSP_USETITLE | PSP_HASHELP;
  psp.hInstance = Module().resourceModule;
  psp.pszTemplate = MAKEINTRESOURCEA(IDD_INFORMATION);
  psp.pszTitle = kPageTitle;
  psp.pfnDlgProc = InformationPageProc;
  psp.lParam = 0;
  HPROPSHEETPAGE page = CreatePropertySheetPageA(&psp);
  if (!page) return E_OUTOFMEMORY;
  if (!add(page, param)) {
    DestroyPropertySheetPage(page);
    return E_FAIL;
  }
  return S_OK;
}

HRESULT STDMETHODCALLTYPE PropSheetExtReplacePage(IShellPropSheetExt*, UINT, LPFNADDPROPSHEETPAGE, LPARAM) {
  return S_OK;
}

const IShellPropSheetExtVtbl kPropSheetExtVtbl = {
    PropSheetExtQueryInterface, ComAddRef<PropSheetExt>, PropSheetExtRelease,
    PropSheetExtAddPages,       PropSheetExtReplacePage,
};

HRESULT STDMETHODCALLTYPE ClassFactoryCreateInstance(IClassFactory*, IUnknown* outer, REFIID riid, void** out) {
  *out = nullptr;
  if (outer) return CLASS_E_NOAGGREGATION;
  if (!(riid == IID_IShellPropSheetExt) && !(riid == IID_IUnknown)) return E_NOINTERFACE;
  auto* p = new (std::nothrow) PropSheetExt{{&kPropSheetExtVtbl}, 0, ObjectReleased};
  if (!p) return E_OUTOFMEMORY;
  HRESULT hr = p->iface.lpVtbl->QueryInterface(&p->iface, riid, out);
  if (FAILED(hr)) {
    delete p;
    return hr;
  }
  ++Module().objectCount;
  return hr;
}

HRESULT STDMETHODCALLTYPE ClassFactoryLockServer(IClassFactory*, BOOL lock) {
  // An unlock without a lock is ignored: a count below zero would hold the
  // server for good.
  if (lock)
    ++Module().lockCount;
  else if (Module().lockCount > 0)
    --Module().lockCount;
  return S_OK;
}

const IClassFactoryVtbl kClassFactoryVtbl = {
    ClassFactoryQueryInterface, ComAddRef<ClassFactory>, ClassFactoryRelease,
    ClassFactoryCreateInstance, ClassFactoryLockServer,
};

// Case-sensitive comparison of a UTF-16 name's start with an ANSI text.
bool BeginsWith(const WCHAR* name, size_t capacity, const char* prefix) {
  size_t i = 0;
  for (; prefix[i]; ++i)
    if (i >= capacity || name[i] != static_cast<unsigned char>(prefix[i])) return false;
  return true;
}

bool Equals(const WCHAR* name, size_t capacity, const char* text) {
  size_t n = 0;
  while (text[n]) ++n;
  return BeginsWith(name, capacity, text) && n < capacity && name[n] == 0;
}

}  // namespace

int IsOurDisplayDriver() {
  HDC dc = GetDC(nullptr);
  DWORD input = 0;
  OpenGLDriverInfo info{};
  int answer = ExtEscape(dc, OPENGL_GETINFO, sizeof input, reinterpret_cast<LPCSTR>(&input), sizeof info,
                         reinterpret_cast<LPSTR>(&info));
  int ours = 0;
  if (answer > 0) {
    // The miniport registers "zelvacxogl" (and other names beginning with
    // its service name) and "razazevor"; both are this board's.
    info.driverName[261] = 0;
    constexpr size_t cap = sizeof info.driverName / sizeof info.driverName[0];
    if (BeginsWith(info.driverName, cap, kServiceName) || Equals(info.driverName, cap, kNoSseDriverName)) ours = 1;
  }
  ReleaseDC(nullptr, dc);
  return ours;
}

}  // namespace zelvactab

using namespace zelvactab;

extern "C" HRESULT STDAPICALLTYPE DllGetClassObject(REFCLSID rclsid, REFIID riid, LPVOID* ppv) {
  *ppv = nullptr;
  if (!(rclsid == CLSID_ZelvaTab)) return CLASS_E_CLASSNOTAVAILABLE;
  if (!(riid == IID_IUnknown) && !(riid == IID_IClassFactory)) return E_NOINTERFACE;
  auto* f = new (std::nothrow) ClassFactory{{&kClassFactoryVtbl}, 0};
  if (!f) return E_OUTOFMEMORY;
  *ppv = f;
  f->iface.lpVtbl->AddRef(&f->iface);
  return S_OK;
}

extern "C" HRESULT STDAPICALLTYPE DllCanUnloadNow() {
  return (Module().objectCount != 0 || Module().lockCount != 0) ? S_FALSE : S_OK;
}
