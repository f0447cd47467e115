// Resources as data. A module (the tab itself, a language library, the
// control panel) carries its string table, dialog templates, bitmaps and icons
// in a ResourceModule; the loader attaches it to the module's handle, and the
// resource calls (LoadStringA, LoadBitmapA, LoadIconA, the dialog and property
// sheet calls) find it there.
//
// A dialog template is written as the resource compiler's DIALOG statement
// reads: the kind of each control gives its class and class style, WS_CHILD
// and WS_VISIBLE are implied, `style` adds bits and `notStyle` takes implied
// bits away (NOT WS_VISIBLE for a control created hidden). Sizes and
// positions are in dialog units.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

#include "user32/dialog_windows.h"

struct HBITMAP__;
typedef HBITMAP__* HBITMAP;
struct HICON__;
typedef HICON__* HICON;

// Resource names: a number below 65536 in place of a text pointer.
inline bool IS_INTRESOURCE(const void* p) { return (reinterpret_cast<ULONG_PTR>(p) >> 16) == 0; }
inline LPSTR MAKEINTRESOURCEA(WORD id) { return reinterpret_cast<LPSTR>(static_cast<ULONG_PTR>(id)); }

// Resource errors (GetLastError).
constexpr DWORD ERROR_RESOURCE_DATA_NOT_FOUND = 1812;
constexpr DWORD ERROR_RESOURCE_TYPE_NOT_FOUND = 1813;
constexpr DWORD ERROR_RESOURCE_NAME_NOT_FOUND = 1814;
constexpr DWORD ERROR_RESOURCE_LANG_NOT_FOUND = 1815;

enum class ControlKind : uint8_t {
  PushButton,         // PUSHBUTTON
  DefPushButton,      // DEFPUSHBUTTON
  AutoCheckBox,       // AUTOCHECKBOX
  AutoRadioButton,    // AUTORADIOBUTTON; WS_GROUP on the first of a group
  GroupBox,           // GROUPBOX
  StaticText,         // LTEXT
  StaticBitmap,       // CONTROL imageId, id, "Static", SS_BITMAP
  StaticIcon,         // ICON imageId, id
  ComboDropDownList,  // COMBOBOX with CBS_DROPDOWNLIST
  ListBox,            // LISTBOX (LBS_NOTIFY implied, as the compiler adds it)
  Edit,               // EDITTEXT
};

struct DialogControl {
  int id;  // IDC_STATIC for a control without an id
  ControlKind kind;
  int16_t x, y, cx, cy;
  const char* text;  // caption; null for none
  DWORD style;       // added to the kind's implied style
  DWORD notStyle;    // implied bits taken away
  WORD imageId;      // bitmap or icon of a static image
};

struct DialogTemplate {
  WORD id;           // the number the dialog is named by
  const char* name;  // or its name; null when named by number
  int16_t cx, cy;    // size in dialog units
  const char* caption;
  const char* fontName;  // with DS_SETFONT
  WORD fontSize;         // points
  DWORD style;
  const DialogControl* controls;
  size_t controlCount;
};

struct StringResource {
  UINT id;
  const char* text;  // ANSI text as the string table holds it
};

// A bitmap as a picture: its size and, when given, rows of 0xAARRGGBB pixels
// top row first; `description` says what it shows.
struct BitmapResource {
  WORD id;
  int32_t width, height;
  const char* description;
  const uint32_t* pixels;
};

struct IconResource {
  WORD id;
  const char* description;
};

struct ResourceModule {
  const char* moduleName;  // for messages: "zelvactab.dll", "CWLangGE.dll"
  const StringResource* strings;
  size_t stringCount;
  const DialogTemplate* dialogs;
  size_t dialogCount;
  const BitmapResource* bitmaps;
  size_t bitmapCount;
  const IconResource* icons;
  size_t iconCount;

  const char* findString(UINT id) const;
  const DialogTemplate* findDialog(LPCSTR name) const;
  const BitmapResource* findBitmap(LPCSTR name) const;
  const IconResource* findIcon(LPCSTR name) const;
};

// The class style and implied style of a control kind, and its window class.
DWORD ControlKindStyle(ControlKind kind);
const char* ControlKindClass(ControlKind kind);

int WINAPI LoadStringA(HINSTANCE hInstance, UINT uID, LPSTR lpBuffer, int cchBufferMax);
HBITMAP WINAPI LoadBitmapA(HINSTANCE hInstance, LPCSTR lpBitmapName);
HICON WINAPI LoadIconA(HINSTANCE hInstance, LPCSTR lpIconName);
BOOL WINAPI DestroyIcon(HICON hIcon);

namespace sim {

// The resource side of the module table: which module carries which
// resources. A module is named by its handle, or by its name for a library
// not yet loaded: the resources then belong to whatever handle LoadLibraryA
// gives that library while it is loaded. A module without resources finds
// none.
void AttachModuleResources(HMODULE module, const ResourceModule* resources);
void DetachModuleResources(HMODULE module);
void AttachResourcesByName(const std::string& libraryName, const ResourceModule* resources);
// A library that is nothing but resources (a language library): from now on
// LoadLibraryA loads it by this name.
void InstallResourceLibrary(const std::string& libraryName, const ResourceModule* resources);
// A library may also carry its resources itself, as an image carries its
// resource section: it exports the data under this name (extern "C", so
// that the loader's GetProcAddress finds it).
constexpr const char* RESOURCE_MODULE_EXPORT = "ZelvaModuleResources";
const ResourceModule* ModuleResources(HMODULE module);

// What a bitmap or icon handle stands for; null for a handle not handed out.
const BitmapResource* BitmapFromHandle(HBITMAP bitmap);
const IconResource* IconFromHandle(HICON icon);

}  // namespace sim
