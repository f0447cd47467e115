// The tab's pages as a person sees them: every shown control lies inside its
// page, no two shown controls cover each other (a control may sit inside a
// group box), captions fit their controls, and the sheet's tabs fit the
// sheet. Positions are read from the windows the pages created, after the
// pages filled them, in the pictures' dialog units and font.
#include <regex>
#include <string>
#include <vector>

#include "tab_fixture.h"

namespace {

using namespace zelvactab;

// Room the pictures leave a caption: a check box or radio button draws its
// box before the text, a push button and a group box keep a border.
constexpr int kBoxAndGap = 17;
constexpr int kButtonBorder = 4;
constexpr int kGroupCaptionIndent = 9;
constexpr int kLineHeight = 13;
constexpr int kComboFieldPixels = 21;

struct Rect {
  int left, top, right, bottom;  // dialog units, right and bottom outside
};

bool Overlap(const Rect& a, const Rect& b) {
  return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
}
bool Inside(const Rect& inner, const Rect& outer) {
  return inner.left >= outer.left && inner.right <= outer.right && inner.top >= outer.top &&
         inner.bottom <= outer.bottom;
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> out;
  size_t start = 0;
  while (true) {
    size_t nl = text.find('\n', start);
    out.push_back(text.substr(start, nl == std::string::npos ? std::string::npos : nl - start));
    if (nl == std::string::npos) return out;
    start = nl + 1;
  }
}

// Checks one page; `what` names it in the messages.
void CheckPage(HWND page, const std::string& what) {
  sim::Window* dialog = sim::Windows().find(page);
  ASSERT_NE(dialog, nullptr) << what;
  const Rect bounds{0, 0, dialog->cx, dialog->cy};
  struct Shown {
    const sim::Window* w;
    Rect r;
    bool group;
  };
  std::vector<Shown> shown;
  for (HWND h : sim::Windows().children(page)) {
    const sim::Window* w = sim::Windows().find(h);
    if (!w || !(w->style & WS_VISIBLE)) continue;
    const bool group = w->cls == sim::WindowClass::Button && w->buttonKind() == BS_GROUPBOX;
    // A closed drop-down list shows its field only.
    const int cy = w->cls == sim::WindowClass::ComboBox ? sim::PixelsToDialogUnitsY(kComboFieldPixels) : w->cy;
    shown.push_back({w, Rect{w->x, w->y, w->x + w->cx, w->y + cy}, group});
  }
  ASSERT_FALSE(shown.empty()) << what;
  for (size_t i = 0; i < shown.size(); ++i) {
    const Shown& a = shown[i];
    SCOPED_TRACE(what + ", control " + std::to_string(a.w->id) + " \"" + a.w->text + "\"");
    EXPECT_TRUE(Inside(a.r, bounds)) << "leaves its page";
    for (size_t j = i + 1; j < shown.size(); ++j) {
      const Shown& b = shown[j];
      if (!Overlap(a.r, b.r)) continue;
      const bool contained = (a.group && Inside(b.r, a.r)) || (b.group && Inside(a.r, b.r));
      EXPECT_TRUE(contained) << "covers control " << b.w->id << " \"" << b.w->text << "\"";
    }
    const int width = sim::DialogUnitsToPixelsX(a.w->cx), height = sim::DialogUnitsToPixelsY(a.w->cy);
    if (a.w->cls == sim::WindowClass::Button) {
      const DWORD kind = a.w->buttonKind();
      int room = width - kButtonBorder;
      if (kind == BS_AUTOCHECKBOX || kind == BS_CHECKBOX || kind == BS_AUTORADIOBUTTON || kind == BS_RADIOBUTTON)
        room = width - kBoxAndGap;
      if (a.group) room = width - 2 * kGroupCaptionIndent;
      EXPECT_LE(sim::CaptionWidthPixels(a.w->text), room) << "caption cut off";
    } else if (a.w->cls == sim::WindowClass::Static && a.w->staticKind() != SS_BITMAP && a.w->staticKind() != SS_ICON) {
      const std::vector<std::string> lines = Lines(a.w->text);
      EXPECT_LE(static_cast<int>(lines.size()) * kLineHeight, height) << "lines cut off";
      for (const std::string& line : lines) EXPECT_LE(sim::CaptionWidthPixels(line), width) << "\"" << line << "\"";
    }
  }
}

// The tabs the sheet's picture draws, each within the picture's width.
void CheckTabs(HWND sheet, const std::string& what) {
  const std::string svg = sim::RenderWindowSvg(sheet);
  std::smatch m;
  ASSERT_TRUE(std::regex_search(svg, m, std::regex("<svg [^>]*width=\"([0-9]+)\"")));
  const int pictureWidth = std::stoi(m[1]);
  const std::regex tab("<g class=\"tab[^\"]*\"><rect x=\"([0-9]+)\" y=\"-?[0-9]+\" width=\"([0-9]+)\"");
  int tabs = 0;
  for (auto it = std::sregex_iterator(svg.begin(), svg.end(), tab); it != std::sregex_iterator(); ++it, ++tabs)
    EXPECT_LE(std::stoi((*it)[1]) + std::stoi((*it)[2]), pictureWidth) << what << ": tab " << tabs << " clipped";
  EXPECT_GT(tabs, 0) << what;
}

struct PageLayout : tabtest::SheetMachine {
  void fill() {
    auto& r = m.registry();
    r.setDword(tabtest::kDeviceKey, "OEMId", 1);  // the Monitor Settings page too
    r.setDword(tabtest::kDeviceKey, "HardwareInformation.MemorySize", 0x1400000);
    r.setDword(tabtest::kDeviceKey, "TextureMemoryMegs", 16);
    r.setString(tabtest::kDeviceKey, "Device Description", "Tarrant TK 2100 with texture memory");
  }
};

TEST_F(PageLayout, EveryPageShowsEachControlWhole) {
  fill();
  open();
  CheckPage(sim::Person(sheet).page(), "Information");
  CheckTabs(sheet, "control panel");
  std::vector<std::string> seen;
  configure([&](sim::Person& p) {
    for (int i = 0; i < p.pageCount(); ++i) {
      ASSERT_TRUE(p.showPage(i));
      seen.push_back(p.pageTitle(i));
      CheckPage(p.page(), p.pageTitle(i));
    }
    CheckTabs(p.window(), "Configure sheet");
    p.cancel();
  });
  EXPECT_EQ(seen, (std::vector<std::string>{"System Settings", "Applications", "Monitor Settings"}));
}

TEST_F(PageLayout, TheInformationBitmapsTakeTheirOwnSizeAndCoverNoLabel) {
  open();
  const sim::Window* top = sim::Windows().find(GetDlgItem(sim::Person(sheet).page(), IDC_INFO_BITMAP_TOP));
  const sim::Window* side = sim::Windows().find(GetDlgItem(sim::Person(sheet).page(), IDC_INFO_BITMAP_SIDE));
  ASSERT_TRUE(top && side);
  const BitmapResource* topImage = sim::BitmapFromHandle(static_cast<HBITMAP>(top->image));
  const BitmapResource* sideImage = sim::BitmapFromHandle(static_cast<HBITMAP>(side->image));
  ASSERT_TRUE(topImage && sideImage);
  // A bitmap control is as large as its picture, whatever its template says.
  EXPECT_GE(sim::DialogUnitsToPixelsX(top->cx), topImage->width);
  EXPECT_GE(sim::DialogUnitsToPixelsY(top->cy), topImage->height);
  EXPECT_GE(sim::DialogUnitsToPixelsX(side->cx), sideImage->width);
  EXPECT_GE(sim::DialogUnitsToPixelsY(side->cy), sideImage->height);
}

}  // namespace
