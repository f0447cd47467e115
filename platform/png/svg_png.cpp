// The desk's SVG pages drawn into a pixel buffer (shapes by coverage, text
// through FreeType) and written as PNG.
#include "png/svg_png.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "png/png_writer.h"

namespace sim {

namespace {

// Turns SVG text into pixels and hands them to the PNG writer. parse flattens the markup into a
// list of elements in document order, and writeSvgAsPng walks that list once, so a later element
// paints over an earlier one. Shapes and glyphs are reduced to pixels with a coverage from 0 to 1,
// and all of them reach the buffer through Canvas::blend, which clips. Fonts::run either draws or
// just measures, so anchored text can be measured before it is placed. The first element must be
// the svg root, which gives the picture's size and default font size.
constexpr const char* FONT_REGULAR = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
constexpr const char* FONT_BOLD = "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf";
constexpr double DEFAULT_FONT_PX = 11.0;

struct Colour {
  uint8_t r, g, b;
};

std::optional<Colour> parseColour(const std::string& s) {
  // The casts keep the low eight bits of each shift: "#ff8000" reads as 0xff8000 and gives r 255,
  // g 128, b 0.
  if (s.size() == 7 && s[0] == '#') {
    const unsigned long v = std::strtoul(s.c_str() + 1, nullptr, 16);
    return Colour{static_cast<uint8_t>(v >> 16), static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v)};
  }
  return std::nullopt;  // "none" and anything else: not painted
}

std::string unescape(const std::string& s) {
  static const std::pair<const char*, char> kEntities[] = {
      {"&amp;", '&'}, {"&lt;", '<'}, {"&gt;", '>'}, {"&quot;", '"'}, {"&apos;", '\''}};
  // One pass from left to right, so what an entity produced is not decoded again: "&amp;lt;"
  // becomes "&lt;" and stays so. Unlisted entities are copied as they stand.
  std::string out;
  for (size_t i = 0; i < s.size();) {
    bool done = false;
    if (s[i] == '&')
      for (auto [name, c] : kEntities) {
        const size_t n = std::strlen(name);
        if (s.compare(i, n, name) == 0) {
          out += c, i += n, done = true;
          break;
        }
      }
    if (!done) out += s[i++];
  }
  return out;
}

class Canvas {
 public:
  // Starts white, with three bytes per pixel and no padding between rows.
  Canvas(int w, int h) : w_(w), h_(h), rgb_(static_cast<size_t>(w) * h * 3, 255) {}
  int width() const { return w_; }
  int height() const { return h_; }
  const std::vector<uint8_t>& rgb() const { return rgb_; }

  // Ignores positions off the canvas, so the shape methods may loop over bounds that reach outside
  // it. Black at 0.5 over white gives 127.5, which rounds to 128.
  void blend(int x, int y, Colour c, double a) {
    if (x < 0 || y < 0 || x >= w_ || y >= h_ || a <= 0) return;
    a = std::min(a, 1.0);
    uint8_t* p = &rgb_[(static_cast<size_t>(y) * w_ + x) * 3];
    const uint8_t src[3] = {c.r, c.g, c.b};
    for (int k = 0; k < 3; ++k) p[k] = static_cast<uint8_t>(std::lround(p[k] * (1 - a) + src[k] * a));
  }
  // Paints each pixel the rectangle touches at full strength: x 1.5 with w 2 fills columns 1, 2
  // and 3.
  void fillRect(double x, double y, double w, double h, Colour c) {
    for (int j = static_cast<int>(std::floor(y)); j < static_cast<int>(std::ceil(y + h)); ++j)
      for (int i = static_cast<int>(std::floor(x)); i < static_cast<int>(std::ceil(x + w)); ++i) blend(i, j, c, 1);
  }
  // A stroke of width sw along a segment, by distance from pixel centres.
  void segment(double x0, double y0, double x1, double y1, double sw, Colour c) {
    const double half = std::max(sw, 1.0) / 2;
    const int i0 = static_cast<int>(std::floor(std::min(x0, x1) - half)),
              i1 = static_cast<int>(std::ceil(std::max(x0, x1) + half));
    const int j0 = static_cast<int>(std::floor(std::min(y0, y1) - half)),
              j1 = static_cast<int>(std::ceil(std::max(y0, y1) + half));
    const double dx = x1 - x0, dy = y1 - y0, len2 = dx * dx + dy * dy;
    for (int j = j0; j <= j1; ++j)
      for (int i = i0; i <= i1; ++i) {
        const double px = i + 0.5, py = j + 0.5;
        // t marks the point of the segment nearest to the pixel centre; holding it to 0..1 makes
        // the ends round. A segment of no length takes t 0, which avoids dividing by zero and
        // draws a dot.
        double t = len2 > 0 ? ((px - x0) * dx + (py - y0) * dy) / len2 : 0;
        t = std::clamp(t, 0.0, 1.0);
        const double d = std::hypot(px - (x0 + t * dx), py - (y0 + t * dy));
        // With width 1, a horizontal line at y 10.5 fills row 10 alone, while one at y 10 gives
        // rows 9 and 10 half coverage each.
        blend(i, j, c, std::clamp(half + 0.5 - d, 0.0, 1.0));
      }
  }
  // Fills by the even-odd rule: each row is cut at the height of its pixel centres and painted
  // between pairs of crossings. The last point joins back to the first.
  void polygon(const std::vector<std::pair<double, double>>& pts, Colour c) {
    if (pts.size() < 3) return;
    double ymin = pts[0].second, ymax = ymin;
    for (auto& p : pts) ymin = std::min(ymin, p.second), ymax = std::max(ymax, p.second);
    for (int j = static_cast<int>(std::floor(ymin)); j <= static_cast<int>(std::ceil(ymax)); ++j) {
      const double py = j + 0.5;
      std::vector<double> xs;
      for (size_t k = 0; k < pts.size(); ++k) {
        auto a = pts[k], b = pts[(k + 1) % pts.size()];
        // Treating a point on the line as above it keeps the number of crossings even when the
        // line meets a vertex. A horizontal edge has both ends on one side, so the division never
        // sees a zero height.
        if ((a.second <= py) != (b.second <= py))
          xs.push_back(a.first + (py - a.second) * (b.first - a.first) / (b.second - a.second));
      }
      std::sort(xs.begin(), xs.end());
      // A pixel is painted when its centre lies from the left crossing up to, but not on, the
      // right one, so neighbours do not both paint a shared edge. Crossings 2.2 and 5.5 give
      // columns 2, 3 and 4.
      for (size_t k = 0; k + 1 < xs.size(); k += 2)
        for (int i = static_cast<int>(std::ceil(xs[k] - 0.5)); i < static_cast<int>(std::ceil(xs[k + 1] - 0.5)); ++i)
          blend(i, j, c, 1);
    }
  }
  void disc(double cx, double cy, double r, Colour c, bool ring) {
    for (int j = static_cast<int>(cy - r - 1); j <= static_cast<int>(cy + r + 1); ++j)
      for (int i = static_cast<int>(cx - r - 1); i <= static_cast<int>(cx + r + 1); ++i) {
        const double d = std::hypot(i + 0.5 - cx, j + 0.5 - cy);
        // The ring takes no width and fades out one pixel either side of the radius. With r 5, a
        // pixel centre 5.25 away gets 0.75 as a ring and 0.25 as a disc.
        const double a = ring ? std::clamp(1.0 - std::fabs(d - r), 0.0, 1.0) : std::clamp(r + 0.5 - d, 0.0, 1.0);
        blend(i, j, c, a);
      }
  }

 private:
  int w_, h_;
  std::vector<uint8_t> rgb_;
};

struct Element {
  std::string name;
  std::map<std::string, std::string> attrs;
  std::string inner;  // text elements: their content, markup included
};

// The elements of the document in order; text elements keep their content.
std::vector<Element> parse(const std::string& svg) {
  std::vector<Element> out;
  size_t i = 0;
  while ((i = svg.find('<', i)) != std::string::npos) {
    if (svg.compare(i, 2, "</") == 0 || svg.compare(i, 2, "<?") == 0) {
      i = svg.find('>', i);
      if (i == std::string::npos) break;
      continue;
    }
    const size_t end = svg.find('>', i);
    if (end == std::string::npos) break;
    std::string tag = svg.substr(i + 1, end - i - 1);
    Element e;
    size_t p = tag.find_first_of(" /");
    e.name = tag.substr(0, p);
    // Reads name="value" pairs, with values in double quotes. p steps from one name to the next
    // until the tag ends or a closing slash is met.
    while (p != std::string::npos) {
      const size_t eq = tag.find('=', p);
      if (eq == std::string::npos) break;
      const size_t q1 = tag.find('"', eq), q2 = q1 == std::string::npos ? q1 : tag.find('"', q1 + 1);
      if (q2 == std::string::npos) break;
      size_t nameStart = tag.find_first_not_of(' ', p);
      e.attrs[tag.substr(nameStart, eq - nameStart)] = unescape(tag.substr(q1 + 1, q2 - q1 - 1));
      p = tag.find_first_not_of(' ', q2 + 1);
      if (p != std::string::npos && tag[p] == '/') break;
    }
    i = end + 1;
    // Content is taken whole up to the end tag, so a tspan inside a text does not become an
    // element of its own; textContent reads it later.
    if (e.name == "text" || e.name == "title" || e.name == "desc") {
      const std::string close = "</" + e.name + ">";
      const size_t c = svg.find(close, i);
      if (c == std::string::npos) break;
      e.inner = svg.substr(i, c - i);
      i = c + close.size();
    }
    out.push_back(std::move(e));
  }
  return out;
}

double num(const Element& e, const char* name, double fallback = 0) {
  auto it = e.attrs.find(name);
  return it == e.attrs.end() ? fallback : std::atof(it->second.c_str());
}
std::optional<Colour> colour(const Element& e, const char* name, const char* fallback) {
  auto it = e.attrs.find(name);
  // The fallback serves a missing attribute. One that is present but not understood gives no
  // colour, not the fallback.
  return parseColour(it == e.attrs.end() ? fallback : it->second);
}
std::vector<std::pair<double, double>> points(const Element& e) {
  std::vector<std::pair<double, double>> v;
  auto it = e.attrs.find("points");
  if (it == e.attrs.end()) return v;
  const char* s = it->second.c_str();
  char* next = nullptr;
  while (true) {
    const double x = std::strtod(s, &next);
    if (next == s) break;
    // strtod skips leading blanks itself, so just the comma needs stepping over. "10,20 30" yields
    // the one point (10, 20), as the lone 30 has no partner.
    s = next + (*next == ',' ? 1 : 0);
    const double y = std::strtod(s, &next);
    if (next == s) break;
    v.push_back({x, y});
    s = next;
  }
  return v;
}

class Fonts {
 public:
  Fonts() {
    ok_ = FT_Init_FreeType(&lib_) == 0 && FT_New_Face(lib_, FONT_REGULAR, 0, &regular_) == 0 &&
          FT_New_Face(lib_, FONT_BOLD, 0, &bold_) == 0;
  }
  ~Fonts() {
    // Faces go before the library, since FT_Done_FreeType also discards the faces that belong to
    // it.
    if (bold_) FT_Done_Face(bold_);
    if (regular_) FT_Done_Face(regular_);
    if (lib_) FT_Done_FreeType(lib_);
  }
  bool ok() const { return ok_; }
  // Draws (or only measures) a run of text; returns its advance in pixels.
  double run(Canvas* canvas, const std::string& text, const std::vector<bool>& underline, double x, double y,
             double size, bool boldFace, Colour c) {
    FT_Face face = boldFace ? bold_ : regular_;
    FT_Set_Pixel_Sizes(face, 0, static_cast<FT_UInt>(std::lround(size)));
    // The pen keeps its fraction and is rounded afresh for each glyph, so rounding errors do not
    // add up along the run.
    double pen = x;
    for (size_t k = 0; k < text.size(); ++k) {
      if (FT_Load_Char(face, static_cast<unsigned char>(text[k]), FT_LOAD_RENDER) != 0) continue;
      const FT_GlyphSlot g = face->glyph;
      if (canvas) {
        // bitmap_top counts upwards from the baseline while rows count downwards, hence the
        // subtraction: baseline 20 with top 8 starts at row 12.
        const int gx = static_cast<int>(std::lround(pen)) + g->bitmap_left,
                  gy = static_cast<int>(std::lround(y)) - g->bitmap_top;
        for (unsigned r = 0; r < g->bitmap.rows; ++r)
          for (unsigned q = 0; q < g->bitmap.width; ++q)
            canvas->blend(gx + static_cast<int>(q), gy + static_cast<int>(r), c,
                          g->bitmap.buffer[r * static_cast<unsigned>(g->bitmap.pitch) + q] / 255.0);
        if (k < underline.size() && underline[k]) canvas->segment(pen, y + 2, pen + g->advance.x / 64.0, y + 2, 1, c);
      }
      // The advance is in 64ths of a pixel, so 448 moves the pen by 7. It is added when measuring
      // too.
      pen += g->advance.x / 64.0;
    }
    return pen - x;
  }

 private:
  FT_Library lib_ = nullptr;
  FT_Face regular_ = nullptr, bold_ = nullptr;
  bool ok_ = false;
};

// A text element's characters, and which of them an underlined span holds.
void textContent(const std::string& inner, std::string& text, std::vector<bool>& underline) {
  bool under = false;
  for (size_t i = 0; i < inner.size();) {
    if (inner[i] == '<') {
      const size_t end = inner.find('>', i);
      if (end == std::string::npos) break;
      const std::string tag = inner.substr(i, end - i + 1);
      under = tag.rfind("<tspan", 0) == 0 && tag.find("underline") != std::string::npos;
      if (tag.rfind("</tspan", 0) == 0) under = false;
      i = end + 1;
      continue;
    }
    const size_t next = inner.find('<', i);
    // Entities are decoded before counting, so underline keeps one flag per byte of text:
    // "a&amp;b" adds three of each.
    const std::string part = unescape(inner.substr(i, next == std::string::npos ? std::string::npos : next - i));
    text += part;
    underline.insert(underline.end(), part.size(), under);
    i = next == std::string::npos ? inner.size() : next;
  }
}

}  // namespace

bool writeSvgAsPng(const std::string& svg, const std::string& path) {
  std::vector<Element> elements = parse(svg);
  if (elements.empty() || elements[0].name != "svg") return false;
  const int w = static_cast<int>(num(elements[0], "width")), h = static_cast<int>(num(elements[0], "height"));
  // The limit bounds the buffer: 8192 by 8192 takes 201,326,592 bytes. A missing width or height
  // reads as 0 and is refused here too.
  if (w <= 0 || h <= 0 || w > 8192 || h > 8192) return false;
  const double baseSize = num(elements[0], "font-size", DEFAULT_FONT_PX);
  Fonts fonts;
  if (!fonts.ok()) return false;
  Canvas canvas(w, h);
  for (const Element& e : elements) {
    if (e.name == "rect") {
      const double x = num(e, "x"), y = num(e, "y"), rw = num(e, "width"), rh = num(e, "height");
      // Fill goes before stroke so that the outline stays visible on top of it.
      if (auto f = colour(e, "fill", "#000000")) canvas.fillRect(x, y, rw, rh, *f);
      if (auto s = colour(e, "stroke", "none")) {
        const double sw = num(e, "stroke-width", 1);
        canvas.segment(x, y, x + rw, y, sw, *s), canvas.segment(x + rw, y, x + rw, y + rh, sw, *s);
        canvas.segment(x + rw, y + rh, x, y + rh, sw, *s), canvas.segment(x, y + rh, x, y, sw, *s);
      }
    } else if (e.name == "circle") {
      const double cx = num(e, "cx"), cy = num(e, "cy"), r = num(e, "r");
      if (auto f = colour(e, "fill", "#000000")) canvas.disc(cx, cy, r, *f, false);
      if (auto s = colour(e, "stroke", "none")) canvas.disc(cx, cy, r, *s, true);
    } else if (e.name == "polyline" || e.name == "polygon") {
      auto pts = points(e);
      if (e.name == "polygon")
        if (auto f = colour(e, "fill", "#000000")) canvas.polygon(pts, *f);
      if (auto s = colour(e, "stroke", "none"))
        for (size_t k = 0; k + 1 < pts.size(); ++k)
          canvas.segment(pts[k].first, pts[k].second, pts[k + 1].first, pts[k + 1].second, num(e, "stroke-width", 1),
                         *s);
    } else if (e.name == "text") {
      std::string text;
      std::vector<bool> underline;
      textContent(e.inner, text, underline);
      const double size = e.attrs.count("font-size") ? num(e, "font-size") : baseSize;
      const bool bold = e.attrs.count("font-weight") && e.attrs.at("font-weight") == "bold";
      const Colour c = colour(e, "fill", "#000000").value_or(Colour{0, 0, 0});
      double x = num(e, "x");
      const std::string anchor = e.attrs.count("text-anchor") ? e.attrs.at("text-anchor") : "start";
      if (anchor != "start") {
        // A null canvas makes this a measurement. With x 100 and an advance of 40, "middle" starts
        // at 80 and "end" at 60.
        const double advance = fonts.run(nullptr, text, underline, 0, 0, size, bold, c);
        x -= anchor == "middle" ? advance / 2 : advance;
      }
      fonts.run(&canvas, text, underline, x, num(e, "y"), size, bold, c);
    }
  }
  return writePngRgb(path, w, h, canvas.rgb());
}

}  // namespace sim
