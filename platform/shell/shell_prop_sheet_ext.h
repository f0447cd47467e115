// The shell's property-sheet extension interface: a control panel or a file's
// property sheet asks an extension to add its pages through a callback, or to
// replace one of the host's own pages.
#pragma once
#include "com/com_types.h"
#include "comctl32/property_sheet.h"

// Adds one page to the host's sheet; false when the host refuses it.
typedef BOOL(CALLBACK* LPFNADDPROPSHEETPAGE)(HPROPSHEETPAGE hpage, LPARAM lParam);

inline constexpr IID IID_IShellPropSheetExt = {
    0x000214E9, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};

// ReplacePage page ids of the display control panel.
constexpr UINT CPLPAGE_DISPLAY_BACKGROUND = 1;

struct IShellPropSheetExt;
struct IShellPropSheetExtVtbl {
  HRESULT(STDMETHODCALLTYPE* QueryInterface)(IShellPropSheetExt* This, REFIID riid, void** ppvObject);
  ULONG(STDMETHODCALLTYPE* AddRef)(IShellPropSheetExt* This);
  ULONG(STDMETHODCALLTYPE* Release)(IShellPropSheetExt* This);
  HRESULT(STDMETHODCALLTYPE* AddPages)(IShellPropSheetExt* This, LPFNADDPROPSHEETPAGE pfnAddPage, LPARAM lParam);
  HRESULT(STDMETHODCALLTYPE* ReplacePage)
  (IShellPropSheetExt* This, UINT uPageID, LPFNADDPROPSHEETPAGE pfnReplaceWith, LPARAM lParam);
};
struct IShellPropSheetExt {
  const IShellPropSheetExtVtbl* lpVtbl;
};
typedef IShellPropSheetExt* LPSHELLPROPSHEETEXT;
