// Feedback buffers and selection buffers read back as records, for
// comparing the driver's answers with a reference's: the feedback tokens with
// their vertices, and the selection hit records with their depths and names.
#pragma once
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

#include "GL/gl.h"

namespace feedbacktest {

struct FeedbackItem {
  GLfloat token = 0;
  std::vector<std::vector<GLfloat>> vertices;  // each of the type's values
  GLfloat passThrough = 0;
};

inline int valuesPerVertex(GLenum type) {
  switch (type) {
    case GL_2D: return 2;
    case GL_3D: return 3;
    case GL_3D_COLOR: return 7;
    case GL_3D_COLOR_TEXTURE: return 11;
    default: return 12;  // GL_4D_COLOR_TEXTURE
  }
}

// The items of `count` values of a feedback buffer; an item cut short by the
// end of the values is dropped.
inline std::vector<FeedbackItem> parseFeedback(const std::vector<GLfloat>& buffer, GLint count, GLenum type) {
  std::vector<FeedbackItem> items;
  const int k = valuesPerVertex(type);
  size_t i = 0;
  const size_t n = count < 0 ? 0 : static_cast<size_t>(count);
  auto take = [&](FeedbackItem& item, size_t vertices) {
    for (size_t v = 0; v < vertices; ++v) {
      if (i + k > n) return false;
      item.vertices.emplace_back(buffer.begin() + static_cast<std::ptrdiff_t>(i),
                                 buffer.begin() + static_cast<std::ptrdiff_t>(i + k));
      i += k;
    }
    return true;
  };
  while (i < n) {
    FeedbackItem item;
    item.token = buffer[i++];
    bool whole = true;
    if (item.token == GL_PASS_THROUGH_TOKEN) {
      whole = i < n;
      if (whole) item.passThrough = buffer[i++];
    } else if (item.token == GL_POINT_TOKEN || item.token == GL_BITMAP_TOKEN || item.token == GL_DRAW_PIXEL_TOKEN ||
               item.token == GL_COPY_PIXEL_TOKEN) {
      whole = take(item, 1);
    } else if (item.token == GL_LINE_TOKEN || item.token == GL_LINE_RESET_TOKEN) {
      whole = take(item, 2);
    } else if (item.token == GL_POLYGON_TOKEN) {
      whole = i < n;
      if (whole) whole = take(item, static_cast<size_t>(buffer[i++]));
    } else {
      whole = false;  // not a token: the rest cannot be read
      i = n;
    }
    if (whole) items.push_back(item);
  }
  return items;
}

// What GL leaves open about a polygon record: the vertex it starts at (and,
// for `eitherWinding`, the direction it goes round). The record starts at its
// vertex with the smallest x, then y, going the way whose second vertex is
// smaller when either way is allowed.
inline void normalisePolygon(FeedbackItem& item, bool eitherWinding) {
  auto less = [](const std::vector<GLfloat>& a, const std::vector<GLfloat>& b) {
    const float e = 1e-3f;
    if (std::fabs(a[0] - b[0]) > e) return a[0] < b[0];
    return a[1] < b[1] - e;
  };
  auto& v = item.vertices;
  if (v.empty()) return;
  const auto first = std::min_element(v.begin(), v.end(), less);
  std::rotate(v.begin(), first, v.end());
  if (eitherWinding && v.size() > 2 && less(v.back(), v[1])) std::reverse(v.begin() + 1, v.end());
}

// A quad is two triangle records sharing an edge, split either way: each
// pair of polygon records of three vertices becomes the quad they cover,
// going round the same way.
inline void mergeQuadPairs(std::vector<FeedbackItem>& items) {
  auto same = [](const std::vector<GLfloat>& a, const std::vector<GLfloat>& b) {
    return std::fabs(a[0] - b[0]) < 1e-2f && std::fabs(a[1] - b[1]) < 1e-2f;
  };
  std::vector<FeedbackItem> out;
  for (size_t i = 0; i < items.size(); ++i) {
    const bool pair = i + 1 < items.size() && items[i].token == GL_POLYGON_TOKEN &&
                      items[i + 1].token == GL_POLYGON_TOKEN && items[i].vertices.size() == 3 &&
                      items[i + 1].vertices.size() == 3;
    if (!pair) {
      out.push_back(items[i]);
      continue;
    }
    const auto& a = items[i].vertices;
    const auto& b = items[i + 1].vertices;
    // The vertex of b that a lacks goes between the two shared vertices.
    int extra = -1;
    for (int k = 0; k < 3; ++k)
      if (!same(b[k], a[0]) && !same(b[k], a[1]) && !same(b[k], a[2])) extra = k;
    bool merged = false;
    if (extra >= 0) {
      // b goes round its shared edge from b[extra + 1] to b[extra + 2]; a
      // goes the other way, and the quad takes b's vertex between the two.
      const auto& before = b[(extra + 2) % 3];
      for (int k = 0; k < 3 && !merged; ++k) {
        if (!same(a[k], before) || !same(a[(k + 1) % 3], b[(extra + 1) % 3])) continue;
        FeedbackItem q = items[i];
        q.vertices.insert(q.vertices.begin() + k + 1, b[extra]);
        out.push_back(q);
        merged = true;
      }
    }
    if (merged) {
      ++i;
    } else {
      out.push_back(items[i]);
    }
  }
  items = out;
}

inline bool lessPosition(const std::vector<GLfloat>& a, const std::vector<GLfloat>& b) {
  const float e = 1e-2f;
  if (std::fabs(a[0] - b[0]) > e) return a[0] < b[0];
  return a[1] < b[1] - e;
}

// Outline edges in whatever order and direction: each line record from its
// smaller end, the records sorted.
inline void sortLines(std::vector<FeedbackItem>& items) {
  std::vector<FeedbackItem> lines, rest;
  for (FeedbackItem& it : items) {
    const bool line = it.token == GL_LINE_TOKEN || it.token == GL_LINE_RESET_TOKEN;
    if (line && lessPosition(it.vertices[1], it.vertices[0])) std::swap(it.vertices[0], it.vertices[1]);
    (line ? lines : rest).push_back(it);
  }
  std::stable_sort(lines.begin(), lines.end(), [](const FeedbackItem& a, const FeedbackItem& b) {
    if (lessPosition(a.vertices[0], b.vertices[0])) return true;
    if (lessPosition(b.vertices[0], a.vertices[0])) return false;
    return lessPosition(a.vertices[1], b.vertices[1]);
  });
  items = rest;
  items.insert(items.end(), lines.begin(), lines.end());
}

// Twice the signed area a polygon record covers, in window coordinates.
inline double polygonArea(const FeedbackItem& it) {
  double a = 0;
  const auto& v = it.vertices;
  for (size_t i = 0; i < v.size(); ++i) {
    const auto& p = v[i];
    const auto& q = v[(i + 1) % v.size()];
    a += static_cast<double>(p[0]) * q[1] - static_cast<double>(q[0]) * p[1];
  }
  return a;
}

// Clipped polygons as what they cover: one polygon record of every distinct
// vertex, sorted, and the area all of them cover together.
inline double coverPolygons(std::vector<FeedbackItem>& items) {
  FeedbackItem cover;
  cover.token = GL_POLYGON_TOKEN;
  double area = 0;
  std::vector<FeedbackItem> rest;
  for (const FeedbackItem& it : items) {
    if (it.token != GL_POLYGON_TOKEN) {
      rest.push_back(it);
      continue;
    }
    area += polygonArea(it);
    for (const auto& v : it.vertices) {
      const bool known = std::any_of(cover.vertices.begin(), cover.vertices.end(), [&](const std::vector<GLfloat>& c) {
        return !lessPosition(c, v) && !lessPosition(v, c);
      });
      if (!known) cover.vertices.push_back(v);
    }
  }
  std::sort(cover.vertices.begin(), cover.vertices.end(), lessPosition);
  items = rest;
  items.push_back(cover);
  return area;
}

inline std::string describe(const std::vector<FeedbackItem>& items) {
  std::ostringstream s;
  for (const FeedbackItem& it : items) {
    s << it.token;
    if (it.token == GL_PASS_THROUGH_TOKEN) s << " " << it.passThrough;
    for (const auto& v : it.vertices) {
      s << " (";
      for (size_t c = 0; c < v.size(); ++c) s << (c ? " " : "") << v[c];
      s << ")";
    }
    s << "\n";
  }
  return s.str();
}

// One hit record of a selection buffer.
struct Hit {
  std::vector<GLuint> names;
  GLuint minDepth = 0, maxDepth = 0;
};

inline std::vector<Hit> parseHits(const std::vector<GLuint>& buffer, GLint hits) {
  std::vector<Hit> out;
  size_t i = 0;
  for (GLint h = 0; h < hits && i + 3 <= buffer.size(); ++h) {
    Hit hit;
    const GLuint names = buffer[i];
    hit.minDepth = buffer[i + 1];
    hit.maxDepth = buffer[i + 2];
    i += 3;
    for (GLuint k = 0; k < names && i < buffer.size(); ++k) hit.names.push_back(buffer[i++]);
    out.push_back(hit);
  }
  return out;
}

}  // namespace feedbacktest
