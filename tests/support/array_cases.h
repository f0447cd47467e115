// Client arrays of every type and size for the vertex-array tests: the
// values an array holds, one case per attribute, size and type with the
// immediate command that takes one of its elements, and how to point the
// context at it.
#pragma once
#include <climits>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "GL/gl.h"
#include "opengl32/opengl32.h"

namespace zt {

// The values an array of type T holds, component after component: the ends
// of the type's range, zero, small and odd values.
template <class T>
T sample(int k);
template <>
inline GLbyte sample(int k) {
  const GLbyte v[] = {-128, 127, 0, -1, 55, -77, 100, 3};
  return v[k % 8];
}
template <>
inline GLubyte sample(int k) {
  const GLubyte v[] = {0, 255, 128, 1, 200, 77, 13, 254};
  return v[k % 8];
}
template <>
inline GLshort sample(int k) {
  const GLshort v[] = {-32768, 32767, 0, -1, 1234, -4321, 300, 7};
  return v[k % 8];
}
template <>
inline GLushort sample(int k) {
  const GLushort v[] = {0, 65535, 32768, 1, 40000, 777, 12, 65534};
  return v[k % 8];
}
template <>
inline GLint sample(int k) {
  const GLint v[] = {INT_MIN, INT_MAX, 0, -1, 123456789, -987654, 300, 7};
  return v[k % 8];
}
template <>
inline GLuint sample(int k) {
  const GLuint v[] = {0, 0xFFFFFFFFu, 0x80000000u, 1, 3000000000u, 77, 12, 0xFFFFFFFEu};
  return v[k % 8];
}
template <>
inline GLfloat sample(int k) {
  const GLfloat v[] = {0.25f, -1.5f, 3.75f, 100.125f, -0.001f, 2.0f, 0.5f, 7.0f};
  return v[k % 8];
}
template <>
inline GLdouble sample(int k) {
  const GLdouble v[] = {1.0 / 3.0, -2.5, 0.1, 1000.7, -1e-5, 2.0, 0.5, 7.25};
  return v[k % 8];
}

enum class Attribute { COLOR, NORMAL, TEX_COORD, VERTEX };

constexpr int kElements = 5;

// One array type and size, with the immediate command that takes one element.
struct ArrayCase {
  std::string name;
  Attribute attribute;
  GLint size;
  GLenum type;
  int componentBytes;
  // Fills `bytes` with kElements elements `stride` bytes apart.
  std::function<void(std::vector<unsigned char>& bytes, int stride)> fill;
  std::function<void(const void* element)> immediate;
};

// Vertex arrays hold positions inside a 64 x 48 window's orthographic view:
// x from 4 and y from 6 upwards, z 0, and w 1 or 2 (x and y scaled by it).
template <class T>
T positionSample(int e, int c, int size) {
  const int w = size == 4 ? 1 + e % 2 : 1;
  switch (c) {
    case 0: return static_cast<T>((4 + 9 * e) * w);
    case 1: return static_cast<T>((6 + 7 * (e % 3)) * w);
    case 2: return static_cast<T>(0);
    default: return static_cast<T>(w);
  }
}

template <class T>
std::function<void(std::vector<unsigned char>&, int)> filler(int size, bool vertex) {
  return [size, vertex](std::vector<unsigned char>& bytes, int stride) {
    bytes.assign(static_cast<size_t>(stride) * kElements + 16, 0xA5);
    for (int e = 0; e < kElements; ++e)
      for (int c = 0; c < size; ++c) {
        const T v = vertex ? positionSample<T>(e, c, size) : sample<T>(e * 3 + c);
        std::memcpy(bytes.data() + e * stride + c * sizeof(T), &v, sizeof(T));
      }
  };
}

// clang-format off
#define ARRAY_CASE(attribute, size, T, glType, command)                                     \
  ArrayCase{#command, Attribute::attribute, size, glType, static_cast<int>(sizeof(T)),      \
            filler<T>(size, Attribute::attribute == Attribute::VERTEX),                     \
            [](const void* p) { command(static_cast<const T*>(p)); }}
// clang-format on
#define COLOR_CASES(size)                                                       \
  ARRAY_CASE(COLOR, size, GLbyte, GL_BYTE, glColor##size##bv),                  \
      ARRAY_CASE(COLOR, size, GLubyte, GL_UNSIGNED_BYTE, glColor##size##ubv),   \
      ARRAY_CASE(COLOR, size, GLshort, GL_SHORT, glColor##size##sv),            \
      ARRAY_CASE(COLOR, size, GLushort, GL_UNSIGNED_SHORT, glColor##size##usv), \
      ARRAY_CASE(COLOR, size, GLint, GL_INT, glColor##size##iv),                \
      ARRAY_CASE(COLOR, size, GLuint, GL_UNSIGNED_INT, glColor##size##uiv),     \
      ARRAY_CASE(COLOR, size, GLfloat, GL_FLOAT, glColor##size##fv),            \
      ARRAY_CASE(COLOR, size, GLdouble, GL_DOUBLE, glColor##size##dv)
#define COORD_CASES(attribute, size, command)                            \
  ARRAY_CASE(attribute, size, GLshort, GL_SHORT, command##size##sv),     \
      ARRAY_CASE(attribute, size, GLint, GL_INT, command##size##iv),     \
      ARRAY_CASE(attribute, size, GLfloat, GL_FLOAT, command##size##fv), \
      ARRAY_CASE(attribute, size, GLdouble, GL_DOUBLE, command##size##dv)

inline std::vector<ArrayCase> everyArrayCase() {
  return {
      COLOR_CASES(3),
      COLOR_CASES(4),
      ARRAY_CASE(NORMAL, 3, GLbyte, GL_BYTE, glNormal3bv),
      ARRAY_CASE(NORMAL, 3, GLshort, GL_SHORT, glNormal3sv),
      ARRAY_CASE(NORMAL, 3, GLint, GL_INT, glNormal3iv),
      ARRAY_CASE(NORMAL, 3, GLfloat, GL_FLOAT, glNormal3fv),
      ARRAY_CASE(NORMAL, 3, GLdouble, GL_DOUBLE, glNormal3dv),
      COORD_CASES(TEX_COORD, 1, glTexCoord),
      COORD_CASES(TEX_COORD, 2, glTexCoord),
      COORD_CASES(TEX_COORD, 3, glTexCoord),
      COORD_CASES(TEX_COORD, 4, glTexCoord),
      COORD_CASES(VERTEX, 2, glVertex),
      COORD_CASES(VERTEX, 3, glVertex),
      COORD_CASES(VERTEX, 4, glVertex),
  };
}

inline void setPointer(const ArrayCase& c, int stride, const void* p) {
  switch (c.attribute) {
    case Attribute::COLOR: glColorPointer(c.size, c.type, stride, p); break;
    case Attribute::NORMAL: glNormalPointer(c.type, stride, p); break;
    case Attribute::TEX_COORD: glTexCoordPointer(c.size, c.type, stride, p); break;
    case Attribute::VERTEX: glVertexPointer(c.size, c.type, stride, p); break;
  }
}

inline GLenum arrayName(Attribute a) {
  switch (a) {
    case Attribute::COLOR: return GL_COLOR_ARRAY;
    case Attribute::NORMAL: return GL_NORMAL_ARRAY;
    case Attribute::TEX_COORD: return GL_TEXTURE_COORD_ARRAY;
    case Attribute::VERTEX: return GL_VERTEX_ARRAY;
  }
  return GL_NONE;
}

}  // namespace zt
