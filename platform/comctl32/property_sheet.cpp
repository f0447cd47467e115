// Property sheets: page handles, the sheet window with its tabs and buttons,
// and the notifications between the sheet and its pages.
#include <strings.h>
#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <set>

#include "comctl32/property_sheet.h"
#include "machine/machine.h"
#include "user32/dialog_window_manager.h"

// A page handle: the caller's description, copied with any data the caller
// placed behind it (dwSize bytes), and its own copy of the title.
struct _PSP {
  std::vector<unsigned char> bytes;
  std::string title;
  // Points into bytes, so that vector must not be resized while the description is in use.
  PROPSHEETPAGEA* psp() { return reinterpret_cast<PROPSHEETPAGEA*>(bytes.data()); }
};

namespace sim {

struct PropertySheets {
  explicit PropertySheets(Machine&) {}
  // Pages still live are freed directly, without their release callback or a change to the
  // parent's reference count.
  ~PropertySheets() {
    for (_PSP* p : livePages) delete p;
  }
  std::set<_PSP*> livePages;
  std::map<HWND, std::unique_ptr<SheetState>> sheets;
  // Results outlive their sheets, so a caller can still ask for one after the window is gone.
  std::map<HWND, INT_PTR> closedResults;
};

static PropertySheets& sheets() { return Machine::current().part<PropertySheets>(); }

// The pointer is good until WM_NCDESTROY erases the sheet. Any message to a page can lead there,
// so the code below looks the sheet up again after sending one instead of keeping the pointer.
SheetState* FindSheet(HWND frame) {
  auto& s = sheets().sheets;
  auto it = s.find(frame);
  return it == s.end() ? nullptr : it->second.get();
}

bool ClosedSheetResult(HWND frame, INT_PTR* result) {
  auto& c = sheets().closedResults;
  auto it = c.find(frame);
  if (it == c.end()) return false;
  if (result) *result = it->second;
  return true;
}

size_t LivePropertySheetPages() { return sheets().livePages.size(); }

// Help depends on the front page's own flag, so it can change with each page switch.
bool SheetState::helpEnabled() const {
  if (current < 0) return false;
  return (pages[static_cast<size_t>(current)].page->psp()->dwFlags & PSP_HASHELP) != 0;
}

// A reboot request outranks a restart request, and both outrank the plain result. The applied flag
// is never cleared here, so Apply followed by Cancel still gives 1.
INT_PTR SheetState::result() const {
  if (rebootSystem) return ID_PSREBOOTSYSTEM;
  if (restartWindows) return ID_PSRESTARTWINDOWS;
  return applied ? 1 : 0;
}

}  // namespace sim

using sim::SheetState;
using sim::Windows;

// A text given by pointer or as a string number of `instance`.
static std::string resourceText(HINSTANCE instance, LPCSTR text) {
  if (!text) return "";
  // A pointer whose value fits in 16 bits is a string number, not an address, and must not be read
  // as text.
  if (!IS_INTRESOURCE(text)) return text;
  char buf[256];
  LoadStringA(instance, static_cast<UINT>(reinterpret_cast<ULONG_PTR>(text)), buf, sizeof buf);
  return buf;
}

// An indirect page carries its template itself; otherwise it is looked up by name in the module's
// resources. The result is null when the module has none.
static const DialogTemplate* pageTemplate(PROPSHEETPAGEA* psp) {
  if (psp->dwFlags & PSP_DLGINDIRECT) return psp->pResource;
  const ResourceModule* module = sim::ModuleResources(psp->hInstance);
  return module ? module->findDialog(psp->pszTemplate) : nullptr;
}

HPROPSHEETPAGE WINAPI CreatePropertySheetPageA(LPCPROPSHEETPAGEA desc) {
  if (!desc || desc->dwSize < PROPSHEETPAGEA_V1_SIZE) return nullptr;
  if (sim::callFails("CreatePropertySheetPageA")) return nullptr;
  auto page = std::make_unique<_PSP>();
  // Copies dwSize bytes rather than sizeof, so the caller's trailing data comes along. Pointers
  // inside the description are copied as they are, and what they point to must outlive the page.
  page->bytes.assign(reinterpret_cast<const unsigned char*>(desc),
                     reinterpret_cast<const unsigned char*>(desc) + desc->dwSize);
  PROPSHEETPAGEA* psp = page->psp();
  const DialogTemplate* tmpl = pageTemplate(psp);
  // An explicit title wins over the template's caption. With neither, the title stays empty.
  if (psp->dwFlags & PSP_USETITLE)
    page->title = resourceText(psp->hInstance, psp->pszTitle);
  else if (tmpl && tmpl->caption)
    page->title = tmpl->caption;
  // The page may refuse its creation by returning 0. This runs before the parent's count is raised
  // and the handle is listed, so a refusal has nothing to undo except the copy, which unique_ptr
  // frees.
  if (psp->dwFlags & PSP_USECALLBACK && psp->pfnCallback && !psp->pfnCallback(nullptr, PSPCB_CREATE, psp))
    return nullptr;
  if ((psp->dwFlags & PSP_USEREFPARENT) && psp->pcRefParent) ++*psp->pcRefParent;
  _PSP* h = page.release();
  sim::sheets().livePages.insert(h);
  return h;
}

BOOL WINAPI DestroyPropertySheetPage(HPROPSHEETPAGE hPSPage) {
  auto& live = sim::sheets().livePages;
  // Membership is tested before the handle is dereferenced, so an unknown or already destroyed
  // handle gives FALSE.
  if (!live.count(hPSPage)) return FALSE;
  PROPSHEETPAGEA* psp = hPSPage->psp();
  // The release callback gets the sheet's own copy of the description, so it must run before the
  // delete.
  if (psp->dwFlags & PSP_USECALLBACK && psp->pfnCallback) psp->pfnCallback(nullptr, PSPCB_RELEASE, psp);
  if ((psp->dwFlags & PSP_USEREFPARENT) && psp->pcRefParent) --*psp->pcRefParent;
  live.erase(hPSPage);
  delete hPSPage;
  return TRUE;
}

// Sends synchronously, so the notification can live on the stack. The page's answer comes back as
// the message result, and the page may close the sheet before this returns.
static LRESULT notifyPage(SheetState& s, HWND page, UINT code, LPARAM lParam = 0) {
  PSHNOTIFY n{};
  n.hdr.hwndFrom = s.frame;
  n.hdr.idFrom = 0;
  n.hdr.code = code;
  n.lParam = lParam;
  return SendMessageA(page, WM_NOTIFY, 0, reinterpret_cast<LPARAM>(&n));
}

// The page's dialog, made when the page is first shown.
static bool ensurePage(SheetState& s, int index) {
  sim::SheetPage& p = s.pages[static_cast<size_t>(index)];
  if (p.window) return true;
  // A page whose dialog could not be made is remembered as failed and is not tried again.
  if (p.failed) return false;
  PROPSHEETPAGEA* psp = p.page->psp();
  HWND w = sim::CreateDialogFromTemplate(psp->hInstance, pageTemplate(psp), s.frame, psp->pfnDlgProc,
                                         reinterpret_cast<LPARAM>(psp), true);
  // The sheet may have gone while the page started.
  SheetState* again = sim::FindSheet(s.frame);
  if (!again) return false;
  sim::SheetPage& q = again->pages[static_cast<size_t>(index)];
  if (!w) {
    q.failed = true;
    return false;
  }
  q.window = w;
  return true;
}

// Leaves the old page, makes the new one if needed, activates it and then swaps the visible
// windows. Either page can stop the switch, and current changes only at the end, so a refused
// switch leaves the old index in place.
static bool setCurrent(HWND frame, int index) {
  SheetState* s = sim::FindSheet(frame);
  if (!s || index < 0 || index >= static_cast<int>(s->pages.size())) return false;
  if (index == s->current) return true;
  HWND old = s->current >= 0 ? s->pages[static_cast<size_t>(s->current)].window : nullptr;
  if (old && notifyPage(*s, old, PSN_KILLACTIVE)) return false;  // the page keeps the front
  if (!(s = sim::FindSheet(frame)) || !ensurePage(*s, index)) return false;
  s = sim::FindSheet(frame);
  HWND page = s->pages[static_cast<size_t>(index)].window;
  // An answer of -1 means the new page declines to be active. The old page has already accepted
  // being left, so it is told that it is active again.
  if (notifyPage(*s, page, PSN_SETACTIVE) == -1) {
    if (old && (s = sim::FindSheet(frame))) notifyPage(*s, old, PSN_SETACTIVE);
    return false;
  }
  if (!(s = sim::FindSheet(frame))) return false;
  if (old) ShowWindow(old, SW_HIDE);
  ShowWindow(page, SW_SHOW);
  s->current = index;
  return true;
}

// OK (ok true) and Apply: the front page may refuse to be left, then every
// page that was made stores its changes; a page that refuses stops the rest.
static bool applyAll(HWND frame, bool ok) {
  SheetState* s = sim::FindSheet(frame);
  if (!s || s->current < 0) return false;
  HWND front = s->pages[static_cast<size_t>(s->current)].window;
  if (notifyPage(*s, front, PSN_KILLACTIVE)) return false;
  // The loop condition fetches the sheet anew on each pass, because a page may have closed it
  // while handling the message.
  for (size_t i = 0; (s = sim::FindSheet(frame)) && i < s->pages.size(); ++i) {
    HWND page = s->pages[i].window;
    // A page that was never shown has no window and so no changes to store.
    if (!page) continue;
    LRESULT r = notifyPage(*s, page, PSN_APPLY, ok ? TRUE : FALSE);
    if (!(s = sim::FindSheet(frame))) return false;
    if (r == PSNRET_INVALID || r == PSNRET_INVALID_NOCHANGEPAGE) {
      // PSNRET_INVALID brings the refusing page to the front so the user can correct it;
      // PSNRET_INVALID_NOCHANGEPAGE leaves the front page as it is. Pages that stored their
      // changes earlier in the loop are not rolled back.
      if (r == PSNRET_INVALID) setCurrent(frame, static_cast<int>(i));
      return false;
    }
  }
  if (!s) return false;
  s->applied = true;
  for (auto& p : s->pages) p.changed = false;
  s->applyEnabled = false;
  if (!ok) {
    // Apply leaves the sheet open: the front page is active again.
    notifyPage(*s, front, PSN_SETACTIVE);
  }
  return true;
}

static void closeSheet(HWND frame) {
  SheetState* s = sim::FindSheet(frame);
  if (!s || s->closed) return;
  // Set before the window is touched, so messages arriving during the hide or destroy do not close
  // the sheet a second time.
  s->closed = true;
  ShowWindow(frame, SW_HIDE);
  // A modeless sheet goes with its window; a modal run destroys it on return.
  if (!s->modal) DestroyWindow(frame);
}

static void cancelAll(HWND frame) {
  SheetState* s = sim::FindSheet(frame);
  if (!s) return;
  // Every page that has a window is told to discard its changes. They have no say in it, as the
  // answer is ignored.
  for (size_t i = 0; (s = sim::FindSheet(frame)) && i < s->pages.size(); ++i)
    if (HWND page = s->pages[i].window) notifyPage(*s, page, PSN_RESET);
  closeSheet(frame);
}

namespace sim {

bool PressSheetButton(HWND frame, int button) {
  SheetState* s = FindSheet(frame);
  if (!s || s->closed) return false;
  switch (button) {
    case PSBTN_OK:
      // A page that refuses keeps the sheet open, so OK closes it only after all pages have
      // accepted.
      if (!applyAll(frame, true)) return false;
      closeSheet(frame);
      return true;
    case PSBTN_APPLYNOW:
      // The button works only while some change is pending, whereas PSM_APPLY goes straight to
      // applyAll without this test.
      if (!s->hasApply || !s->applyEnabled) return false;
      return applyAll(frame, false);
    case PSBTN_CANCEL:
      // After PSM_CANCELTOCLOSE the changes cannot be taken back, so the Cancel button no longer
      // acts.
      if (s->cancelToClose) return false;
      cancelAll(frame);
      return true;
    case PSBTN_HELP:
      if (!s->helpEnabled()) return false;
      notifyPage(*s, s->pages[static_cast<size_t>(s->current)].window, PSN_HELP);
      return true;
    default: return false;
  }
}

bool SelectSheetPage(HWND frame, int index) { return setCurrent(frame, index); }

}  // namespace sim

static LRESULT CALLBACK SheetWndProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  SheetState* s = sim::FindSheet(hwnd);
  // Messages that arrive before the sheet is registered or after WM_NCDESTROY has removed it get
  // the default handling.
  if (!s) return DefWindowProcA(hwnd, msg, wp, lp);
  auto pageIndex = [&](HWND page) {
    for (size_t i = 0; i < s->pages.size(); ++i)
      if (s->pages[i].window == page) return static_cast<int>(i);
    return -1;
  };
  switch (msg) {
    case PSM_SETCURSEL: {
      int index = static_cast<int>(wp);
      // A page handle in lp takes precedence over the index in wp. An unknown handle leaves -1,
      // which setCurrent refuses.
      if (lp) {
        index = -1;
        for (size_t i = 0; i < s->pages.size(); ++i)
          if (s->pages[i].page == reinterpret_cast<HPROPSHEETPAGE>(lp)) index = static_cast<int>(i);
      }
      return setCurrent(hwnd, index) ? TRUE : FALSE;
    }
    case PSM_CHANGED: {
      int i = pageIndex(reinterpret_cast<HWND>(wp));
      if (i >= 0) s->pages[static_cast<size_t>(i)].changed = true;
      if (i >= 0 && s->hasApply) s->applyEnabled = true;
      return 0;
    }
    case PSM_UNCHANGED: {
      int i = pageIndex(reinterpret_cast<HWND>(wp));
      if (i >= 0) s->pages[static_cast<size_t>(i)].changed = false;
      // Apply stays enabled while any other page still has changes. With two changed pages, the
      // first PSM_UNCHANGED leaves it on and the second turns it off.
      s->applyEnabled = s->hasApply && std::any_of(s->pages.begin(), s->pages.end(), [](auto& p) { return p.changed; });
      return 0;
    }
    case PSM_RESTARTWINDOWS: s->restartWindows = true; return 0;
    case PSM_REBOOTSYSTEM: s->rebootSystem = true; return 0;
    case PSM_CANCELTOCLOSE: s->cancelToClose = true; return 0;
    case PSM_QUERYSIBLINGS: {
      // The windows are copied first because a page may change or close the sheet while it
      // answers. The first nonzero answer ends the round.
      std::vector<HWND> pages;
      for (auto& p : s->pages)
        if (p.window) pages.push_back(p.window);
      for (HWND p : pages)
        if (LRESULT r = SendMessageA(p, PSM_QUERYSIBLINGS, wp, lp)) return r;
      return 0;
    }
    case PSM_APPLY: return applyAll(hwnd, false) ? TRUE : FALSE;
    case PSM_PRESSBUTTON: sim::PressSheetButton(hwnd, static_cast<int>(wp)); return 0;
    case PSM_GETCURRENTPAGEHWND:
      return s->current >= 0 ? reinterpret_cast<LRESULT>(s->pages[static_cast<size_t>(s->current)].window) : 0;
    case PSM_SETTITLEA: s->caption = resourceText(nullptr, reinterpret_cast<LPCSTR>(lp)); return 0;
    case WM_CLOSE: cancelAll(hwnd); return 0;
    case WM_HELP:
    case WM_CONTEXTMENU: return 0;
    case WM_NCDESTROY: {
      // The sheet owns its pages: their handles go with it.
      auto owned = std::move(sim::sheets().sheets[hwnd]);
      sim::sheets().sheets.erase(hwnd);
      sim::sheets().closedResults[hwnd] = owned->result();
      for (auto& p : owned->pages) DestroyPropertySheetPage(p.page);
      return 0;
    }
    default: return DefWindowProcA(hwnd, msg, wp, lp);
  }
}

INT_PTR WINAPI PropertySheetA(LPCPROPSHEETHEADERA h) {
  if (!h || h->dwSize < PROPSHEETHEADERA_V1_SIZE || h->nPages == 0 || h->nPages > MAXPROPPAGES) return -1;
  if (sim::callFails("PropertySheetA")) return -1;
  // The page handles first: made from the descriptions, which follow one
  // another each by its own size, or taken over from the caller.
  std::vector<HPROPSHEETPAGE> pages;
  // With this flag the pages are described in an array; without it the caller passes finished
  // handles, which belong to the sheet from then on.
  if (h->dwFlags & PSH_PROPSHEETPAGE) {
    const unsigned char* at = reinterpret_cast<const unsigned char*>(h->ppsp);
    for (UINT i = 0; i < h->nPages; ++i) {
      auto* desc = reinterpret_cast<LPCPROPSHEETPAGEA>(at);
      HPROPSHEETPAGE p = CreatePropertySheetPageA(desc);
      if (!p) {
        // Pages made before the failing one have no sheet to own them yet, so they are destroyed
        // here.
        for (HPROPSHEETPAGE q : pages) DestroyPropertySheetPage(q);
        return -1;
      }
      pages.push_back(p);
      // Steps by the description's own size, since entries may carry extra data.
      // CreatePropertySheetPageA has already refused a size below the minimum, so the step cannot
      // be 0.
      at += desc->dwSize;
    }
  } else {
    for (UINT i = 0; i < h->nPages; ++i) pages.push_back(h->phpage[i]);
  }

  auto state = std::make_unique<SheetState>();
  state->caption = resourceText(h->hInstance, h->pszCaption);
  state->hasApply = !(h->dwFlags & PSH_NOAPPLYNOW);
  state->modal = !(h->dwFlags & PSH_MODELESS);
  for (HPROPSHEETPAGE p : pages) {
    state->pages.push_back({p, nullptr, p->title, false, false});
    if (const DialogTemplate* t = pageTemplate(p->psp())) {
      // The sheet is as large as its widest and tallest pages need: 200 by 100 and 150 by 140 give
      // 200 by 140.
      state->cx = std::max(state->cx, t->cx);
      state->cy = std::max(state->cy, t->cy);
    }
  }
  int start = 0;
  if (h->dwFlags & PSH_USEPSTARTPAGE) {
    std::string want = resourceText(h->hInstance, h->pStartPage);
    // Titles are compared without regard to case. If several match the last one wins, and if none
    // does the sheet starts at page 0.
    for (size_t i = 0; i < state->pages.size(); ++i)
      if (strcasecmp(state->pages[i].title.c_str(), want.c_str()) == 0) start = static_cast<int>(i);
  } else if (h->nStartPage < h->nPages) {
    start = static_cast<int>(h->nStartPage);
  }

  auto frame = std::make_unique<sim::Window>();
  frame->cls = sim::WindowClass::PropertySheet;
  frame->style = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME;
  frame->owner = h->hwndParent ? GetAncestor(h->hwndParent, GA_ROOT) : nullptr;
  frame->text = state->caption;
  frame->instance = h->hInstance;
  frame->wndProc = SheetWndProc;
  frame->cx = state->cx;
  frame->cy = state->cy;
  // Owner and modality are copied out because the frame and the state are moved away before the
  // modal run needs them.
  HWND owner = frame->owner;
  HWND hwnd = Windows().add(std::move(frame));
  state->frame = hwnd;
  bool modal = state->modal;
  // Registered before the callback and the first ShowWindow, so messages they cause already find
  // the sheet.
  sim::sheets().sheets[hwnd] = std::move(state);

  if ((h->dwFlags & PSH_USECALLBACK) && h->pfnCallback) h->pfnCallback(hwnd, PSCB_INITIALIZED, 0);
  ShowWindow(hwnd, SW_SHOW);
  if (!setCurrent(hwnd, start)) {
    // The first page cannot be shown: try the others in turn.
    bool shown = false;
    SheetState* s = sim::FindSheet(hwnd);
    for (int i = 0; s && !shown && i < static_cast<int>(s->pages.size()); ++i) shown = setCurrent(hwnd, i);
    if (!shown) {
      // Destroying the window also releases the pages through WM_NCDESTROY, so the caller must not
      // destroy them after this -1.
      DestroyWindow(hwnd);
      return -1;
    }
  }
  // A modeless caller gets the window itself and reads the outcome later through
  // ClosedSheetResult.
  if (!modal) return reinterpret_cast<INT_PTR>(hwnd);

  sim::RunModal(hwnd, owner, [hwnd] {
    SheetState* s = sim::FindSheet(hwnd);
    if (s && !s->closed) cancelAll(hwnd);
    if ((s = sim::FindSheet(hwnd)) && !s->closed) s->closed = true;  // a sheet that cannot be cancelled
  });
  SheetState* s = sim::FindSheet(hwnd);
  // Read before DestroyWindow, which removes the state. The result is -1 if the sheet vanished
  // during the modal run.
  INT_PTR result = s ? s->result() : -1;
  DestroyWindow(hwnd);
  return result;
}
