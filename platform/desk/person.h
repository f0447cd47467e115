// A person at the screen, for tests and the demo: acts on a dialog or a
// property sheet (then on its front page) with the mouse and the keyboard,
// and reads what the screen shows. Every action sends what the system sends
// for it; an action on a control that is disabled or hidden, or in a window
// that is disabled (a modal window is up), does nothing and answers false.
#pragma once
#include <string>
#include <vector>

#include "user32/dialog_windows.h"

namespace sim {

struct ControlView {
  bool exists = false;
  std::string kind;  // "button", "checkbox", "radio", "groupbox", "text", "bitmap", "icon", "combo", "list", "edit"
  std::string text;  // the caption; a combo box's selected entry
  bool checked = false;
  bool indeterminate = false;
  bool enabled = false;
  bool visible = false;
  std::vector<std::string> items;  // combo and list entries
  int selection = -1;
};

class Person {
 public:
  explicit Person(HWND window) : window_(window) {}

  HWND window() const { return window_; }
  bool isSheet() const;
  // The dialog the person acts in: the sheet's front page, or the dialog.
  HWND page() const;

  // Mouse and keyboard on a control of the page.
  bool click(int id);
  bool pick(int id, int index);
  bool pick(int id, const std::string& entry);
  bool type(int id, const std::string& text);
  bool pressF1(int id);
  bool rightClick(int id);

  // The sheet's buttons and tabs; for a dialog OK and Cancel are its IDOK
  // and IDCANCEL buttons.
  bool ok();
  bool cancel();
  bool apply();
  bool help();
  bool showPage(int index);
  bool showPage(const std::string& title);

  // What the screen shows.
  ControlView control(int id) const;
  std::string text(int id) const { return control(id).text; }
  bool checked(int id) const { return control(id).checked; }
  bool enabled(int id) const { return control(id).enabled; }
  bool visible(int id) const { return control(id).visible; }
  int pageCount() const;
  int currentPage() const;
  std::string pageTitle(int index) const;
  bool applyEnabled() const;
  bool cancelEnabled() const;
  std::string caption() const;

  // The page (or dialog) as a picture: an SVG document.
  std::string svg() const;
  bool writeSvg(const std::string& path) const;

 private:
  HWND control_(int id) const;
  HWND window_;
};

// The SVG picture of a dialog or a property sheet with its front page.
std::string RenderWindowSvg(HWND window);

// How wide the pictures draw a caption, in pixels, in their 11-pixel font
// (mnemonic marks take no room).
int CaptionWidthPixels(const std::string& caption);

}  // namespace sim
