// The vertex input buffer: where the vertices of glBegin/glEnd groups (and of
// vertex arrays, evaluators and glRect) collect before the pipeline processes
// them. A structure of arrays: one plane of 120 floats per coordinate,
// interleaved colours, and one bit array per attribute recording which
// vertices were given it. The entry points write through the context's input
// pointer set; nothing is copied per vertex.
#pragma once
#include <cstddef>
#include <cstdint>

#include "win32/win32_types.h"

// ---------------------------------------------------------------------------
// Sizes.

constexpr int VERTEX_BUFFER_CAPACITY = 120;  // vertices a buffer holds; the stride of one attribute's planes
constexpr int VERTEX_BUFFER_ROOM = 114;      // inside glBegin/glEnd a vertex at this index asks for a cut
constexpr int BEGIN_FLUSH_LIMIT = 106;       // glBegin processes waiting vertices above this count
constexpr int VERTEX_BUFFER_MOST = 118;      // no rule of the cut lets a buffer hold more
constexpr float COLOR_SCALE = 256.0f;        // GL colour 1.0 as stored in the pipeline

// Words of one attribute-given bit array: vertex i is bit i % 32 of word i / 32.
// The first four words cover the 120 vertices; the other three stay 0.
constexpr int GIVEN_ARRAY_WORDS = 7;
constexpr int GIVEN_ARRAY_USED_WORDS = (VERTEX_BUFFER_CAPACITY + 31) / 32;

constexpr size_t VERTEX_INPUT_BUFFER_STRIDE = 28036;    // bytes from one buffer to the next
constexpr size_t VERTEX_INPUT_BLOCK_PER_ENTRY = 28052;  // block bytes per entry: leaves room to align the first
constexpr size_t VERTEX_INPUT_ALIGNMENT = 16;           // the first buffer's alignment

// ---------------------------------------------------------------------------
// The vertex flag word: one per vertex.

// Bits 0-7 of a group's first vertex: the number of vertices of that group.
// The stages use the other bits (outcodes, clip and skip marks, facing).
constexpr ULONG VERTEX_FLAG_GROUP_COUNT = 0xFF;

// ---------------------------------------------------------------------------
// Material records.

// One face's material as the context holds it: ambient, diffuse, specular,
// emission (four floats each, scaled by COLOR_SCALE), the specular epsilon
// derived from the shininess, the shininess, and the three colour indexes.
struct MaterialChangeRecord {
  float ambient[4];
  float diffuse[4];
  float specular[4];
  float emission[4];
  float specularEpsilon;
  float shininess;
  float colorIndexes[3];  // ambient, diffuse, specular
};
static_assert(sizeof(MaterialChangeRecord) == 21 * sizeof(float));

// ---------------------------------------------------------------------------
// One buffer.

// A colour: red, green, blue, alpha, each scaled by COLOR_SCALE.
struct VertexColor {
  float red, green, blue, alpha;
};

// The bit arrays of a buffer, in their order in the buffer.
enum GivenArray : int {
  GIVEN_MATERIAL_CHANGED = 0,
  GIVEN_COLOR = 1,
  GIVEN_NORMAL = 2,
  GIVEN_EDGE_FLAG = 3,
  GIVEN_ST = 4,
  GIVEN_RQ = 5,
  EDGE_FLAG_VALUES = 6,  // 1: the vertex starts a boundary edge
  GIVEN_ARRAY_COUNT = 7,
};

// Position planes. A vertex given with glVertex2/3, or with glVertex4 and a
// positive w, is stored as x/w, y/w, z/w with 1 in the w plane. A vertex
// whose w is not positive (0, negative or NaN) cannot be divided without
// losing the side of the eye it lies on or making infinities: it is kept as
// given, w included, and the buffer carries BUFFER_W_NOT_POSITIVE so that the
// transform stage treats those vertices homogeneously (the w plane lies one
// plane stride after z).
enum PositionPlane : int { PLANE_X = 0, PLANE_Y = 1, PLANE_Z = 2, PLANE_W = 3, POSITION_PLANES = 4 };
enum NormalPlane : int { NORMAL_X = 0, NORMAL_Y = 1, NORMAL_Z = 2, NORMAL_PLANES = 3 };
enum TexturePlane : int { PLANE_S = 0, PLANE_T = 1, TEX_ST_PLANES = 2, PLANE_R = 0, PLANE_Q = 1, TEX_RQ_PLANES = 2 };

// The r, q of a vertex whose texture coordinate gave only s, t (glTexCoord1,
// glTexCoord2): 0 and 1.
constexpr float UNGIVEN_RQ[TEX_RQ_PLANES] = {0.0f, 1.0f};
inline bool isUngivenRQ(const float* rq) {
  return rq[PLANE_R] == UNGIVEN_RQ[PLANE_R] && rq[PLANE_Q] == UNGIVEN_RQ[PLANE_Q];
}

struct VertexInputBuffer {
  ULONG flagWords[VERTEX_BUFFER_CAPACITY];                  // the vertex flag words
  float position[POSITION_PLANES][VERTEX_BUFFER_CAPACITY];  // object coordinates
  float normal[NORMAL_PLANES][VERTEX_BUFFER_CAPACITY];
  float st[TEX_ST_PLANES][VERTEX_BUFFER_CAPACITY];
  float rq[TEX_RQ_PLANES][VERTEX_BUFFER_CAPACITY];
  VertexColor colors[VERTEX_BUFFER_CAPACITY];
  ULONG given[GIVEN_ARRAY_COUNT][GIVEN_ARRAY_WORDS];  // GivenArray order
  MaterialChangeRecord frontMaterials[VERTEX_BUFFER_CAPACITY];
  MaterialChangeRecord backMaterials[VERTEX_BUFFER_CAPACITY];
};
static_assert(sizeof(VertexInputBuffer) == VERTEX_INPUT_BUFFER_STRIDE);

// ---------------------------------------------------------------------------
// The input pointer set: the context's pointers into the current buffer,
// copied whole into every work-list entry and pipe state. The entry points
// write only through it. Plane k of an attribute lies VERTEX_BUFFER_CAPACITY
// floats after plane k - 1.
struct InputPointerSet {
  ULONG* flagWords;
  float* positionPlanes;
  float* colors;  // four floats per vertex, red first
  float* stPlanes;
  float* rqPlanes;
  float* normalPlanes;
  ULONG* edgeFlagValues;
  ULONG* colorGivenBits;
  ULONG* stGivenBits;
  ULONG* rqGivenBits;
  ULONG* normalGivenBits;
  ULONG* edgeFlagGivenBits;
  ULONG* materialChangedBits;
  MaterialChangeRecord* frontMaterialWrite;
  MaterialChangeRecord* backMaterialWrite;
  MaterialChangeRecord* frontMaterialArea;
  MaterialChangeRecord* backMaterialArea;
  ULONG capacity;  // always VERTEX_BUFFER_CAPACITY
};
#if defined(__i386__)
static_assert(sizeof(InputPointerSet) == 72);
#endif

// Bit i of an attribute-given bit array. The index is never negative: its word
// is found by an unsigned shift, which needs no widening of the quotient.
inline unsigned givenWord(int i) { return static_cast<unsigned>(i) >> 5; }
inline bool givenBit(const ULONG* bits, int i) { return (bits[givenWord(i)] >> (i & 31) & 1u) != 0; }
inline void setGivenBit(ULONG* bits, int i) { bits[givenWord(i)] |= 1u << (i & 31); }
inline void clearGivenBit(ULONG* bits, int i) { bits[givenWord(i)] &= ~(1u << (i & 31)); }

// ---------------------------------------------------------------------------
// Context words of vertex input.

// bufferState bits.
constexpr ULONG BUFFER_CONTINUED = 0x1;  // cut in the middle of a group: the buffer carries its tail on
constexpr ULONG CUT_AWAITED = 0x2;       // the buffer passed its room and waits for a primitive boundary

// One vertex carried from a cut buffer into the next. The word after z holds
// the vertex's w plane value (1 unless it was given with a w that is not
// positive).
struct CarryOverVertex {
  float x, y, z, w;
  float alpha, red, green, blue;
  float s, t, r, q;
  float normalX, normalY, normalZ;
  ULONG colorGiven, normalGiven, stGiven, rqGiven;  // 0 or 1
};
#if defined(__i386__)
static_assert(sizeof(CarryOverVertex) == 19 * 4);
#endif
constexpr int CARRY_OVER_SLOTS = 2;

// The buffer flag word: how the attributes of the buffer being processed were
// given, built by attribute completion.
constexpr ULONG BUFFER_CONTINUES_GROUP = 0x1;  // the first group goes on from the buffer before, cut
constexpr ULONG BUFFER_COLOR_SOME = 0x100;     // some vertices were given a colour
constexpr ULONG BUFFER_NORMAL_SOME = 0x200;
constexpr ULONG BUFFER_ST_SOME = 0x400;
constexpr ULONG BUFFER_RQ_SOME = 0x800;
constexpr ULONG BUFFER_LOOK_FURTHER = 0x1000;  // edge flags, materials or r,q need looking at
constexpr ULONG BUFFER_COLOR_ALL = 0x2000;     // every vertex holds a colour (also after completion)
constexpr ULONG BUFFER_NORMAL_ALL = 0x4000;
constexpr ULONG BUFFER_ST_ALL = 0x8000;
constexpr ULONG BUFFER_RQ_ALL = 0x10000;
constexpr ULONG BUFFER_COLOR_NONE = 0x20000;  // no colour given: the current colour applies to all
constexpr ULONG BUFFER_NORMAL_NONE = 0x40000;
constexpr ULONG BUFFER_ST_NONE = 0x80000;
constexpr ULONG BUFFER_RQ_NONE = 0x100000;
constexpr ULONG BUFFER_W_NOT_POSITIVE = 0x200000;  // some vertex keeps a w of 0, below 0 or NaN in the w plane
constexpr ULONG BUFFER_MATERIALS = 0x800000;       // material changes in the buffer
constexpr ULONG BUFFER_EDGE_FLAGS = 0x1000000;     // some edge flags given; values propagated
constexpr ULONG BUFFER_EDGES_OFF = 0x2000000;      // no edge flag given and the current one is 0
constexpr ULONG BUFFER_KNOWN_INSIDE = 0x8000000;   // a display-list block whose box lies inside
constexpr ULONG BUFFER_KNOWN_OUTSIDE = 0x10000000; // a display-list block whose box lies outside a plane
constexpr ULONG BUFFER_LIST_BLOCK = 0x20000000;    // a display-list block
