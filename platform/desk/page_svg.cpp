// The picture of a dialog or property sheet as an SVG document: what a person
// sees of each control (captions with their mnemonic underlined, check marks,
// radio dots, greyed disabled controls, list entries and the selection).
// Hidden controls are not drawn; the document's description lists them. Each
// control is a group with id "ctl-<id>" and classes naming its kind and state,
// so that a reader (or a test) finds it.
#include <sstream>
#include <utility>
#include <vector>

#include "comctl32/property_sheet.h"
#include "desk/person.h"
#include "user32/dialog_window_manager.h"

namespace sim {

namespace {

// These sizes are already pixels and are used as they stand, while control positions come in
// dialog units and go through px and py first.
constexpr int captionHeight = 22;
constexpr int tabHeight = 22;
constexpr int margin = 8;
constexpr int buttonWidth = 75;
constexpr int buttonHeight = 23;
constexpr const char* textColour = "#000000";
constexpr const char* greyColour = "#808080";
constexpr const char* faceColour = "#c0c0c0";

int px(int dluX) { return DialogUnitsToPixelsX(dluX); }
int py(int dluY) { return DialogUnitsToPixelsY(dluY); }

// The result fits element text and double-quoted attributes alike; a single quote passes through,
// so attributes here must keep double quotes. Bytes from 0x80 up become numeric references, for
// example 0xE9 gives "&#233;", which keeps the text ASCII and so valid under the UTF-8
// declaration.
std::string escape(const std::string& s) {
  std::string out;
  for (char c : s) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\t': out += "    "; break;
      default:
        // The cast matters where char is signed: 0xE9 would otherwise read as -23 and miss this
        // test.
        if (static_cast<unsigned char>(c) >= 0x80) {
          // The ANSI code page's upper half is Latin-1 but for 0x80-0x9F.
          out += "&#" + std::to_string(static_cast<unsigned char>(c)) + ";";
        } else {
          out += c;
        }
    }
  }
  return out;
}

// A caption as shown: "&&" is an ampersand, "&x" underlines x.
std::string captionMarkup(const std::string& text) {
  // Plain characters gather in run and are escaped together when an underlined one interrupts them
  // or the text ends. "A&&B &Cut" collects "A&B ", flushes it as "A&amp;B ", then adds the
  // underlined C, then "ut". The result is finished markup and must not be escaped again.
  std::string out, run;
  for (size_t i = 0; i < text.size(); ++i) {
    // An ampersand that ends the text has nothing to mark, so it falls through and is drawn as
    // itself.
    if (text[i] == '&' && i + 1 < text.size()) {
      if (text[i + 1] == '&') {
        run += '&';
        ++i;
        continue;
      }
      out += escape(run);
      run.clear();
      // The marked character is escaped on its own, since it may itself be one such as "<".
      out += "<tspan text-decoration=\"underline\">" + escape(std::string(1, text[i + 1])) + "</tspan>";
      ++i;
      continue;
    }
    run += text[i];
  }
  return out + escape(run);
}

// The caption without its mnemonic marks, as a reader would say it.
std::string plainCaption(const std::string& text) {
  // For each pair the ampersand is skipped and the next character taken, whatever it is, so
  // "A&&B&C" gives "A&BC". The result is not escaped; callers do that afterwards.
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '&' && i + 1 < text.size()) ++i;
    out += text[i];
  }
  return out;
}

// The markup is written as given, so callers pass text that has been through escape or
// captionMarkup. y is the baseline, and x is the start, middle or end of the line according to
// anchor.
void textLine(std::ostringstream& o, int x, int y, const std::string& markup, bool enabled,
              const char* anchor = "start") {
  o << "<text x=\"" << x << "\" y=\"" << y << "\" text-anchor=\"" << anchor << "\" fill=\""
    << (enabled ? textColour : greyColour) << "\">" << markup << "</text>\n";
}

// Writes one group to o, or for a hidden control only a note to hidden. ox and oy are the pixel
// position of the dialog's client area, added after the control's dialog units are converted.
void drawControl(std::ostringstream& o, Window& w, int ox, int oy, std::ostringstream& hidden) {
  int x = ox + px(w.x), y = oy + py(w.y), cx = px(w.cx), cy = py(w.cy);
  // Only the control's own style counts, so a disabled dialog does not grey the controls in it.
  bool enabled = !(w.style & WS_DISABLED);
  if (!(w.style & WS_VISIBLE)) {
    // The note ends in "; " so that several can follow each other, and it is escaped here because
    // the description takes it without further treatment.
    hidden << "hidden control " << w.id << " \"" << escape(plainCaption(w.text)) << "\"; ";
    return;
  }
  std::string kind;
  std::string state = enabled ? "enabled" : "disabled";
  switch (w.cls) {
    case WindowClass::Button:
      switch (w.buttonKind()) {
        case BS_CHECKBOX:
        case BS_AUTOCHECKBOX:
        case BS_3STATE:
        case BS_AUTO3STATE: kind = "checkbox"; break;
        case BS_RADIOBUTTON:
        case BS_AUTORADIOBUTTON: kind = "radio"; break;
        case BS_GROUPBOX: kind = "groupbox"; break;
        // These are two class words in one string, which is why the drawing branch for push
        // buttons tests for the prefix "button" and not for equality.
        case BS_DEFPUSHBUTTON: kind = "button default"; break;
        default: kind = "button"; break;
      }
      // An unchecked button gets no word of its own; a reader tells it by the absence of both.
      if (w.check == BST_CHECKED) state += " checked";
      if (w.check == BST_INDETERMINATE) state += " indeterminate";
      break;
    case WindowClass::Static:
      kind = w.staticKind() == SS_BITMAP ? "bitmap" : w.staticKind() == SS_ICON ? "icon" : "text";
      break;
    case WindowClass::ComboBox: kind = "combo"; break;
    case WindowClass::ListBox: kind = "list"; break;
    case WindowClass::Edit: kind = "edit"; break;
    // No drawing branch matches this kind, so such a control leaves a group without a picture,
    // still found by its id.
    default: kind = "window"; break;
  }
  // A combo box answers with its selected entry. A negative curSel means no selection, so it is
  // tested before it serves as an index.
  o << "<g id=\"ctl-" << w.id << "\" class=\"" << kind << " " << state << "\" data-text=\""
    << escape(plainCaption(w.cls == WindowClass::ComboBox && w.curSel >= 0 ? w.items[static_cast<size_t>(w.curSel)].text
                                                                           : w.text))
    << "\">\n";
  const char* ink = enabled ? textColour : greyColour;
  // Marks and captions hang off this middle line. With y = 10 and cy = 20 it is 20: the check box
  // spans 14 to 26 and the caption's baseline is 24.
  int mid = y + cy / 2;
  if (kind == "checkbox") {
    o << "<rect x=\"" << x << "\" y=\"" << mid - 6 << "\" width=\"12\" height=\"12\" fill=\""
      << (enabled ? "#ffffff" : faceColour) << "\" stroke=\"" << ink << "\"/>\n";
    if (w.check == BST_CHECKED)
      o << "<polyline points=\"" << x + 2 << "," << mid << " " << x + 5 << "," << mid + 3 << " " << x + 10 << ","
        << mid - 3 << "\" fill=\"none\" stroke=\"" << ink << "\" stroke-width=\"2\"/>\n";
    else if (w.check == BST_INDETERMINATE)
      o << "<rect x=\"" << x + 3 << "\" y=\"" << mid - 3 << "\" width=\"6\" height=\"6\" fill=\"" << greyColour
        << "\"/>\n";
    // 17 is the 12 pixels of the box and a gap of 5. The radio circle is as wide, so captions of
    // both kinds line up.
    textLine(o, x + 17, mid + 4, captionMarkup(w.text), enabled);
  } else if (kind == "radio") {
    o << "<circle cx=\"" << x + 6 << "\" cy=\"" << mid << "\" r=\"6\" fill=\"" << (enabled ? "#ffffff" : faceColour)
      << "\" stroke=\"" << ink << "\"/>\n";
    if (w.check == BST_CHECKED)
      o << "<circle cx=\"" << x + 6 << "\" cy=\"" << mid << "\" r=\"3\" fill=\"" << ink << "\"/>\n";
    textLine(o, x + 17, mid + 4, captionMarkup(w.text), enabled);
  } else if (kind == "groupbox") {
    // The frame starts 6 pixels down so that the caption straddles its top line, and loses 6 in
    // height so that its bottom stays at y + cy.
    o << "<rect x=\"" << x << "\" y=\"" << y + 6 << "\" width=\"" << cx << "\" height=\"" << cy - 6
      << "\" fill=\"none\" stroke=\"" << greyColour << "\"/>\n";
    if (!w.text.empty()) {
      // The patch hides the frame line behind the caption, with 3 pixels to spare on each side: it
      // starts at x + 6 and the text at x + 9. It must come after the frame and before the text,
      // since later SVG elements cover earlier ones.
      int width = CaptionWidthPixels(w.text) + 6;
      o << "<rect x=\"" << x + 6 << "\" y=\"" << y << "\" width=\"" << width << "\" height=\"12\" fill=\"" << faceColour
        << "\"/>\n";
      textLine(o, x + 9, y + 10, captionMarkup(w.text), enabled);
    }
  } else if (kind.rfind("button", 0) == 0) {
    o << "<rect x=\"" << x << "\" y=\"" << y << "\" width=\"" << cx << "\" height=\"" << cy << "\" rx=\"2\" fill=\""
      << faceColour << "\" stroke=\"#000000\" stroke-width=\"" << (w.buttonKind() == BS_DEFPUSHBUTTON ? 2 : 1)
      << "\"/>\n";
    textLine(o, x + cx / 2, mid + 4, captionMarkup(w.text), enabled, "middle");
  } else if (kind == "text") {
    int line = 0;
    std::string rest = w.text;
    const char* anchor = w.staticKind() == SS_CENTER ? "middle" : w.staticKind() == SS_RIGHT ? "end" : "start";
    // tx and anchor must be chosen by the same test. With x = 10 and cx = 100, centred text hangs
    // from 60, right-aligned text ends at 110 and other text starts at 10.
    int tx = w.staticKind() == SS_CENTER ? x + cx / 2 : w.staticKind() == SS_RIGHT ? x + cx : x;
    while (true) {
      // Lines break only at newlines in the text, and a carriage return before one is dropped.
      // Without a newline nl is npos, and substr then takes all that is left.
      size_t nl = rest.find('\n');
      std::string part = rest.substr(0, nl);
      if (!part.empty() && part.back() == '\r') part.pop_back();
      textLine(o, tx, y + 11 + line * 13, captionMarkup(part), enabled, anchor);
      ++line;
      // The test comes after drawing, so the last line, which has no newline behind it, is still
      // shown.
      if (nl == std::string::npos) break;
      rest = rest.substr(nl + 1);
    }
  } else if (kind == "bitmap" || kind == "icon") {
    int bw = cx, bh = cy;
    std::string what = kind;
    // The handle decides what is drawn, not the static's style: it is looked up as a bitmap first
    // and then as an icon. A bitmap is shown at its own size and an icon at 32 by 32; the
    // control's size serves only when neither is found.
    if (const BitmapResource* b = BitmapFromHandle(static_cast<HBITMAP>(w.image))) {
      bw = b->width;
      bh = b->height;
      what = b->description ? b->description : "bitmap";
    } else if (const IconResource* i = IconFromHandle(static_cast<HICON>(w.image))) {
      bw = bh = 32;
      what = i->description ? i->description : "icon";
    } else {
      what = "(no image)";
    }
    o << "<rect x=\"" << x << "\" y=\"" << y << "\" width=\"" << bw << "\" height=\"" << bh
      << "\" fill=\"#d8e4f0\" stroke=\"#6080a0\" stroke-dasharray=\"3,2\"/>\n";
    // The description in small type, broken into lines inside the picture.
    std::vector<std::string> lines(1);
    // Words are added to the last line while they fit. The list begins with one empty line, so
    // back() is valid from the start.
    size_t start = 0;
    while (start < what.size()) {
      size_t end = what.find(' ', start);
      std::string word = what.substr(start, end == std::string::npos ? std::string::npos : end - start);
      std::string joined = lines.back().empty() ? word : lines.back() + " " + word;
      // CaptionWidthPixels measures the 11-pixel font, and 9/11 scales that to the small type: a
      // measured 110 becomes 90, which needs a picture at least 96 wide with its 3-pixel margins.
      // The first word of a line is taken whatever its width.
      if (!lines.back().empty() && CaptionWidthPixels(joined) * 9 / 11 > bw - 6)
        lines.push_back(word);
      else
        lines.back() = joined;
      // This must come before the step to the next word: npos + 1 is 0, and the loop would begin
      // again at the first word.
      if (end == std::string::npos) break;
      start = end + 1;
    }
    // Lines whose baseline would reach the bottom edge are left out. An icon of 32 pixels takes
    // two, at 12 and 23; the third would be at 34.
    for (size_t i = 0; i < lines.size() && 12 + 11 * static_cast<int>(i) < bh; ++i)
      o << "<text x=\"" << x + 3 << "\" y=\"" << y + 12 + 11 * static_cast<int>(i)
        << "\" font-size=\"9px\" fill=\"#405060\">" << escape(lines[i]) << "</text>\n";
  } else if (kind == "combo") {
    // In a dialog template the height of a combo box includes its dropped list, so the closed
    // field is given a fixed height instead of cy.
    int h = 21;
    o << "<rect x=\"" << x << "\" y=\"" << y << "\" width=\"" << cx << "\" height=\"" << h << "\" fill=\""
      << (enabled ? "#ffffff" : faceColour) << "\" stroke=\"#000000\"/>\n";
    o << "<rect x=\"" << x + cx - 17 << "\" y=\"" << y + 2 << "\" width=\"15\" height=\"" << h - 4 << "\" fill=\""
      << faceColour << "\" stroke=\"#000000\"/>\n";
    o << "<polygon points=\"" << x + cx - 13 << "," << y + 8 << " " << x + cx - 6 << "," << y + 8 << " " << x + cx - 9
      << "," << y + 12 << "\" fill=\"" << ink << "\"/>\n";
    // Entries go through escape and not captionMarkup, because an ampersand in an entry is plain
    // text and marks no mnemonic.
    if (w.curSel >= 0) textLine(o, x + 3, y + 15, escape(w.items[static_cast<size_t>(w.curSel)].text), enabled);
    // The title holds the entries that the closed box cannot show, the selected one in brackets,
    // as in "Low | [Medium] | High".
    o << "<title>";
    for (size_t i = 0; i < w.items.size(); ++i)
      o << (i ? " | " : "") << (static_cast<int>(i) == w.curSel ? "[" : "") << escape(w.items[i].text)
        << (static_cast<int>(i) == w.curSel ? "]" : "");
    o << "</title>\n";
  } else if (kind == "list") {
    o << "<rect x=\"" << x << "\" y=\"" << y << "\" width=\"" << cx << "\" height=\"" << cy << "\" fill=\""
      << (enabled ? "#ffffff" : faceColour) << "\" stroke=\"#000000\"/>\n";
    // Only whole rows of 13 pixels count, so a height of 60 shows four entries, starting from the
    // first.
    int rows = cy / 13;
    for (int i = 0; i < static_cast<int>(w.items.size()) && i < rows; ++i) {
      bool sel = i == w.curSel;
      // The bar is written before the entry's text, which would otherwise be covered by it.
      if (sel)
        o << "<rect x=\"" << x + 1 << "\" y=\"" << y + 1 + i * 13 << "\" width=\"" << cx - 2
          << "\" height=\"13\" fill=\"#000080\"/>\n";
      o << "<text x=\"" << x + 3 << "\" y=\"" << y + 11 + i * 13 << "\" fill=\"" << (sel ? "#ffffff" : ink)
        << "\" class=\"" << (sel ? "entry selected" : "entry") << "\">" << escape(w.items[static_cast<size_t>(i)].text)
        << "</text>\n";
    }
    // When some entries have no row, the title carries the full list so that a reader can still
    // find them.
    if (static_cast<int>(w.items.size()) > rows) {
      o << "<title>";
      for (size_t i = 0; i < w.items.size(); ++i) o << (i ? " | " : "") << escape(w.items[i].text);
      o << "</title>\n";
    }
  } else if (kind == "edit") {
    o << "<rect x=\"" << x << "\" y=\"" << y << "\" width=\"" << cx << "\" height=\"" << cy << "\" fill=\""
      << (enabled ? "#ffffff" : faceColour) << "\" stroke=\"#000000\"/>\n";
    textLine(o, x + 3, mid + 4, escape(w.text), enabled);
  }
  o << "</g>\n";
}

// Controls are drawn in the order of the child list, so a later one covers an earlier one where
// they overlap. Only direct children are visited.
void drawDialogBody(std::ostringstream& o, HWND dialog, int ox, int oy, std::ostringstream& hidden) {
  for (HWND h : Windows().children(dialog))
    if (Window* c = Windows().find(h)) drawControl(o, *c, ox, oy, hidden);
}

// The sheet's own buttons are drawn from the sheet's state and not from a control window. They
// carry fixed names as ids, apart from the "ctl-" ids of the page's controls.
void sheetButton(std::ostringstream& o, int x, int y, const char* id, const char* label, bool enabled) {
  o << "<g id=\"" << id << "\" class=\"button " << (enabled ? "enabled" : "disabled") << "\">\n";
  o << "<rect x=\"" << x << "\" y=\"" << y << "\" width=\"" << buttonWidth << "\" height=\"" << buttonHeight
    << "\" rx=\"2\" fill=\"" << faceColour << "\" stroke=\"#000000\"/>\n";
  textLine(o, x + buttonWidth / 2, y + 16, escape(label), enabled, "middle");
  o << "</g>\n";
}

}  // namespace

int CaptionWidthPixels(const std::string& caption) {
  // Advance widths of the pictures' font (Arial, and the metric-compatible
  // Liberation Sans) in thousandths of its 11-pixel size, for the printable
  // ASCII characters from the blank on.
  static constexpr uint16_t kAdvance[95] = {
      278,  278, 355, 556, 556, 889, 667, 191, 333, 333, 389, 584, 278, 333, 278, 278,  //  !"#$%&'()*+,-./
      556,  556, 556, 556, 556, 556, 556, 556, 556, 556, 278, 278, 584, 584, 584, 556,  // 0-9:;<=>?
      1015, 667, 667, 722, 722, 667, 611, 778, 722, 278, 500, 667, 556, 833, 722, 778,  // @A-O
      667,  778, 722, 667, 611, 722, 667, 944, 667, 667, 611, 278, 278, 278, 469, 556,  // P-Z[\]^_
      333,  556, 556, 500, 556, 556, 278, 556, 556, 222, 222, 500, 222, 833, 556, 556,  // `a-o
      556,  556, 333, 500, 278, 556, 500, 722, 500, 500, 500, 334, 260, 334, 584};      // p-z{|}~
  int thousandths = 0;
  // The loop variable is unsigned so that a high byte cannot become a negative index. Characters
  // outside the table count 556, the width of a digit.
  for (unsigned char c : plainCaption(caption)) thousandths += (c >= 0x20 && c < 0x7F) ? kAdvance[c - 0x20] : 556;
  // Adding 999 rounds up to a whole pixel: "&OK" is 778 + 667 = 1445 thousandths, times 11 is
  // 15895, which gives 16.
  return (thousandths * 11 + 999) / 1000;
}

std::string RenderWindowSvg(HWND window) {
  Window* w = Windows().find(window);
  // An unknown window gives an empty string, which Person::writeSvg takes as the sign that there
  // is nothing to write.
  if (!w) return "";
  SheetState* sheet = FindSheet(window);
  // The body is drawn into a stream of its own because the description precedes it in the
  // document, yet needs the hidden controls found while drawing.
  std::ostringstream body, hidden;
  int width, height;
  std::string caption = sheet ? sheet->caption : w->text;
  if (sheet) {
    int pw = px(sheet->cx), ph = py(sheet->cy);
    // The extra 8 are 4 pixels between the page's frame and its contents on each side, so pw = 300
    // gives a width of 324.
    width = pw + 2 * margin + 8;
    // Tabs that do not fit in one row wrap into more, as a sheet's tab
    // control does; the row holding the front tab sits next to the page.
    struct Tab {
      size_t page;
      int width;
    };
    std::vector<std::vector<Tab>> rows(1);
    int used = 0;
    for (size_t i = 0; i < sheet->pages.size(); ++i) {
      int tw = CaptionWidthPixels(sheet->pages[i].title) + 14;
      // A tab wider than the whole row stays alone on it; without the test of used it would leave
      // an empty row before it. With 308 pixels of room, tabs of 120, 120 and 100 need 340, so the
      // third starts a new row.
      if (used > 0 && used + tw > pw + 8) {
        rows.emplace_back();
        used = 0;
      }
      rows.back().push_back({i, tw});
      used += tw;
    }
    // The row with the front tab trades places with the last one. Swapping vectors keeps their
    // iterators valid, so the inner loop goes on over the same tabs in their new place. The last
    // row is not visited, as it already lies next to the page.
    for (size_t r = 0; r + 1 < rows.size(); ++r)
      for (const Tab& t : rows[r])
        if (static_cast<int>(t.page) == sheet->current) std::swap(rows[r], rows.back());
    const int tabRows = static_cast<int>(rows.size());
    // From top to bottom: caption, margin, tab rows, framed page, margin, buttons, margin. One tab
    // row and ph = 200 give 299.
    height = captionHeight + margin + tabRows * tabHeight + ph + 8 + margin + buttonHeight + margin;
    for (int r = 0; r < tabRows; ++r) {
      int tabY = captionHeight + margin + r * tabHeight;
      int tx = margin;
      for (const Tab& t : rows[static_cast<size_t>(r)]) {
        bool front = static_cast<int>(t.page) == sheet->current;
        // The front tab grows 2 pixels upwards: its top rises and its height gains as much, so the
        // bottom edge stays level with the others.
        body << "<g class=\"tab" << (front ? " front" : "") << "\"><rect x=\"" << tx << "\" y=\""
             << tabY - (front ? 2 : 0) << "\" width=\"" << t.width << "\" height=\"" << tabHeight + (front ? 2 : 0)
             << "\" fill=\"" << faceColour << "\" stroke=\"#000000\"/>\n";
        // The title is found through the stored page index, since the position in the rows no
        // longer follows the page order after a wrap or swap.
        textLine(body, tx + t.width / 2, tabY + 15, captionMarkup(sheet->pages[t.page].title), true, "middle");
        body << "</g>\n";
        tx += t.width;
      }
    }
    int pageX = margin, pageY = captionHeight + margin + tabRows * tabHeight;
    body << "<rect x=\"" << pageX << "\" y=\"" << pageY << "\" width=\"" << pw + 8 << "\" height=\"" << ph + 8
         << "\" fill=\"" << faceColour << "\" stroke=\"#000000\"/>\n";
    // A negative current means that no page is in front. In that case, or when the page has no
    // window, the frame stays empty.
    if (sheet->current >= 0)
      if (HWND page = sheet->pages[static_cast<size_t>(sheet->current)].window) {
        body << "<g class=\"page\" data-title=\""
             << escape(plainCaption(sheet->pages[static_cast<size_t>(sheet->current)].title)) << "\">\n";
        drawDialogBody(body, page, pageX + 4, pageY + 4, hidden);
        body << "</g>\n";
      }
    int by = height - margin - buttonHeight;
    // The row is set from the right edge and has room for four buttons with gaps of 6: a width of
    // 400 puts the first at 74. The places are fixed, so without Apply its place stays blank and
    // Help does not move.
    int bx = width - margin - 4 * buttonWidth - 3 * 6;
    // With cancelToClose set, the first button reads "Close" and Cancel is greyed; both follow the
    // same flag.
    sheetButton(body, bx, by, "sheet-ok", sheet->cancelToClose ? "Close" : "OK", true);
    sheetButton(body, bx + buttonWidth + 6, by, "sheet-cancel", "Cancel", !sheet->cancelToClose);
    if (sheet->hasApply) sheetButton(body, bx + 2 * (buttonWidth + 6), by, "sheet-apply", "Apply", sheet->applyEnabled);
    sheetButton(body, bx + 3 * (buttonWidth + 6), by, "sheet-help", "Help", sheet->helpEnabled());
  } else {
    // A plain dialog has a border of 3 pixels at the left, right and bottom. The body's origin
    // below must match it.
    width = px(w->cx) + 2 * 3;
    height = captionHeight + py(w->cy) + 3;
    drawDialogBody(body, window, 3, captionHeight, hidden);
  }
  std::ostringstream o;
  o << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
  o << "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" << width << "\" height=\"" << height << "\" viewBox=\"0 0 "
    << width << " " << height
    << "\" font-family=\"MS Sans Serif, Arial, Liberation Sans, sans-serif\" font-size=\"11px\">\n";
  // The hidden notes were escaped as they were gathered, so only the caption is escaped here;
  // doing both again would turn "&amp;" into "&amp;amp;".
  o << "<desc>" << escape(caption) << (hidden.str().empty() ? "" : "; ") << hidden.str() << "</desc>\n";
  o << "<rect x=\"0\" y=\"0\" width=\"" << width << "\" height=\"" << height << "\" fill=\"" << faceColour
    << "\" stroke=\"#000000\"/>\n";
  o << "<rect x=\"2\" y=\"2\" width=\"" << width - 4 << "\" height=\"" << captionHeight - 4 << "\" fill=\""
    << ((w->style & WS_DISABLED) ? greyColour : "#000080") << "\"/>\n";
  // A window caption has no mnemonics, so an ampersand in it is shown as it is.
  o << "<text x=\"6\" y=\"" << captionHeight - 7 << "\" fill=\"#ffffff\" font-weight=\"bold\">" << escape(caption)
    << "</text>\n";
  o << body.str();
  o << "</svg>\n";
  return o.str();
}

}  // namespace sim
