// The vertex-attribute entry points' work: glColor, glNormal3, glTexCoord,
// glEdgeFlag and glVertex convert their arguments to floats and write them
// straight into the current vertex input buffer through the context's input
// pointer set, at the slot of the next vertex, setting the attribute's given
// bit there. glVertex also advances the vertex count and hands the buffer to
// the cut logic once it has passed its room. Inline: the entry points run
// once per attribute per vertex, and do no call of their own but that one.
#pragma once
#include <bit>
#include <cstdint>

#include "GL/gl.h"
#include "oglnt/gl_context.h"
#include "oglnt/zira/pipeline_routines.h"
#include "oglnt/zira/vertex_input_buffer.h"

namespace vertex_attribute {

// The reciprocals the conversions multiply by, as single-precision values.
inline constexpr double kOneOver255 = std::bit_cast<float>(0x3B808081u);    // 1/255
inline constexpr double kOneOver65535 = std::bit_cast<float>(0x37800080u);  // 1/65535
inline constexpr double kOneOver2To32 = std::bit_cast<float>(0x2F800000u);  // 1/(2^32 - 1), taken as 2^-32

// Conversions of one component. Each is formed in double precision, where it
// is exact, and rounded to single precision once, when it is stored.
inline double colorPart(GLbyte c) { return (2.0 * c + 1.0) * kOneOver255; }
inline double colorPart(GLubyte c) { return c * kOneOver255; }
inline double colorPart(GLshort c) { return (2.0 * c + 1.0) * kOneOver65535; }
inline double colorPart(GLushort c) { return c * kOneOver65535; }
inline double colorPart(GLint c) { return (2.0 * c + 1.0) * kOneOver2To32; }
inline double colorPart(GLuint c) { return c * kOneOver2To32; }
inline double colorPart(GLfloat c) { return c; }
inline double colorPart(GLdouble c) { return c; }

inline double normalPart(GLbyte c) { return (2.0 * c + 1.0) * kOneOver255; }
inline double normalPart(GLshort c) { return (2.0 * c + 1.0) * kOneOver65535; }
inline double normalPart(GLint c) { return (2.0 * c + 1.0) * kOneOver2To32; }
inline double normalPart(GLfloat c) { return c; }
inline double normalPart(GLdouble c) { return c; }

// Texture and vertex coordinates: the value itself.
template <class T>
inline float coordinate(T c) {
  return static_cast<float>(c);
}

// A value rounded to single precision through memory: the i386 build keeps
// intermediate results wider in its registers.
inline float rounded(float v) {
  volatile float s = v;
  return s;
}

// The stores of one attribute at slot i of the current buffer, shared by the
// entry points (slot vertexCount) and the array fetchers (a run of slots).
inline void colorAt(const InputPointerSet& in, LONG i, double red, double green, double blue, double alpha) {
  float* c = in.colors + 4 * i;
  c[0] = static_cast<float>(red * COLOR_SCALE);
  c[1] = static_cast<float>(green * COLOR_SCALE);
  c[2] = static_cast<float>(blue * COLOR_SCALE);
  c[3] = static_cast<float>(alpha * COLOR_SCALE);
  setGivenBit(in.colorGivenBits, static_cast<int>(i));
}

inline void normalAt(const InputPointerSet& in, LONG i, double x, double y, double z) {
  in.normalPlanes[NORMAL_X * VERTEX_BUFFER_CAPACITY + i] = static_cast<float>(x);
  in.normalPlanes[NORMAL_Y * VERTEX_BUFFER_CAPACITY + i] = static_cast<float>(y);
  in.normalPlanes[NORMAL_Z * VERTEX_BUFFER_CAPACITY + i] = static_cast<float>(z);
  setGivenBit(in.normalGivenBits, static_cast<int>(i));
}

inline void texCoordSTAt(const InputPointerSet& in, LONG i, float s, float t) {
  in.stPlanes[PLANE_S * VERTEX_BUFFER_CAPACITY + i] = s;
  in.stPlanes[PLANE_T * VERTEX_BUFFER_CAPACITY + i] = t;
  setGivenBit(in.stGivenBits, static_cast<int>(i));
}

inline void texCoordSTRQAt(const InputPointerSet& in, LONG i, float s, float t, float r, float q) {
  texCoordSTAt(in, i, s, t);
  in.rqPlanes[PLANE_R * VERTEX_BUFFER_CAPACITY + i] = r;
  in.rqPlanes[PLANE_Q * VERTEX_BUFFER_CAPACITY + i] = q;
  setGivenBit(in.rqGivenBits, static_cast<int>(i));
}

// The edge-flag value bit of slot i, and its given bit.
inline void edgeFlagAt(const InputPointerSet& in, LONG i, GLboolean flag) {
  setGivenBit(in.edgeFlagGivenBits, static_cast<int>(i));
  if (flag != 0)
    setGivenBit(in.edgeFlagValues, static_cast<int>(i));
  else
    clearGivenBit(in.edgeFlagValues, static_cast<int>(i));
}

inline void positionAt(const InputPointerSet& in, LONG i, float x, float y, float z) {
  float* p = in.positionPlanes;
  p[PLANE_X * VERTEX_BUFFER_CAPACITY + i] = x;
  p[PLANE_Y * VERTEX_BUFFER_CAPACITY + i] = y;
  p[PLANE_Z * VERTEX_BUFFER_CAPACITY + i] = z;
  p[PLANE_W * VERTEX_BUFFER_CAPACITY + i] = 1.0f;
}

// A positive w divides the position (times its reciprocal, formed once). A w
// of 0, below 0 or NaN has no such quotient that keeps the vertex's side of
// the eye, and 1/0 would feed infinities to the stages: the vertex is kept as
// given, w in its plane, for the transform to treat homogeneously (the
// context's wNotPositive then marks the buffer).
inline void position4At(GLContext* gc, LONG i, float x, float y, float z, float w) {
  float* p = gc->inputPointers.positionPlanes;
  if (w > 0.0f) {
    const float r = rounded(1.0f / w);
    p[PLANE_X * VERTEX_BUFFER_CAPACITY + i] = x * r;
    p[PLANE_Y * VERTEX_BUFFER_CAPACITY + i] = y * r;
    p[PLANE_Z * VERTEX_BUFFER_CAPACITY + i] = z * r;
    p[PLANE_W * VERTEX_BUFFER_CAPACITY + i] = 1.0f;
  } else {
    p[PLANE_X * VERTEX_BUFFER_CAPACITY + i] = x;
    p[PLANE_Y * VERTEX_BUFFER_CAPACITY + i] = y;
    p[PLANE_Z * VERTEX_BUFFER_CAPACITY + i] = z;
    p[PLANE_W * VERTEX_BUFFER_CAPACITY + i] = w;
    gc->wNotPositive = 1;
  }
}

inline void color(GLContext* gc, double red, double green, double blue, double alpha) {
  colorAt(gc->inputPointers, gc->vertexCount, red, green, blue, alpha);
}

inline void normal(GLContext* gc, double x, double y, double z) {
  normalAt(gc->inputPointers, gc->vertexCount, x, y, z);
}

inline void texCoordST(GLContext* gc, float s, float t) { texCoordSTAt(gc->inputPointers, gc->vertexCount, s, t); }

inline void texCoordSTRQ(GLContext* gc, float s, float t, float r, float q) {
  texCoordSTRQAt(gc->inputPointers, gc->vertexCount, s, t, r, q);
}

inline void edgeFlag(GLContext* gc, GLboolean flag) {
  const LONG i = gc->vertexCount;
  gc->lastEdgeFlagIndex = i;
  gc->currentEdgeFlag = flag;
  edgeFlagAt(gc->inputPointers, i, flag);
}

// The steps after a position is stored: the next slot's flag word cleared,
// the count advanced, and past the room the cut logic.
inline void vertexStored(GLContext* gc, LONG i) {
  gc->inputPointers.flagWords[i + 1] = 0;
  gc->vertexCount = i + 1;
  if (i >= gc->vertexRoom) warpfOverflowInputBufferProcessing(gc);
}

inline void vertex(GLContext* gc, float x, float y, float z) {
  const LONG i = gc->vertexCount;
  positionAt(gc->inputPointers, i, x, y, z);
  vertexStored(gc, i);
}

inline void vertex4(GLContext* gc, float x, float y, float z, float w) {
  const LONG i = gc->vertexCount;
  position4At(gc, i, x, y, z, w);
  vertexStored(gc, i);
}

// ---------------------------------------------------------------------------
// The entry points' bodies, named as the entry points without "gl".

#define VA_COLOR_TYPE(suffix, T)                                                   \
  inline void Color3##suffix(GLContext* gc, T r, T g, T b) {                       \
    color(gc, colorPart(r), colorPart(g), colorPart(b), 1.0);                      \
  }                                                                                \
  inline void Color3##suffix##v(GLContext* gc, const T* v) {                       \
    color(gc, colorPart(v[0]), colorPart(v[1]), colorPart(v[2]), 1.0);             \
  }                                                                                \
  inline void Color4##suffix(GLContext* gc, T r, T g, T b, T a) {                  \
    color(gc, colorPart(r), colorPart(g), colorPart(b), colorPart(a));             \
  }                                                                                \
  inline void Color4##suffix##v(GLContext* gc, const T* v) {                       \
    color(gc, colorPart(v[0]), colorPart(v[1]), colorPart(v[2]), colorPart(v[3])); \
  }
VA_COLOR_TYPE(b, GLbyte)
VA_COLOR_TYPE(d, GLdouble)
VA_COLOR_TYPE(f, GLfloat)
VA_COLOR_TYPE(i, GLint)
VA_COLOR_TYPE(s, GLshort)
VA_COLOR_TYPE(ub, GLubyte)
VA_COLOR_TYPE(ui, GLuint)
VA_COLOR_TYPE(us, GLushort)
#undef VA_COLOR_TYPE

#define VA_NORMAL_TYPE(suffix, T)                                     \
  inline void Normal3##suffix(GLContext* gc, T x, T y, T z) {         \
    normal(gc, normalPart(x), normalPart(y), normalPart(z));          \
  }                                                                   \
  inline void Normal3##suffix##v(GLContext* gc, const T* v) {         \
    normal(gc, normalPart(v[0]), normalPart(v[1]), normalPart(v[2])); \
  }
VA_NORMAL_TYPE(b, GLbyte)
VA_NORMAL_TYPE(d, GLdouble)
VA_NORMAL_TYPE(f, GLfloat)
VA_NORMAL_TYPE(i, GLint)
VA_NORMAL_TYPE(s, GLshort)
#undef VA_NORMAL_TYPE

#define VA_COORD_TYPE(suffix, T)                                                                                      \
  inline void TexCoord1##suffix(GLContext* gc, T s) { texCoordST(gc, coordinate(s), 0.0f); }                          \
  inline void TexCoord1##suffix##v(GLContext* gc, const T* v) { texCoordST(gc, coordinate(v[0]), 0.0f); }             \
  inline void TexCoord2##suffix(GLContext* gc, T s, T t) { texCoordST(gc, coordinate(s), coordinate(t)); }            \
  inline void TexCoord2##suffix##v(GLContext* gc, const T* v) { texCoordST(gc, coordinate(v[0]), coordinate(v[1])); } \
  inline void TexCoord3##suffix(GLContext* gc, T s, T t, T r) {                                                       \
    texCoordSTRQ(gc, coordinate(s), coordinate(t), coordinate(r), 1.0f);                                              \
  }                                                                                                                   \
  inline void TexCoord3##suffix##v(GLContext* gc, const T* v) {                                                       \
    texCoordSTRQ(gc, coordinate(v[0]), coordinate(v[1]), coordinate(v[2]), 1.0f);                                     \
  }                                                                                                                   \
  inline void TexCoord4##suffix(GLContext* gc, T s, T t, T r, T q) {                                                  \
    texCoordSTRQ(gc, coordinate(s), coordinate(t), coordinate(r), coordinate(q));                                     \
  }                                                                                                                   \
  inline void TexCoord4##suffix##v(GLContext* gc, const T* v) {                                                       \
    texCoordSTRQ(gc, coordinate(v[0]), coordinate(v[1]), coordinate(v[2]), coordinate(v[3]));                         \
  }                                                                                                                   \
  inline void Vertex2##suffix(GLContext* gc, T x, T y) { vertex(gc, coordinate(x), coordinate(y), 0.0f); }            \
  inline void Vertex2##suffix##v(GLContext* gc, const T* v) { vertex(gc, coordinate(v[0]), coordinate(v[1]), 0.0f); } \
  inline void Vertex3##suffix(GLContext* gc, T x, T y, T z) {                                                         \
    vertex(gc, coordinate(x), coordinate(y), coordinate(z));                                                          \
  }                                                                                                                   \
  inline void Vertex3##suffix##v(GLContext* gc, const T* v) {                                                         \
    vertex(gc, coordinate(v[0]), coordinate(v[1]), coordinate(v[2]));                                                 \
  }                                                                                                                   \
  inline void Vertex4##suffix(GLContext* gc, T x, T y, T z, T w) {                                                    \
    vertex4(gc, coordinate(x), coordinate(y), coordinate(z), coordinate(w));                                          \
  }                                                                                                                   \
  inline void Vertex4##suffix##v(GLContext* gc, const T* v) {                                                         \
    vertex4(gc, coordinate(v[0]), coordinate(v[1]), coordinate(v[2]), coordinate(v[3]));                              \
  }
VA_COORD_TYPE(d, GLdouble)
VA_COORD_TYPE(f, GLfloat)
VA_COORD_TYPE(i, GLint)
VA_COORD_TYPE(s, GLshort)
#undef VA_COORD_TYPE

inline void EdgeFlag(GLContext* gc, GLboolean flag) { edgeFlag(gc, flag); }
inline void EdgeFlagv(GLContext* gc, const GLboolean* flag) { edgeFlag(gc, *flag); }

}  // namespace vertex_attribute
