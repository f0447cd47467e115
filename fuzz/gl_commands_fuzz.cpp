// OpenGL 1.1 commands as an application calls them through the system OpenGL
// library: each input is a sequence of calls picked from a table (state,
// geometry, vertex arrays, evaluators, pixels, textures, display lists,
// feedback and selection, queries, flush, finish and swap), their arguments
// from small meaningful sets and edge values (0, -1, huge, infinite, NaN,
// just above a limit), positions, matrices, attributes, zooms, bitmap moves,
// widths and fog values among them. The application's memory is the
// harness's: every pointer a call
// passes is to a block at least as large as the call's arguments and the
// pixel-store modes the harness set make it under GL's rules (counted
// generously), and pointers the driver keeps (arrays, feedback and selection
// buffers) stay valid for the life of the process.
//
// Each input runs on a context of its own made current on the machine's
// window, so that one input's state never reaches the next. At the end of the
// input any open glBegin and glNewList is ended, the render mode is set back,
// the errors are drained and the context is deleted; then the display driver
// must have refused none of the driver's packets, the board's engine must
// have refused none of its words, the kernel must run, and every heap block
// and display-driver context of the input must be given back. Vertex commands
// are called between glBegin and glEnd and outside them too, where GL leaves
// their effect undefined but the driver must still send the board nothing it
// refuses; the buffers are swapped between glBegin and glEnd as well.
//
// Kept away from one limit of the board: blend pairs it cannot blend.
#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <cmath>
#include <limits>

#include "displaydrv/display_driver.h"
#include "engine/graphics_engine.h"
#include "fuzz_machine.h"
#include "oglnt/driver_exports.h"
#include "opengl32/opengl32.h"

namespace {

constexpr int kCallsMax = 400;
constexpr size_t kPixelBytesMax = size_t{8} << 20;  // the largest block an input's call is given
constexpr int kArrayElements = 256;                   // elements of every vertex array
constexpr int kArrayStrideMax = 64;                   // bytes from one element to the next, at most
constexpr size_t kArrayBytes = size_t{kArrayElements} * kArrayStrideMax;
constexpr int kIndexCount = 1024;
constexpr int kFeedbackValues = 4096;
constexpr int kQueryValues = 64;
constexpr int kErrorsMax = 64;
constexpr size_t kPacketsKept = 200000;  // GL keeps one flag per kind of error; far fewer are ever set at once

// Values of the kinds GL takes, from meaningful sets plus edges.
const GLenum kCaps[] = {
    GL_ALPHA_TEST,     GL_AUTO_NORMAL,       GL_BLEND,           GL_CLIP_PLANE0,   GL_CLIP_PLANE5,
    GL_COLOR_MATERIAL, GL_CULL_FACE,         GL_DEPTH_TEST,      GL_DITHER,        GL_FOG,
    GL_LIGHT0,         GL_LIGHT1,            GL_LIGHT7,          GL_LIGHTING,      GL_LINE_SMOOTH,
    GL_LINE_STIPPLE,   GL_LOGIC_OP,          GL_MAP1_COLOR_4,    GL_MAP1_INDEX,    GL_MAP1_NORMAL,
    GL_MAP1_TEXTURE_COORD_2, GL_MAP1_VERTEX_3, GL_MAP1_VERTEX_4, GL_MAP2_COLOR_4,  GL_MAP2_NORMAL,
    GL_MAP2_TEXTURE_COORD_4, GL_MAP2_VERTEX_3, GL_MAP2_VERTEX_4, GL_NORMALIZE,     GL_POINT_SMOOTH,
    GL_POLYGON_OFFSET_FILL, GL_POLYGON_OFFSET_LINE, GL_POLYGON_OFFSET_POINT, GL_POLYGON_SMOOTH,
    GL_POLYGON_STIPPLE, GL_SCISSOR_TEST,     GL_STENCIL_TEST,    GL_TEXTURE_1D,    GL_TEXTURE_2D,
    GL_TEXTURE_GEN_Q,  GL_TEXTURE_GEN_R,     GL_TEXTURE_GEN_S,   GL_TEXTURE_GEN_T, GL_INDEX_LOGIC_OP,
    GL_COLOR_LOGIC_OP, GL_LIGHT0 + 8,        GL_CLIP_PLANE0 + 6, 0,
};
const GLenum kClientArrays[] = {GL_VERTEX_ARRAY, GL_NORMAL_ARRAY, GL_COLOR_ARRAY, GL_INDEX_ARRAY,
                                GL_TEXTURE_COORD_ARRAY, GL_EDGE_FLAG_ARRAY, GL_TEXTURE_2D};
const GLenum kModes[] = {GL_POINTS,         GL_LINES,          GL_LINE_LOOP, GL_LINE_STRIP, GL_TRIANGLES,
                         GL_TRIANGLE_STRIP, GL_TRIANGLE_FAN,   GL_QUADS,     GL_QUAD_STRIP, GL_POLYGON,
                         GL_POLYGON + 1,    0xFFFFFFFFu};
const GLenum kBlendFactors[] = {GL_ZERO,           GL_ONE,           GL_SRC_COLOR,          GL_ONE_MINUS_SRC_COLOR,
                                GL_SRC_ALPHA,      GL_ONE_MINUS_SRC_ALPHA, GL_DST_ALPHA,    GL_ONE_MINUS_DST_ALPHA,
                                GL_DST_COLOR,      GL_ONE_MINUS_DST_COLOR, GL_SRC_ALPHA_SATURATE, GL_BLEND};
// Whether the board can blend with a pair of factors GL takes, or GL refuses
// the pair (a name no factor is): the board's blend unit knows only some of
// the pairs GL allows, a limit of the board the driver keeps as it is, and
// its engine refuses the words of the others.
bool blendsOnBoard(GLenum source, GLenum destination) {
  struct Pair {
    GLenum source, destination;
  };
  static constexpr Pair kBoardPairs[] = {
#define BOARD_BLEND(rop, b0, b1, mode, flags, src, dst) {src, dst},
#include "engine/board_blend.def"
#undef BOARD_BLEND
  };
  const auto isSourceFactor = [](GLenum f) {
    return f == GL_ZERO || f == GL_ONE || (f >= GL_SRC_ALPHA && f <= GL_SRC_ALPHA_SATURATE);
  };
  const auto isDestinationFactor = [](GLenum f) {
    return f == GL_ZERO || f == GL_ONE || (f >= GL_SRC_COLOR && f <= GL_ONE_MINUS_DST_ALPHA);
  };
  if (!isSourceFactor(source) || !isDestinationFactor(destination)) return true;
  for (const Pair& p : kBoardPairs)
    if (p.source == source && p.destination == destination) return true;
  return false;
}
const GLenum kFuncs[] = {GL_NEVER, GL_LESS, GL_EQUAL, GL_LEQUAL, GL_GREATER, GL_NOTEQUAL, GL_GEQUAL, GL_ALWAYS, 0};
const GLenum kStencilOps[] = {GL_KEEP, GL_ZERO, GL_REPLACE, GL_INCR, GL_DECR, GL_INVERT, GL_NEVER};
const GLenum kFaces[] = {GL_FRONT, GL_BACK, GL_FRONT_AND_BACK, GL_LEFT, GL_NONE};
const GLenum kPolygonModes[] = {GL_POINT, GL_LINE, GL_FILL, GL_POINTS};
const GLenum kLights[] = {GL_LIGHT0, GL_LIGHT1, GL_LIGHT3, GL_LIGHT7, GL_LIGHT0 + 8, GL_LIGHTING};
const GLenum kLightParams[] = {GL_AMBIENT,  GL_DIFFUSE,        GL_SPECULAR,       GL_POSITION,
                               GL_SPOT_DIRECTION, GL_SPOT_EXPONENT, GL_SPOT_CUTOFF, GL_CONSTANT_ATTENUATION,
                               GL_LINEAR_ATTENUATION, GL_QUADRATIC_ATTENUATION, GL_SHININESS};
const GLenum kMaterialParams[] = {GL_AMBIENT,  GL_DIFFUSE,        GL_SPECULAR,      GL_EMISSION,
                                  GL_SHININESS, GL_AMBIENT_AND_DIFFUSE, GL_COLOR_INDEXES, GL_POSITION};
const GLenum kLightModelParams[] = {GL_LIGHT_MODEL_AMBIENT, GL_LIGHT_MODEL_LOCAL_VIEWER, GL_LIGHT_MODEL_TWO_SIDE,
                                    GL_AMBIENT};
const GLenum kFogParams[] = {GL_FOG_MODE, GL_FOG_DENSITY, GL_FOG_START, GL_FOG_END, GL_FOG_INDEX, GL_FOG_COLOR,
                             GL_FOG_HINT};
const GLenum kFogModes[] = {GL_LINEAR, GL_EXP, GL_EXP2, GL_FOG};
const GLenum kTexEnvParams[] = {GL_TEXTURE_ENV_MODE, GL_TEXTURE_ENV_COLOR, GL_TEXTURE_ENV};
const GLenum kTexEnvModes[] = {GL_MODULATE, GL_DECAL, GL_BLEND, GL_REPLACE, GL_ADD};
const GLenum kTexCoords[] = {GL_S, GL_T, GL_R, GL_Q, GL_Q + 1};
const GLenum kTexGenParams[] = {GL_TEXTURE_GEN_MODE, GL_OBJECT_PLANE, GL_EYE_PLANE, GL_SPOT_DIRECTION};
const GLenum kTexGenModes[] = {GL_OBJECT_LINEAR, GL_EYE_LINEAR, GL_SPHERE_MAP, GL_LINEAR};
const GLenum kTexTargets[] = {GL_TEXTURE_1D, GL_TEXTURE_2D, GL_PROXY_TEXTURE_1D, GL_PROXY_TEXTURE_2D, GL_TEXTURE};
const GLenum kTexParams[] = {GL_TEXTURE_MIN_FILTER, GL_TEXTURE_MAG_FILTER, GL_TEXTURE_WRAP_S, GL_TEXTURE_WRAP_T,
                             GL_TEXTURE_BORDER_COLOR, GL_TEXTURE_PRIORITY, GL_TEXTURE_WIDTH};
const GLenum kTexParamValues[] = {GL_NEAREST, GL_LINEAR, GL_NEAREST_MIPMAP_NEAREST, GL_LINEAR_MIPMAP_NEAREST,
                                  GL_NEAREST_MIPMAP_LINEAR, GL_LINEAR_MIPMAP_LINEAR, GL_CLAMP, GL_REPEAT, GL_ZERO};
const GLenum kLevelParams[] = {GL_TEXTURE_WIDTH,      GL_TEXTURE_HEIGHT,    GL_TEXTURE_COMPONENTS,
                               GL_TEXTURE_BORDER,     GL_TEXTURE_RED_SIZE,  GL_TEXTURE_ALPHA_SIZE,
                               GL_TEXTURE_LUMINANCE_SIZE, GL_TEXTURE_INTENSITY_SIZE, GL_TEXTURE_MIN_FILTER};
const GLenum kInternalFormats[] = {1,           2,           3,         4,           GL_ALPHA,     GL_LUMINANCE,
                                   GL_LUMINANCE_ALPHA, GL_INTENSITY, GL_RGB, GL_RGBA, GL_RGB5, GL_RGBA4,
                                   GL_RGB8,     GL_RGBA8,    GL_R3_G3_B2, GL_RGB5_A1, GL_ALPHA8, GL_LUMINANCE4_ALPHA4,
                                   GL_INTENSITY16, GL_RGBA16, 0,       5};
const GLenum kFormats[] = {GL_COLOR_INDEX, GL_STENCIL_INDEX, GL_DEPTH_COMPONENT, GL_RED,  GL_GREEN,
                           GL_BLUE,        GL_ALPHA,         GL_RGB,             GL_RGBA, GL_LUMINANCE,
                           GL_LUMINANCE_ALPHA, GL_BGR_EXT,   GL_BGRA_EXT,        GL_INTENSITY, 0};
const GLenum kTypes[] = {GL_UNSIGNED_BYTE, GL_BYTE, GL_BITMAP, GL_UNSIGNED_SHORT, GL_SHORT,
                         GL_UNSIGNED_INT,  GL_INT,  GL_FLOAT,  GL_DOUBLE,         GL_2_BYTES};
const GLenum kCopyTypes[] = {GL_COLOR, GL_DEPTH, GL_STENCIL, GL_RGBA};
const GLenum kPixelStores[] = {GL_UNPACK_SWAP_BYTES, GL_UNPACK_LSB_FIRST, GL_UNPACK_ROW_LENGTH, GL_UNPACK_SKIP_ROWS,
                               GL_UNPACK_SKIP_PIXELS, GL_UNPACK_ALIGNMENT, GL_PACK_SWAP_BYTES, GL_PACK_LSB_FIRST,
                               GL_PACK_ROW_LENGTH, GL_PACK_SKIP_ROWS, GL_PACK_SKIP_PIXELS, GL_PACK_ALIGNMENT,
                               GL_PACK_ALIGNMENT + 1};
const GLenum kPixelTransfers[] = {GL_MAP_COLOR,  GL_MAP_STENCIL, GL_INDEX_SHIFT, GL_INDEX_OFFSET, GL_RED_SCALE,
                                  GL_RED_BIAS,   GL_GREEN_SCALE, GL_BLUE_BIAS,   GL_ALPHA_SCALE,  GL_ALPHA_BIAS,
                                  GL_DEPTH_SCALE, GL_DEPTH_BIAS, GL_ZOOM_X};
const GLenum kPixelMaps[] = {GL_PIXEL_MAP_I_TO_I, GL_PIXEL_MAP_S_TO_S, GL_PIXEL_MAP_I_TO_R, GL_PIXEL_MAP_I_TO_G,
                             GL_PIXEL_MAP_I_TO_B, GL_PIXEL_MAP_I_TO_A, GL_PIXEL_MAP_R_TO_R, GL_PIXEL_MAP_G_TO_G,
                             GL_PIXEL_MAP_B_TO_B, GL_PIXEL_MAP_A_TO_A, GL_PIXEL_MAP_A_TO_A + 1};
const GLenum kMapTargets1[] = {GL_MAP1_VERTEX_3, GL_MAP1_VERTEX_4, GL_MAP1_INDEX, GL_MAP1_COLOR_4,
                               GL_MAP1_NORMAL,   GL_MAP1_TEXTURE_COORD_1, GL_MAP1_TEXTURE_COORD_2,
                               GL_MAP1_TEXTURE_COORD_3, GL_MAP1_TEXTURE_COORD_4, GL_MAP2_VERTEX_3};
const GLenum kMapTargets2[] = {GL_MAP2_VERTEX_3, GL_MAP2_VERTEX_4, GL_MAP2_INDEX, GL_MAP2_COLOR_4,
                               GL_MAP2_NORMAL,   GL_MAP2_TEXTURE_COORD_1, GL_MAP2_TEXTURE_COORD_2,
                               GL_MAP2_TEXTURE_COORD_3, GL_MAP2_TEXTURE_COORD_4, GL_MAP1_VERTEX_3};
const GLenum kMapQueries[] = {GL_COEFF, GL_ORDER, GL_DOMAIN, GL_MAP1_VERTEX_3};
const GLenum kMatrixModes[] = {GL_MODELVIEW, GL_PROJECTION, GL_TEXTURE, GL_COLOR};
const GLenum kListModes[] = {GL_COMPILE, GL_COMPILE_AND_EXECUTE, GL_COMPILE + 2, 0};
const GLenum kListTypes[] = {GL_BYTE,  GL_UNSIGNED_BYTE, GL_SHORT,   GL_UNSIGNED_SHORT, GL_INT,  GL_UNSIGNED_INT,
                             GL_FLOAT, GL_2_BYTES,       GL_3_BYTES, GL_4_BYTES,        GL_DOUBLE};
const GLenum kFeedbackTypes[] = {GL_2D, GL_3D, GL_3D_COLOR, GL_3D_COLOR_TEXTURE, GL_4D_COLOR_TEXTURE, GL_4D_COLOR_TEXTURE + 1};
const GLenum kRenderModes[] = {GL_RENDER, GL_FEEDBACK, GL_SELECT, GL_RENDER + 3};
const GLenum kArrayTypes[] = {GL_SHORT, GL_INT, GL_FLOAT, GL_DOUBLE, GL_BYTE, GL_UNSIGNED_BYTE, GL_UNSIGNED_INT};
const GLenum kIndexTypes[] = {GL_UNSIGNED_BYTE, GL_UNSIGNED_SHORT, GL_UNSIGNED_INT, GL_INT};
const GLenum kInterleaved[] = {GL_V2F,        GL_V3F,        GL_C4UB_V2F,   GL_C4UB_V3F,          GL_C3F_V3F,
                               GL_N3F_V3F,    GL_C4F_N3F_V3F, GL_T2F_V3F,   GL_T4F_V4F,           GL_T2F_C4UB_V3F,
                               GL_T2F_C3F_V3F, GL_T2F_N3F_V3F, GL_T2F_C4F_N3F_V3F, GL_T4F_C4F_N3F_V4F, GL_V2F - 1};
const GLenum kHints[] = {GL_PERSPECTIVE_CORRECTION_HINT, GL_POINT_SMOOTH_HINT, GL_LINE_SMOOTH_HINT,
                         GL_POLYGON_SMOOTH_HINT, GL_FOG_HINT, GL_FASTEST};
const GLenum kHintModes[] = {GL_FASTEST, GL_NICEST, GL_DONT_CARE, GL_FOG};
const GLenum kBuffers[] = {GL_FRONT, GL_BACK, GL_FRONT_AND_BACK, GL_NONE, GL_LEFT, GL_RIGHT, GL_FRONT_LEFT,
                           GL_BACK_RIGHT, GL_AUX0, GL_AUX3, GL_FRONT_RIGHT};
const GLenum kLogicOps[] = {GL_CLEAR, GL_AND, GL_COPY, GL_NOOP, GL_XOR, GL_OR, GL_NOR, GL_EQUIV, GL_INVERT,
                            GL_NAND, GL_SET, GL_COPY_INVERTED, GL_AND_REVERSE, GL_OR_INVERTED, GL_NEVER};
const GLenum kAccumOps[] = {GL_ACCUM, GL_LOAD, GL_RETURN, GL_MULT, GL_ADD, GL_ZERO};
const GLenum kStrings[] = {GL_VENDOR, GL_RENDERER, GL_VERSION, GL_EXTENSIONS, 0};
const GLenum kPointers[] = {GL_VERTEX_ARRAY_POINTER,   GL_NORMAL_ARRAY_POINTER,  GL_COLOR_ARRAY_POINTER,
                            GL_INDEX_ARRAY_POINTER,    GL_TEXTURE_COORD_ARRAY_POINTER, GL_EDGE_FLAG_ARRAY_POINTER,
                            GL_FEEDBACK_BUFFER_POINTER, GL_SELECTION_BUFFER_POINTER, 0};
const GLbitfield kAttribMasks[] = {GL_CURRENT_BIT,     GL_POINT_BIT,   GL_LINE_BIT,    GL_POLYGON_BIT,
                                   GL_POLYGON_STIPPLE_BIT, GL_PIXEL_MODE_BIT, GL_LIGHTING_BIT, GL_FOG_BIT,
                                   GL_DEPTH_BUFFER_BIT, GL_ACCUM_BUFFER_BIT, GL_STENCIL_BUFFER_BIT, GL_VIEWPORT_BIT,
                                   GL_TRANSFORM_BIT,   GL_ENABLE_BIT,  GL_COLOR_BUFFER_BIT, GL_HINT_BIT,
                                   GL_EVAL_BIT,        GL_LIST_BIT,    GL_TEXTURE_BIT, GL_SCISSOR_BIT,
                                   GL_ALL_ATTRIB_BITS};
const GLbitfield kClearMasks[] = {GL_COLOR_BUFFER_BIT, GL_DEPTH_BUFFER_BIT, GL_STENCIL_BUFFER_BIT,
                                  GL_ACCUM_BUFFER_BIT, GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT,
                                  GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT, 0, 0x1u,
                                  0xFFFFFFFFu};
// State names for the glGet commands, and the table glGetIntegerv's edges are drawn around.
const GLenum kGetNames[] = {
    GL_CURRENT_COLOR,       GL_CURRENT_INDEX,       GL_CURRENT_NORMAL,     GL_CURRENT_TEXTURE_COORDS,
    GL_CURRENT_RASTER_POSITION, GL_CURRENT_RASTER_POSITION_VALID, GL_MODELVIEW_MATRIX, GL_PROJECTION_MATRIX,
    GL_TEXTURE_MATRIX,      GL_MODELVIEW_STACK_DEPTH, GL_VIEWPORT,         GL_DEPTH_RANGE,
    GL_MAX_TEXTURE_SIZE,    GL_MAX_LIST_NESTING,    GL_MAX_EVAL_ORDER,     GL_MAX_PIXEL_MAP_TABLE,
    GL_MAX_VIEWPORT_DIMS,   GL_MAX_ATTRIB_STACK_DEPTH, GL_PIXEL_MAP_I_TO_I_SIZE, GL_POLYGON_MODE,
    GL_LIGHT_MODEL_AMBIENT, GL_FOG_COLOR,           GL_COLOR_CLEAR_VALUE,  GL_COLOR_WRITEMASK,
    GL_SCISSOR_BOX,         GL_MAP1_GRID_DOMAIN,    GL_MAP2_GRID_DOMAIN,   GL_MAP2_GRID_SEGMENTS,
    GL_LIST_INDEX,          GL_LIST_MODE,           GL_RENDER_MODE,        GL_FEEDBACK_BUFFER_SIZE,
    GL_SELECTION_BUFFER_SIZE, GL_NAME_STACK_DEPTH,  GL_TEXTURE_BINDING_2D, GL_VERTEX_ARRAY_SIZE,
    GL_ZOOM_X,              GL_UNPACK_ALIGNMENT,    GL_AUX_BUFFERS,        GL_DOUBLEBUFFER,
    GL_LINE_WIDTH_RANGE,    GL_POINT_SIZE_RANGE,    GL_LIGHT0,             GL_CLIP_PLANE0,
};

const float kFloats[] = {0.0f,   0.5f,     1.0f,    -1.0f,  2.0f,   0.25f,  -0.5f, 10.0f,
                         100.0f, -100.0f,  1e6f,    -1e6f,  1e30f,  -1e30f, 1e-30f, 0.75f,
                         std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                         -std::numeric_limits<float>::infinity(), std::numeric_limits<float>::denorm_min(),
                         90.0f,  128.0f,   180.0f,  3.0f};
constexpr int kEdgeFloats = 16;  // from kFloats[kEdgeFloats] on: the edge values
const GLint kInts[] = {0, 1, 2, 3, 4, 5, 7, 8, 15, 16, 17, 31, 32, 33, 63, 64, 65, 128, 255, 256,
                       -1, -2, -64, 1000, 65535, 65536, 0x7FFFFFFF, -0x7FFFFFFF - 1};
// Sizes of images: mostly small, some odd, a few at or just above the largest texture.
const GLsizei kSizes[] = {0, 1, 2, 3, 4, 5, 7, 8, 9, 15, 16, 17, 31, 32, 33, 47, 48, 63, 64, 65, -1, -2};
const GLsizei kLargeSizes[] = {128, 255, 256, 512, 1023, 1024, 1025, 1026, 2048, 4096, 0x7FFFFFFF};
// Zoom factors of glPixelZoom: moderate ones, and some whose zoomed images
// pass any screen and the 32-bit integers, infinite or of no number.
const GLfloat kZooms[] = {1.0f,   -1.0f,  2.0f,   -2.0f, 0.5f,    -0.5f,   0.0f, 3.0f,   1.5f,
                          -1.5f,  16.0f,  -16.0f, 0.25f, 1000.0f, 65536.0f, 1e30f, -1e30f, 1e-30f,
                          std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity(),
                          std::numeric_limits<float>::quiet_NaN()};
// Origins and moves of glBitmap: moderate ones, and some that take the
// raster position past the 32-bit integers, to infinity or to no number.
const GLfloat kMoves[] = {0.0f,  1.0f,   -1.0f,  8.0f, -8.0f, 0.5f, 16.0f, 100.0f, -100.0f, 3.25f, 3e9f, -3e9f,
                          1e30f, -1e30f, std::numeric_limits<float>::infinity(),
                          -std::numeric_limits<float>::infinity(), std::numeric_limits<float>::quiet_NaN()};
// Point sizes and line widths: moderate ones, and huge, infinite or of no
// number.
const GLfloat kWidths[] = {1.0f, 2.0f, 0.5f, 3.5f, 11.0f, 12.0f, 100.0f, 1e6f, 0.0f, -1.0f, 1e30f,
                           std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity()};
const GLint kBorders[] = {0, 1, 0, 0, 2, -1};
const GLint kLevels[] = {0, 1, 2, 3, 4, 10, 11, -1, 0, 0};
const GLuint kNames[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 100, 0xFFFFFFFFu, 0x80000000u};

template <class T, size_t N>
T pick(zfuzz::Input& in, const T (&set)[N]) {
  return set[in.byte() % N];
}
// An enum of the set, now and then any enum.
template <size_t N>
GLenum pickEnum(zfuzz::Input& in, const GLenum (&set)[N]) {
  const uint8_t b = in.byte();
  if (b == 0xFF) return in.u16();
  return set[b % N];
}
// Any value of the set, infinities and NaN among them: for the state
// commands that take colours, parameters and priorities.
float pickEdgeFloat(zfuzz::Input& in) {
  const uint8_t b = in.byte();
  if (b < 128) return static_cast<float>(static_cast<int8_t>(b << 1)) / 64.0f;  // within [-2, 2)
  return kFloats[b % (sizeof kFloats / sizeof kFloats[0])];
}
// A finite value of moderate size: for the state values that are neither
// attributes, positions nor matrices (depth ranges, clear values, alpha
// references, polygon offsets and the like).
constexpr float kFiniteMost = 1e6f;
float finite(float f) {
  if (std::isnan(f)) return kFiniteMost;
  return std::clamp(f, -kFiniteMost, kFiniteMost);
}
float pickFloat(zfuzz::Input& in) { return finite(pickEdgeFloat(in)); }
// A coordinate of a vertex or raster position, or a control point: within
// the view volume mostly, edges now and then (huge, infinite, no number).
float pickCoord(zfuzz::Input& in) {
  const uint8_t b = in.byte();
  if (b < 240) return (static_cast<float>(b) - 120.0f) / 80.0f;
  return kFloats[kEdgeFloats + b % (sizeof kFloats / sizeof kFloats[0] - kEdgeFloats)];
}
// An element of a matrix or an argument of glRotate, glTranslate, glScale,
// glOrtho and glFrustum: any value of the set.
float pickMatrixElement(zfuzz::Input& in) { return pickEdgeFloat(in); }
// A coordinate as an application's integer or short vertex holds it: the
// nearest the type holds, 0 for no number.
template <class T>
T held(float f) {
  if (std::isnan(f)) return 0;
  return static_cast<T>(std::clamp<double>(f, std::numeric_limits<T>::min(), std::numeric_limits<T>::max()));
}
// An attribute of a vertex (a normal, colour or texture coordinate, q and
// materials among them): any value of the set, 0, huge, infinite and no
// number too.
float pickAttribute(zfuzz::Input& in) { return pickEdgeFloat(in); }
// A w of a vertex or raster position: any value of the set, 0 among them.
float pickDivisor(zfuzz::Input& in) { return pickEdgeFloat(in); }
GLint pickInt(zfuzz::Input& in) { return pick(in, kInts); }
// The corner of a viewport, a scissor box or a rectangle of the window's
// pixels: any of the set but the ends of the 32-bit range, from which the
// drawable's bounds and the rectangle's far corner overflow.
GLint pickOrigin(zfuzz::Input& in) { return std::clamp(pickInt(in), -65536, 65536); }
GLsizei pickSize(zfuzz::Input& in) {
  const uint8_t b = in.byte();
  if (b >= 0xF0) return kLargeSizes[b % (sizeof kLargeSizes / sizeof kLargeSizes[0])];
  return kSizes[b % (sizeof kSizes / sizeof kSizes[0])];
}
GLuint pickName(zfuzz::Input& in) { return pick(in, kNames); }
void pickFloats(zfuzz::Input& in, float* v, int n) {
  for (int i = 0; i < n; ++i) v[i] = pickEdgeFloat(in);
}

// The pixel-store modes as the harness set them: only values GL accepts
// change them, so that blocks are counted from what GL holds.
struct PixelStore {
  GLint rowLength = 0, skipRows = 0, skipPixels = 0, alignment = 4;
};

// Components of a pixel group of a format; generous (four) for what GL does not know.
int groupComponents(GLenum format) {
  switch (format) {
    case GL_COLOR_INDEX: case GL_STENCIL_INDEX: case GL_DEPTH_COMPONENT: case GL_RED: case GL_GREEN:
    case GL_BLUE: case GL_ALPHA: case GL_LUMINANCE: return 1;
    case GL_LUMINANCE_ALPHA: return 2;
    case GL_RGB: case GL_BGR_EXT: return 3;
    default: return 4;
  }
}
// Bits of one component of a type; generous (64) for what GL does not know.
int componentBits(GLenum type) {
  switch (type) {
    case GL_BITMAP: return 1;
    case GL_UNSIGNED_BYTE: case GL_BYTE: return 8;
    case GL_UNSIGNED_SHORT: case GL_SHORT: return 16;
    case GL_UNSIGNED_INT: case GL_INT: case GL_FLOAT: return 32;
    default: return 64;
  }
}

// The bytes an image of width by height pixels of the format and type spans
// under the pixel-store modes: every row at least as long as the image or the
// row length, rounded up to the largest alignment, the skipped rows and pixels
// in front. Zero when the image is empty (GL reads nothing then).
size_t imageBytes(const PixelStore& ps, int64_t width, int64_t height, GLenum format, GLenum type) {
  if (width <= 0 || height <= 0) return 0;
  const int64_t groupBits = int64_t{groupComponents(format)} * componentBits(type);
  const int64_t pixelsPerRow = std::max<int64_t>(ps.rowLength, width) + ps.skipPixels;
  const int64_t rowBytes = ((pixelsPerRow * groupBits + 7) / 8 + 7) / 8 * 8;
  const int64_t rows = ps.skipRows + height + 1;
  // Rows beyond the largest block are counted no further (their product
  // would pass 64 bits).
  if (rows > static_cast<int64_t>(kPixelBytesMax) / rowBytes) return kPixelBytesMax + 1;
  const int64_t bytes = rows * rowBytes + 64;
  return bytes > static_cast<int64_t>(kPixelBytesMax) ? kPixelBytesMax + 1 : static_cast<size_t>(bytes);
}

// Components a map of an evaluator target takes; four for what GL does not know.
int mapComponents(GLenum target) {
  switch (target) {
    case GL_MAP1_INDEX: case GL_MAP2_INDEX: case GL_MAP1_TEXTURE_COORD_1: case GL_MAP2_TEXTURE_COORD_1: return 1;
    case GL_MAP1_TEXTURE_COORD_2: case GL_MAP2_TEXTURE_COORD_2: return 2;
    case GL_MAP1_VERTEX_3: case GL_MAP2_VERTEX_3: case GL_MAP1_NORMAL: case GL_MAP2_NORMAL:
    case GL_MAP1_TEXTURE_COORD_3: case GL_MAP2_TEXTURE_COORD_3: return 3;
    default: return 4;
  }
}

// Every refusal of the engine fails the input; the engine keeps every one,
// so that its log never fills before the input's are read.
sim::MachineConfig machineConfig() {
  sim::MachineConfig c = sim::Machine::Defaults()
                             .processors(0x1)
                             .openglDriver(zfuzz::DRIVER_NAME)
                             .inProcessModule(zfuzz::DRIVER_NAME, &DllInitialize, vm2oglContextExports());
  c.engine.refusalsKept = std::numeric_limits<uint32_t>::max();
  return c;
}

struct Machine {
  Machine() : machine(machineConfig()) {
    window = windows().createWindow(zfuzz::WINDOW_X, zfuzz::WINDOW_Y, zfuzz::WINDOW_W, zfuzz::WINDOW_H);
    dc = GetDC(window);
    zfuzz::check(dc != nullptr && SetPixelFormat(dc, 1, nullptr), "the window takes pixel format 1");
    // A first context, for the limits an application asks for before it
    // sizes its blocks; its life also makes what the process keeps for good.
    const HGLRC rc = wglCreateContext(dc);
    zfuzz::check(rc != nullptr && wglMakeCurrent(dc, rc), "a context is made current on the window");
    glGetIntegerv(GL_MAX_PIXEL_MAP_TABLE, &maxPixelMap);
    glGetIntegerv(GL_MAX_EVAL_ORDER, &maxEvalOrder);
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &maxTextureSize);
    zfuzz::check(maxPixelMap >= 32 && maxPixelMap <= 1 << 20 && maxEvalOrder >= 8 && maxEvalOrder <= 1024 &&
                     maxTextureSize >= 64 && maxTextureSize <= 1 << 14,
                 "the limits are those of a GL 1.1 driver");
    wglMakeCurrent(nullptr, nullptr);
    wglDeleteContext(rc);
    // Arrays of positions within the view volume, unit normals, opaque
    // colours, as an application's arrays would hold; values the arrays are
    // read as other types (bytes, doubles) are whatever the bytes make.
    for (size_t i = 0; i < kArrayBytes / sizeof(float); ++i) {
      // No zero among them: an application's arrays hold positions of a w
      // other than 0 (the array element writes bring the edge values, 0
      // among them).
      const int step = static_cast<int>((i * 37) % 22) - 11;
      const float f = static_cast<float>(step >= 0 ? step + 1 : step) / 10.0f;
      std::memcpy(&pristine[i * sizeof(float)], &f, sizeof f);
    }
    for (int i = 0; i < kIndexCount; ++i) {
      indexBytes[i] = static_cast<GLubyte>((i * 7) % kArrayElements);
      indexShorts[i] = static_cast<GLushort>((i * 13) % kArrayElements);
      indexInts[i] = static_cast<GLuint>((i * 29) % kArrayElements);
    }
  }
  sim::WindowSystem& windows() { return machine.part<sim::WindowSystem>(); }
  sim::DisplayDriver& display() { return machine.part<sim::DisplayDriver>(); }
  sim::Kernel32State& k32() { return machine.part<sim::Kernel32State>(); }
  sim::Kernel& kernel() { return machine.part<sim::Kernel>(); }
  sim::Board& board() { return machine.part<sim::Board>(); }

  sim::Machine machine;
  HWND window = nullptr;
  HDC dc = nullptr;
  GLint maxPixelMap = 0, maxEvalOrder = 0, maxTextureSize = 0;

  // The application's memory the driver may keep pointers into: made once,
  // never moved, aligned for elements of doubles.
  alignas(alignof(GLdouble)) std::array<uint8_t, kArrayBytes> pristine{};
  // Vertex, normal, colour, index, texture coordinate and edge flag arrays.
  alignas(alignof(GLdouble)) std::array<std::array<uint8_t, kArrayBytes>, 6> arrays{};
  alignas(alignof(GLdouble)) std::array<uint8_t, kArrayBytes> interleaved{};
  std::array<GLubyte, kIndexCount> indexBytes{};
  std::array<GLushort, kIndexCount> indexShorts{};
  std::array<GLuint, kIndexCount> indexInts{};
  std::array<GLfloat, kFeedbackValues> feedback{};
  std::array<GLuint, kFeedbackValues> selection{};
};

// One input's run: the machine and the pixel-store modes set so far.
struct Run {
  Machine& m;
  zfuzz::Input& in;
  PixelStore unpack, pack;
  PixelStore unpackMost, packMost;  // the largest of each mode set in the input
  std::vector<uint8_t> block;  // the block of the last call that reads or writes pixels
  // Whether the commands are between glBegin and glEnd (executed or put in
  // a list), as far as the harness can be sure: meshes and lists are called
  // only outside. A list ended or called leaves the harness unsure: outside.
  bool inside = false;
  // A list being compiled, as far as the harness can tell, and the calls of
  // other lists put in it.
  bool compiling = false;
  int callsInList = 0;

  void begin(GLenum mode) {
    glBegin(mode);
    if (mode <= GL_POLYGON) inside = true;
  }
  void end() {
    glEnd();
    inside = false;
  }

  uint8_t* pixelBlock(size_t bytes) {
    block.assign(std::max<size_t>(bytes, 16), 0);
    for (size_t i = 0; i < block.size(); i += 7) block[i] = static_cast<uint8_t>(i * 11);
    return block.data();
  }
};

uint8_t* arrayAt(Run& r, int which) { return r.m.arrays[which].data(); }

// The stride of an array pointer: 0 (tight), multiples of eight up to the
// most the arrays allow, so that every element of every type is aligned as an
// application's own array would be, or negative (GL refuses it).
GLsizei pickStride(zfuzz::Input& in) {
  static const GLsizei strides[] = {0, 0, 8, 16, 24, 32, 40, 48, 56, 64, -8, -1};
  return pick(in, strides);
}

// First and count of elements within the arrays (count may be negative,
// which GL refuses).
void pickRange(zfuzz::Input& in, GLint& first, GLsizei& count) {
  first = in.byte() % kArrayElements;
  const uint8_t c = in.byte();
  count = c == 0xFF ? -1 : static_cast<GLsizei>(c % (kArrayElements - first + 1));
}

using Call = void (*)(Run&);

// The calls an input picks from, by the byte before their arguments.
const Call kCalls[] = {
    // State.
    [](Run& r) { glEnable(pickEnum(r.in, kCaps)); },
    [](Run& r) { glDisable(pickEnum(r.in, kCaps)); },
    [](Run& r) {
      const GLenum source = pickEnum(r.in, kBlendFactors), destination = pickEnum(r.in, kBlendFactors);
      if (blendsOnBoard(source, destination)) glBlendFunc(source, destination);
    },
    [](Run& r) { glDepthFunc(pickEnum(r.in, kFuncs)); },
    [](Run& r) { glDepthMask(r.in.byte() & 1); },
    [](Run& r) { glDepthRange(pickFloat(r.in), pickFloat(r.in)); },
    [](Run& r) { glStencilFunc(pickEnum(r.in, kFuncs), pickInt(r.in), r.in.u32()); },
    [](Run& r) { glStencilOp(pickEnum(r.in, kStencilOps), pickEnum(r.in, kStencilOps), pickEnum(r.in, kStencilOps)); },
    [](Run& r) { glStencilMask(r.in.u32()); },
    [](Run& r) { glAlphaFunc(pickEnum(r.in, kFuncs), pickFloat(r.in)); },
    [](Run& r) {
      const GLenum face = pickEnum(r.in, kFaces), mode = pickEnum(r.in, kPolygonModes);
      glPolygonMode(face, mode);
    },
    [](Run& r) { glCullFace(pickEnum(r.in, kFaces)); },
    [](Run& r) { glFrontFace(r.in.byte() & 1 ? GL_CW : GL_CCW); },
    [](Run& r) { glShadeModel(r.in.byte() & 1 ? GL_FLAT : GL_SMOOTH); },
    [](Run& r) {
      float v[4];
      const GLenum light = pickEnum(r.in, kLights), pname = pickEnum(r.in, kLightParams);
      pickFloats(r.in, v, 4);
      glLightfv(light, pname, v);
    },
    [](Run& r) { glLightf(pickEnum(r.in, kLights), pickEnum(r.in, kLightParams), pickFloat(r.in)); },
    [](Run& r) {
      float v[4];
      const GLenum pname = pickEnum(r.in, kLightModelParams);
      pickFloats(r.in, v, 4);
      glLightModelfv(pname, v);
    },
    [](Run& r) {
      float v[4];
      const GLenum face = pickEnum(r.in, kFaces), pname = pickEnum(r.in, kMaterialParams);
      pickFloats(r.in, v, 4);
      glMaterialfv(face, pname, v);
    },
    [](Run& r) { glColorMaterial(pickEnum(r.in, kFaces), pickEnum(r.in, kMaterialParams)); },
    [](Run& r) {
      float v[4];
      const GLenum pname = pickEnum(r.in, kFogParams);
      pickFloats(r.in, v, 4);
      glFogfv(pname, v);
    },
    [](Run& r) { glFogi(GL_FOG_MODE, static_cast<GLint>(pickEnum(r.in, kFogModes))); },
    [](Run& r) {
      float v[4];
      const GLenum pname = pickEnum(r.in, kTexEnvParams);
      pickFloats(r.in, v, 4);
      glTexEnvfv(GL_TEXTURE_ENV, pname, v);
    },
    [](Run& r) {
      const GLenum target = r.in.byte() & 1 ? GL_TEXTURE_ENV : GL_TEXTURE_2D;
      glTexEnvi(target, GL_TEXTURE_ENV_MODE, static_cast<GLint>(pickEnum(r.in, kTexEnvModes)));
    },
    [](Run& r) {
      const GLenum coord = pickEnum(r.in, kTexCoords), pname = pickEnum(r.in, kTexGenParams);
      if (pname == GL_TEXTURE_GEN_MODE) {
        glTexGeni(coord, pname, static_cast<GLint>(pickEnum(r.in, kTexGenModes)));
      } else {
        double v[4];
        for (double& d : v) d = pickFloat(r.in);
        glTexGendv(coord, pname, v);
      }
    },
    [](Run& r) {
      const GLenum target = pickEnum(r.in, kTexTargets), pname = pickEnum(r.in, kTexParams);
      if (pname == GL_TEXTURE_BORDER_COLOR || pname == GL_TEXTURE_PRIORITY) {
        float v[4];
        pickFloats(r.in, v, 4);
        glTexParameterfv(target, pname, v);
      } else {
        glTexParameteri(target, pname, static_cast<GLint>(pickEnum(r.in, kTexParamValues)));
      }
    },
    [](Run& r) { glMatrixMode(pickEnum(r.in, kMatrixModes)); },
    [](Run& r) { glLoadIdentity(); },
    [](Run& r) {
      float v[16];
      for (float& f : v) f = pickMatrixElement(r.in);
      if (r.in.byte() & 1) glLoadMatrixf(v); else glMultMatrixf(v);
    },
    [](Run& r) {
      double v[16];
      for (double& d : v) d = pickMatrixElement(r.in);
      if (r.in.byte() & 1) glLoadMatrixd(v); else glMultMatrixd(v);
    },
    [](Run& r) {
      glRotatef(pickMatrixElement(r.in) * 90.0f, pickMatrixElement(r.in), pickMatrixElement(r.in),
                pickMatrixElement(r.in));
    },
    [](Run& r) { glTranslatef(pickMatrixElement(r.in), pickMatrixElement(r.in), pickMatrixElement(r.in)); },
    [](Run& r) { glScalef(pickMatrixElement(r.in), pickMatrixElement(r.in), pickMatrixElement(r.in)); },
    [](Run& r) {
      const double a = pickMatrixElement(r.in), b = pickMatrixElement(r.in), c = pickMatrixElement(r.in);
      const double d = pickMatrixElement(r.in), n = pickMatrixElement(r.in), f = pickMatrixElement(r.in);
      if (r.in.byte() & 1) glFrustum(a, b, c, d, n, f); else glOrtho(a, b, c, d, n, f);
    },
    // Matrices and attributes pushed and popped, beyond the stacks' depths too.
    [](Run& r) {
      const int n = r.in.byte() % 40;
      for (int i = 0; i < n; ++i) glPushMatrix();
    },
    [](Run& r) {
      const int n = r.in.byte() % 40;
      for (int i = 0; i < n; ++i) glPopMatrix();
    },
    [](Run& r) {
      const int n = r.in.byte() % 20;
      const GLbitfield mask = r.in.byte() == 0xFF ? r.in.u32() : pick(r.in, kAttribMasks);
      for (int i = 0; i < n; ++i) glPushAttrib(mask);
    },
    [](Run& r) {
      const int n = r.in.byte() % 20;
      for (int i = 0; i < n; ++i) glPopAttrib();
    },
    [](Run& r) {
      if (r.in.byte() & 1) {
        glPushClientAttrib(r.in.byte() & 1 ? GL_CLIENT_ALL_ATTRIB_BITS : GL_CLIENT_PIXEL_STORE_BIT);
      } else {
        glPopClientAttrib();
        // The pixel-store modes come back to what was pushed: counted from
        // here on as the largest the input ever set.
        r.unpack = r.unpackMost;
        r.pack = r.packMost;
      }
    },
    [](Run& r) { glViewport(pickOrigin(r.in), pickOrigin(r.in), pickSize(r.in), pickSize(r.in)); },
    [](Run& r) { glScissor(pickOrigin(r.in), pickOrigin(r.in), pickSize(r.in), pickSize(r.in)); },
    [](Run& r) {
      double v[4];
      const GLenum plane = GL_CLIP_PLANE0 + r.in.byte() % 7;
      for (double& d : v) d = pickFloat(r.in);
      glClipPlane(plane, v);
    },
    [](Run& r) { glLineWidth(pick(r.in, kWidths)); },
    [](Run& r) { glPointSize(pick(r.in, kWidths)); },
    [](Run& r) { glLineStipple(pickInt(r.in), r.in.u16()); },
    [](Run& r) {
      const size_t bytes = imageBytes(r.unpack, 32, 32, GL_COLOR_INDEX, GL_BITMAP);
      if (bytes > kPixelBytesMax) return;
      uint8_t* block = r.pixelBlock(bytes);
      const std::vector<uint8_t> bits = r.in.bytes(128);
      std::copy(bits.begin(), bits.end(), block);
      glPolygonStipple(block);
    },
    [](Run& r) { glPolygonOffset(pickFloat(r.in), pickFloat(r.in)); },
    [](Run& r) { glLogicOp(pickEnum(r.in, kLogicOps)); },
    [](Run& r) {
      const uint8_t b = r.in.byte();
      glColorMask(b & 1, b & 2, b & 4, b & 8);
    },
    [](Run& r) { glIndexMask(r.in.u32()); },
    [](Run& r) { glClearColor(pickFloat(r.in), pickFloat(r.in), pickFloat(r.in), pickFloat(r.in)); },
    [](Run& r) { glClearDepth(pickFloat(r.in)); },
    [](Run& r) { glClearStencil(pickInt(r.in)); },
    [](Run& r) { glClearIndex(pickFloat(r.in)); },
    [](Run& r) { glClearAccum(pickFloat(r.in), pickFloat(r.in), pickFloat(r.in), pickFloat(r.in)); },
    [](Run& r) { glClear(pick(r.in, kClearMasks)); },
    [](Run& r) { glAccum(pickEnum(r.in, kAccumOps), pickFloat(r.in)); },
    [](Run& r) { glHint(pickEnum(r.in, kHints), pickEnum(r.in, kHintModes)); },
    [](Run& r) { glDrawBuffer(pickEnum(r.in, kBuffers)); },
    [](Run& r) { glReadBuffer(pickEnum(r.in, kBuffers)); },
    // Geometry.
    [](Run& r) { r.begin(pickEnum(r.in, kModes)); },
    [](Run& r) { r.end(); },
    [](Run& r) {
      const int n = 1 + r.in.byte() % 12;
      for (int i = 0; i < n; ++i) {
        const float x = pickCoord(r.in), y = pickCoord(r.in);
        switch (r.in.byte() % 6) {
          case 0: glVertex2f(x, y); break;
          case 1: glVertex3f(x, y, pickCoord(r.in)); break;
          case 2: glVertex4f(x, y, pickCoord(r.in), pickDivisor(r.in)); break;
          case 3: glVertex2i(held<GLint>(x), held<GLint>(y)); break;
          case 4: glVertex3d(x, y, pickCoord(r.in)); break;
          default:
            glVertex2s(held<GLshort>(x), held<GLshort>(y));
            break;
        }
      }
    },
    [](Run& r) {
      switch (r.in.byte() % 8) {
        case 0: glNormal3f(pickAttribute(r.in), pickAttribute(r.in), pickAttribute(r.in)); break;
        case 1: glColor3f(pickAttribute(r.in), pickAttribute(r.in), pickAttribute(r.in)); break;
        case 2: glColor4f(pickAttribute(r.in), pickAttribute(r.in), pickAttribute(r.in), pickAttribute(r.in)); break;
        case 3: glColor4ub(r.in.byte(), r.in.byte(), r.in.byte(), r.in.byte()); break;
        case 4: glIndexi(pickInt(r.in)); break;
        case 5: glTexCoord2f(pickAttribute(r.in), pickAttribute(r.in)); break;
        case 6: glTexCoord4f(pickAttribute(r.in), pickAttribute(r.in), pickAttribute(r.in), pickAttribute(r.in)); break;
        default: glEdgeFlag(r.in.byte() & 1); break;
      }
    },
    [](Run& r) {
      // A whole primitive: glBegin, vertices each with their attributes, glEnd.
      r.begin(pickEnum(r.in, kModes));
      const int n = r.in.byte() % 16;
      const uint8_t with = r.in.byte();
      for (int i = 0; i < n; ++i) {
        if (with & 1) glColor3ub(r.in.byte(), r.in.byte(), r.in.byte());
        if (with & 2) glNormal3f(pickAttribute(r.in), pickAttribute(r.in), pickAttribute(r.in));
        if (with & 4) glTexCoord2f(pickAttribute(r.in), pickAttribute(r.in));
        if (with & 8) glEdgeFlag(r.in.byte() & 1);
        if (with & 16) {
          float v[4];
          pickFloats(r.in, v, 4);
          glMaterialfv(GL_FRONT_AND_BACK, pickEnum(r.in, kMaterialParams), v);
        }
        glVertex3f(pickCoord(r.in), pickCoord(r.in), pickCoord(r.in));
      }
      if (!(with & 0x80)) r.end();
    },
    [](Run& r) {
      const float v[2] = {pickCoord(r.in), pickCoord(r.in)};
      const float w[2] = {pickCoord(r.in), pickCoord(r.in)};
      switch (r.in.byte() % 3) {
        case 0: glRectf(v[0], v[1], w[0], w[1]); break;
        case 1: glRectfv(v, w); break;
        default: glRecti(pickInt(r.in), pickInt(r.in), pickInt(r.in), pickInt(r.in)); break;
      }
    },
    // Vertex arrays, on the harness's arrays.
    [](Run& r) {
      const GLenum a = pickEnum(r.in, kClientArrays);
      if (r.in.byte() & 1) glEnableClientState(a); else glDisableClientState(a);
    },
    [](Run& r) {
      static const GLint sizes[] = {2, 3, 4, 1, 5, 0, -1};
      const GLint size = pick(r.in, sizes);
      const GLenum type = pickEnum(r.in, kArrayTypes);
      glVertexPointer(size, type, pickStride(r.in), arrayAt(r, 0));
    },
    [](Run& r) {
      const GLenum type = pickEnum(r.in, kArrayTypes);
      glNormalPointer(type, pickStride(r.in), arrayAt(r, 1));
    },
    [](Run& r) {
      static const GLint sizes[] = {3, 4, 2, 5, 0};
      const GLint size = pick(r.in, sizes);
      const GLenum type = pickEnum(r.in, kArrayTypes);
      glColorPointer(size, type, pickStride(r.in), arrayAt(r, 2));
    },
    [](Run& r) {
      const GLenum type = pickEnum(r.in, kArrayTypes);
      glIndexPointer(type, pickStride(r.in), arrayAt(r, 3));
    },
    [](Run& r) {
      static const GLint sizes[] = {1, 2, 3, 4, 0, 5};
      const GLint size = pick(r.in, sizes);
      const GLenum type = pickEnum(r.in, kArrayTypes);
      glTexCoordPointer(size, type, pickStride(r.in), arrayAt(r, 4));
    },
    [](Run& r) { glEdgeFlagPointer(pickStride(r.in), arrayAt(r, 5)); },
    [](Run& r) {
      const GLenum format = pickEnum(r.in, kInterleaved);
      glInterleavedArrays(format, pickStride(r.in), r.m.interleaved.data());
    },
    [](Run& r) {
      // An array element written by the application (edge values too).
      const int which = r.in.byte() % 7;
      uint8_t* base = which < 6 ? arrayAt(r, which) : r.m.interleaved.data();
      const size_t at = (r.in.u16() % (kArrayBytes / 4)) * 4;
      const float f = pickAttribute(r.in);
      std::memcpy(base + at, &f, sizeof f);
    },
    [](Run& r) {
      GLint first;
      GLsizei count;
      const GLenum mode = pickEnum(r.in, kModes);
      pickRange(r.in, first, count);
      glDrawArrays(mode, first, count);
    },
    [](Run& r) {
      const GLenum mode = pickEnum(r.in, kModes);
      const GLenum type = pickEnum(r.in, kIndexTypes);
      const uint16_t c = r.in.u16();
      const GLsizei count = c == 0xFFFF ? -1 : static_cast<GLsizei>(c % (kIndexCount + 1));
      const void* indices = type == GL_UNSIGNED_BYTE    ? static_cast<const void*>(r.m.indexBytes.data())
                            : type == GL_UNSIGNED_SHORT ? static_cast<const void*>(r.m.indexShorts.data())
                                                        : static_cast<const void*>(r.m.indexInts.data());
      glDrawElements(mode, count, type, indices);
    },
    [](Run& r) {
      const int n = r.in.byte() % 8;
      for (int i = 0; i < n; ++i) glArrayElement(r.in.byte() % kArrayElements);
    },
    // Evaluators, on control points of the harness's.
    [](Run& r) {
      static const GLint strides[] = {0, 1, 2, 3, 4, 5, 8, -1, -4};
      const GLenum target = pickEnum(r.in, kMapTargets1);
      const int k = mapComponents(target);
      const GLint stride = r.in.byte() & 1 ? k : pick(r.in, strides);
      const uint8_t o = r.in.byte();
      const GLint order = o == 0xFF ? -1 : o % (r.m.maxEvalOrder + 2);
      const float u1 = pickFloat(r.in), u2 = pickFloat(r.in);
      std::vector<double> points(static_cast<size_t>(std::max(std::abs(stride), k)) * std::max(order, 1) + k + 16);
      for (double& p : points) p = pickCoord(r.in);
      if (r.in.byte() & 1) {
        glMap1d(target, u1, u2, stride, order, points.data());
      } else {
        std::vector<float> f(points.begin(), points.end());
        glMap1f(target, u1, u2, stride, order, f.data());
      }
    },
    [](Run& r) {
      const GLenum target = pickEnum(r.in, kMapTargets2);
      const int k = mapComponents(target);
      const uint8_t uo = r.in.byte(), vo = r.in.byte();
      const GLint uorder = uo == 0xFF ? -1 : uo % (r.m.maxEvalOrder + 2);
      const GLint vorder = vo == 0xFF ? -1 : vo % (r.m.maxEvalOrder + 2);
      // The strides an application gives (rows of vorder points or columns),
      // or any.
      GLint ustride = k * std::max(vorder, 1), vstride = k;
      const uint8_t how = r.in.byte();
      if (how & 1) {
        ustride = k;
        vstride = k * std::max(uorder, 1);
      }
      if (how & 2) ustride = static_cast<GLint>(r.in.byte() % 40) - 4;
      if (how & 4) vstride = static_cast<GLint>(r.in.byte() % 40) - 4;
      const float u1 = pickFloat(r.in), u2 = pickFloat(r.in), v1 = pickFloat(r.in), v2 = pickFloat(r.in);
      const size_t n = static_cast<size_t>(std::abs(ustride) + k) * std::max(uorder, 1) +
                       static_cast<size_t>(std::abs(vstride) + k) * std::max(vorder, 1) + k + 16;
      std::vector<float> points(n);
      for (float& p : points) p = pickCoord(r.in);
      glMap2f(target, u1, u2, ustride, uorder, v1, v2, vstride, vorder, points.data());
    },
    [](Run& r) {
      static const GLint segments[] = {0, 1, 2, 3, 4, 8, 16, 33, -1};
      if (r.in.byte() & 1)
        glMapGrid1f(pick(r.in, segments), pickFloat(r.in), pickFloat(r.in));
      else
        glMapGrid2f(pick(r.in, segments), pickFloat(r.in), pickFloat(r.in), pick(r.in, segments), pickFloat(r.in),
                    pickFloat(r.in));
    },
    [](Run& r) {
      static const GLint steps[] = {0, 1, 2, 3, 4, 8, 16, 33, -1, -5};
      const GLenum mode = pickEnum(r.in, kPolygonModes);
      if (r.in.byte() & 1)
        glEvalMesh1(mode, pick(r.in, steps), pick(r.in, steps));
      else
        glEvalMesh2(mode, pick(r.in, steps), pick(r.in, steps), pick(r.in, steps), pick(r.in, steps));
    },
    [](Run& r) {
      switch (r.in.byte() % 4) {
        case 0: glEvalCoord1f(pickFloat(r.in)); break;
        case 1: glEvalCoord2f(pickFloat(r.in), pickFloat(r.in)); break;
        case 2: glEvalPoint1(pickInt(r.in)); break;
        default: glEvalPoint2(pickInt(r.in), pickInt(r.in)); break;
      }
    },
    // Pixels.
    [](Run& r) {
      const GLenum pname = pickEnum(r.in, kPixelStores);
      const GLint v = pickInt(r.in);
      glPixelStorei(pname, v);
      // What GL takes, into the harness's count of the modes.
      const bool valid = v >= 0 && (pname != GL_UNPACK_ALIGNMENT && pname != GL_PACK_ALIGNMENT
                                        ? true
                                        : v == 1 || v == 2 || v == 4 || v == 8);
      if (!valid) return;
      const bool packing = pname >= GL_PACK_SWAP_BYTES;
      PixelStore& ps = packing ? r.pack : r.unpack;
      PixelStore& most = packing ? r.packMost : r.unpackMost;
      // The mode as GL holds it: between glBegin and glEnd (which the harness
      // cannot always tell) GL refuses the store, and the query too.
      const auto set = [&](GLint& mode) {
        GLint held = -1;
        glGetIntegerv(pname, &held);
        if (held >= 0) mode = held;
      };
      switch (pname) {
        case GL_UNPACK_ROW_LENGTH: case GL_PACK_ROW_LENGTH: set(ps.rowLength); break;
        case GL_UNPACK_SKIP_ROWS: case GL_PACK_SKIP_ROWS: set(ps.skipRows); break;
        case GL_UNPACK_SKIP_PIXELS: case GL_PACK_SKIP_PIXELS: set(ps.skipPixels); break;
        case GL_UNPACK_ALIGNMENT: case GL_PACK_ALIGNMENT: ps.alignment = v; break;
        default: break;
      }
      most.rowLength = std::max(most.rowLength, ps.rowLength);
      most.skipRows = std::max(most.skipRows, ps.skipRows);
      most.skipPixels = std::max(most.skipPixels, ps.skipPixels);
    },
    [](Run& r) { glPixelTransferf(pickEnum(r.in, kPixelTransfers), pickFloat(r.in)); },
    [](Run& r) {
      static const GLsizei mapSizes[] = {0, 1, 2, 3, 4, 8, 16, 32, 256, 255, 65536, 65537, -1};
      const GLenum map = pickEnum(r.in, kPixelMaps);
      const GLsizei size = pick(r.in, mapSizes);
      std::vector<GLfloat> values(static_cast<size_t>(std::max(size, 0)) + 16);
      for (size_t i = 0; i < values.size(); ++i) values[i] = static_cast<float>(i % 7) / 6.0f;
      switch (r.in.byte() % 3) {
        case 0: glPixelMapfv(map, size, values.data()); break;
        case 1: glPixelMapuiv(map, size, reinterpret_cast<const GLuint*>(values.data())); break;
        default: glPixelMapusv(map, size, reinterpret_cast<const GLushort*>(values.data())); break;
      }
    },
    [](Run& r) { glPixelZoom(pick(r.in, kZooms), pick(r.in, kZooms)); },
    [](Run& r) {
      switch (r.in.byte() % 3) {
        case 0: glRasterPos2f(pickCoord(r.in), pickCoord(r.in)); break;
        case 1: glRasterPos3f(pickCoord(r.in), pickCoord(r.in), pickCoord(r.in)); break;
        default: glRasterPos4f(pickCoord(r.in), pickCoord(r.in), pickCoord(r.in), pickDivisor(r.in)); break;
      }
    },
    [](Run& r) {
      const GLsizei w = pickSize(r.in), h = pickSize(r.in);
      const size_t bytes = imageBytes(r.unpack, w, h, GL_COLOR_INDEX, GL_BITMAP);
      if (bytes > kPixelBytesMax) return;
      // An empty bitmap (which only moves the raster position) may come without bits.
      glBitmap(w, h, pick(r.in, kMoves), pick(r.in, kMoves), pick(r.in, kMoves), pick(r.in, kMoves),
               bytes == 0 && (r.in.byte() & 1) ? nullptr : r.pixelBlock(bytes));
    },
    [](Run& r) {
      const GLsizei w = pickSize(r.in), h = pickSize(r.in);
      const GLenum format = pickEnum(r.in, kFormats), type = pickEnum(r.in, kTypes);
      const size_t bytes = imageBytes(r.unpack, w, h, format, type);
      if (bytes > kPixelBytesMax) return;
      glDrawPixels(w, h, format, type, r.pixelBlock(bytes));
    },
    [](Run& r) {
      const GLint x = pickOrigin(r.in), y = pickOrigin(r.in);
      const GLsizei w = pickSize(r.in), h = pickSize(r.in);
      const GLenum format = pickEnum(r.in, kFormats), type = pickEnum(r.in, kTypes);
      const size_t bytes = imageBytes(r.pack, w, h, format, type);
      if (bytes > kPixelBytesMax) return;
      glReadPixels(x, y, w, h, format, type, r.pixelBlock(bytes));
    },
    [](Run& r) {
      const GLint x = pickOrigin(r.in), y = pickOrigin(r.in);
      const GLsizei w = pick(r.in, kSizes), h = pick(r.in, kSizes);
      glCopyPixels(x, y, w, h, pickEnum(r.in, kCopyTypes));
    },
    // Textures.
    [](Run& r) {
      const GLenum target = pickEnum(r.in, kTexTargets);
      const GLint level = pick(r.in, kLevels), border = pick(r.in, kBorders);
      const GLenum internal = pickEnum(r.in, kInternalFormats);
      const GLsizei w = pickSize(r.in), h = target == GL_TEXTURE_1D || target == GL_PROXY_TEXTURE_1D ? 1 : pickSize(r.in);
      const GLenum format = pickEnum(r.in, kFormats), type = pickEnum(r.in, kTypes);
      const size_t bytes = imageBytes(r.unpack, w, h, format, type);
      if (bytes > kPixelBytesMax) return;
      const void* pixels = r.in.byte() == 0 ? nullptr : r.pixelBlock(bytes);
      if (target == GL_TEXTURE_1D || target == GL_PROXY_TEXTURE_1D)
        glTexImage1D(target, level, static_cast<GLint>(internal), w, border, format, type, pixels);
      else
        glTexImage2D(target, level, static_cast<GLint>(internal), w, h, border, format, type, pixels);
    },
    [](Run& r) {
      const GLenum target = pickEnum(r.in, kTexTargets);
      const GLint level = pick(r.in, kLevels), x = pickInt(r.in), y = pickInt(r.in);
      const bool oneD = target == GL_TEXTURE_1D || target == GL_PROXY_TEXTURE_1D;
      const GLsizei w = pickSize(r.in), h = oneD ? 1 : pickSize(r.in);  // a 1D image is one row
      const GLenum format = pickEnum(r.in, kFormats), type = pickEnum(r.in, kTypes);
      const size_t bytes = imageBytes(r.unpack, w, h, format, type);
      if (bytes > kPixelBytesMax) return;
      if (oneD)
        glTexSubImage1D(target, level, x, w, format, type, r.pixelBlock(bytes));
      else
        glTexSubImage2D(target, level, x, y, w, h, format, type, r.pixelBlock(bytes));
    },
    [](Run& r) {
      const GLenum target = pickEnum(r.in, kTexTargets);
      const GLint level = pick(r.in, kLevels), border = pick(r.in, kBorders);
      const GLenum internal = pickEnum(r.in, kInternalFormats);
      const GLint x = pickOrigin(r.in), y = pickOrigin(r.in);
      const GLsizei w = pickSize(r.in), h = pickSize(r.in);
      switch (r.in.byte() % 4) {
        case 0: glCopyTexImage1D(target, level, internal, x, y, w, border); break;
        case 1: glCopyTexImage2D(target, level, internal, x, y, w, h, border); break;
        case 2: glCopyTexSubImage1D(target, level, pickInt(r.in), x, y, w); break;
        default: glCopyTexSubImage2D(target, level, pickInt(r.in), pickInt(r.in), x, y, w, h); break;
      }
    },
    [](Run& r) { glBindTexture(pickEnum(r.in, kTexTargets), pickName(r.in)); },
    [](Run& r) {
      GLuint names[kQueryValues];
      const uint8_t b = r.in.byte();
      const GLsizei n = b == 0xFF ? -1 : b % kQueryValues;
      for (GLuint& t : names) t = pickName(r.in);
      switch (r.in.byte() % 4) {
        case 0: glDeleteTextures(n, names); break;
        case 1: glGenTextures(n, names); break;
        case 2: {
          GLboolean resident[kQueryValues];
          glAreTexturesResident(n, names, resident);
          break;
        }
        default: {
          GLclampf priorities[kQueryValues];
          pickFloats(r.in, priorities, kQueryValues);
          glPrioritizeTextures(n, names, priorities);
          break;
        }
      }
    },
    [](Run& r) {
      // glGetTexImage into a block of the level's size as the application
      // learns it from the level's width and height.
      const GLenum target = r.in.byte() & 1 ? GL_TEXTURE_1D : GL_TEXTURE_2D;
      const GLint level = pick(r.in, kLevels);
      const GLenum format = pickEnum(r.in, kFormats), type = pickEnum(r.in, kTypes);
      GLint w = 0, h = 0;
      glGetTexLevelParameteriv(target, level, GL_TEXTURE_WIDTH, &w);
      glGetTexLevelParameteriv(target, level, GL_TEXTURE_HEIGHT, &h);
      const GLint most = r.m.maxTextureSize + 2;
      if (w < 0 || h < 0 || w > most || h > most) zfuzz::fail("a texture level is no larger than the largest texture");
      const size_t bytes = imageBytes(r.pack, std::max(w, 1), std::max(h, 1), format, type);
      if (bytes > kPixelBytesMax) return;
      glGetTexImage(target, level, format, type, r.pixelBlock(bytes));
    },
    // Display lists.
    [](Run& r) {
      const GLuint name = pickName(r.in);
      const GLenum mode = pickEnum(r.in, kListModes);
      glNewList(name, mode);
      if (!r.compiling && name != 0 && (mode == GL_COMPILE || mode == GL_COMPILE_AND_EXECUTE)) {
        r.compiling = true;
        r.callsInList = 0;
      }
    },
    [](Run& r) {
      glEndList();
      // GL refuses glEndList between glBegin and glEnd (a glBegin compiled
      // into the list counts too), and the list then goes on being
      // compiled: the list index says whether one is. GL refuses that query
      // there as well, and then the harness keeps what it knew. (Taken as
      // ended, the list took in calls of lists that the harness keeps out of
      // lists, and called itself to work exponential in the nesting limit.)
      GLint list = -1;
      glGetIntegerv(GL_LIST_INDEX, &list);
      if (list < 0) return;
      r.compiling = list != 0;
      r.inside = false;
    },
    [](Run& r) {
      // A list calls at most one other: lists that each call several nest
      // to work exponential in the nesting limit.
      const GLuint name = pickName(r.in);
      if (r.compiling && r.callsInList++ > 0) return;
      glCallList(name);
      r.inside = false;
    },
    [](Run& r) {
      const uint8_t b = r.in.byte();
      const GLsizei n = b == 0xFF ? -1 : b % 64;
      const GLenum type = pickEnum(r.in, kListTypes);
      if (r.compiling) return;  // several calls in one list: see glCallList
      r.inside = false;
      // Each name of the list as the type stores it; the block holds n of the widest.
      std::vector<uint8_t> names(static_cast<size_t>(std::max(n, 0)) * 8 + 8);
      for (int i = 0; i < std::max(n, 0); ++i) {
        const uint8_t v = r.in.byte() % 10;
        uint8_t* at = names.data();
        switch (type) {
          case GL_BYTE: case GL_UNSIGNED_BYTE: at[i] = v; break;
          case GL_SHORT: case GL_UNSIGNED_SHORT: {
            const GLushort s = v;
            std::memcpy(at + 2 * i, &s, 2);
            break;
          }
          case GL_FLOAT: {
            const GLfloat f = v;
            std::memcpy(at + 4 * i, &f, 4);
            break;
          }
          case GL_2_BYTES: at[2 * i + 1] = v; break;
          case GL_3_BYTES: at[3 * i + 2] = v; break;
          default: {
            const GLuint u = v;
            std::memcpy(at + 4 * i, &u, 4);
            break;
          }
        }
      }
      glCallLists(n, type, names.data());
    },
    [](Run& r) { glDeleteLists(pickName(r.in), pickInt(r.in)); },
    [](Run& r) { glGenLists(pickInt(r.in)); },
    [](Run& r) { glListBase(pickInt(r.in)); },
    [](Run& r) { glIsList(pickName(r.in)); },
    // Feedback and selection, into the harness's buffers.
    [](Run& r) {
      static const GLsizei sizes[] = {0, 1, 2, 3, 7, 8, 16, 64, 256, kFeedbackValues, -1};
      const GLsizei size = pick(r.in, sizes);
      if (r.in.byte() & 1)
        glFeedbackBuffer(size, pickEnum(r.in, kFeedbackTypes), r.m.feedback.data());
      else
        glSelectBuffer(size, r.m.selection.data());
    },
    [](Run& r) { glRenderMode(pickEnum(r.in, kRenderModes)); },
    [](Run& r) {
      switch (r.in.byte() % 5) {
        case 0: glInitNames(); break;
        case 1: glPushName(pickName(r.in)); break;
        case 2: glPopName(); break;
        case 3: glLoadName(pickName(r.in)); break;
        default: glPassThrough(pickFloat(r.in)); break;
      }
    },
    // Queries, into blocks of 16 values and more.
    [](Run& r) {
      const uint8_t b = r.in.byte();
      const GLenum pname = b == 0xFF ? r.in.u16() : b >= 0xC0 ? GL_CURRENT_COLOR + r.in.u16() % 0x1200
                                                               : kGetNames[b % (sizeof kGetNames / sizeof kGetNames[0])];
      union {
        GLdouble d[kQueryValues];
        GLfloat f[kQueryValues];
        GLint i[kQueryValues];
        GLboolean b[kQueryValues];
      } v;
      switch (r.in.byte() % 5) {
        case 0: glGetBooleanv(pname, v.b); break;
        case 1: glGetIntegerv(pname, v.i); break;
        case 2: glGetFloatv(pname, v.f); break;
        case 3: glGetDoublev(pname, v.d); break;
        default: glIsEnabled(pname); break;
      }
    },
    [](Run& r) {
      GLfloat v[kQueryValues];
      GLint iv[kQueryValues];
      switch (r.in.byte() % 8) {
        case 0: glGetLightfv(pickEnum(r.in, kLights), pickEnum(r.in, kLightParams), v); break;
        case 1: glGetMaterialfv(pickEnum(r.in, kFaces), pickEnum(r.in, kMaterialParams), v); break;
        case 2: glGetTexEnvfv(GL_TEXTURE_ENV, pickEnum(r.in, kTexEnvParams), v); break;
        case 3: glGetTexGenfv(pickEnum(r.in, kTexCoords), pickEnum(r.in, kTexGenParams), v); break;
        case 4: glGetTexParameterfv(pickEnum(r.in, kTexTargets), pickEnum(r.in, kTexParams), v); break;
        case 5: glGetTexLevelParameteriv(pickEnum(r.in, kTexTargets), pick(r.in, kLevels), pickEnum(r.in, kLevelParams), iv); break;
        case 6: {
          GLdouble plane[kQueryValues];
          glGetClipPlane(GL_CLIP_PLANE0 + r.in.byte() % 7, plane);
          break;
        }
        default: glGetString(pickEnum(r.in, kStrings)); break;
      }
    },
    [](Run& r) {
      // The polygon stipple, a map's values or a pixel map: blocks as large
      // as the most they can hold.
      switch (r.in.byte() % 3) {
        case 0: {
          const size_t bytes = imageBytes(r.pack, 32, 32, GL_COLOR_INDEX, GL_BITMAP);
          if (bytes <= kPixelBytesMax) glGetPolygonStipple(r.pixelBlock(bytes));
          break;
        }
        case 1: {
          const GLenum target = r.in.byte() & 1 ? pickEnum(r.in, kMapTargets1) : pickEnum(r.in, kMapTargets2);
          const GLenum query = pickEnum(r.in, kMapQueries);
          const size_t n = static_cast<size_t>(r.m.maxEvalOrder) * r.m.maxEvalOrder * 4 + 16;
          std::vector<GLdouble> v(n);
          switch (r.in.byte() % 3) {
            case 0: glGetMapdv(target, query, v.data()); break;
            case 1: glGetMapfv(target, query, reinterpret_cast<GLfloat*>(v.data())); break;
            default: glGetMapiv(target, query, reinterpret_cast<GLint*>(v.data())); break;
          }
          break;
        }
        default: {
          std::vector<GLfloat> v(static_cast<size_t>(r.m.maxPixelMap) + 16);
          const GLenum map = pickEnum(r.in, kPixelMaps);
          switch (r.in.byte() % 3) {
            case 0: glGetPixelMapfv(map, v.data()); break;
            case 1: glGetPixelMapuiv(map, reinterpret_cast<GLuint*>(v.data())); break;
            default: glGetPixelMapusv(map, reinterpret_cast<GLushort*>(v.data())); break;
          }
          break;
        }
      }
    },
    [](Run& r) {
      GLvoid* p = nullptr;
      glGetPointerv(pickEnum(r.in, kPointers), &p);
    },
    [](Run& r) { glIsTexture(pickName(r.in)); },
    [](Run& r) { glGetError(); },
    // The end of a frame.
    [](Run& r) {
      switch (r.in.byte() % 3) {
        case 0: glFlush(); break;
        case 1: glFinish(); break;
        default: SwapBuffers(r.m.dc); break;
      }
    },
};
constexpr size_t kCallCount = sizeof kCalls / sizeof kCalls[0];

// The arrays as the application set them up before the input: every pointer
// at the harness's arrays, so that an enabled array never reads elsewhere.
void pointArrays(Machine& m) {
  for (size_t i = 0; i < m.arrays.size(); ++i) m.arrays[i] = m.pristine;
  m.interleaved = m.pristine;
  glVertexPointer(3, GL_FLOAT, 0, m.arrays[0].data());
  glNormalPointer(GL_FLOAT, 0, m.arrays[1].data());
  glColorPointer(4, GL_FLOAT, 0, m.arrays[2].data());
  glIndexPointer(GL_FLOAT, 0, m.arrays[3].data());
  glTexCoordPointer(2, GL_FLOAT, 0, m.arrays[4].data());
  glEdgeFlagPointer(0, m.arrays[5].data());
}

std::string displayErrors(const sim::DisplayLog& log) {
  std::string s;
  for (const sim::DriverErrorEntry& e : log.errors)
    s += std::string(" ") + sim::displayErrorName(e.error) + " (" + e.detail + ")";
  return s;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // With GLFUZZ_TRACE set, the position in the table of each call made goes
  // to the error stream: the sequence a finding's input makes.
  static const bool trace = std::getenv("GLFUZZ_TRACE") != nullptr;
  Machine& m = zfuzz::machine<Machine>();
  m.board().forgetWrites();
  m.display().clearLog();
  const size_t heapBlocks = m.k32().liveBlocks();
  const size_t refusals = m.display().engineLog().refusals.size();

  const HGLRC rc = wglCreateContext(m.dc);
  zfuzz::check(rc != nullptr && wglMakeCurrent(m.dc, rc), "a context is made current on the window");
  pointArrays(m);
  zfuzz::Input in(data, size);
  Run run{m, in, {}, {}, {}, {}, {}};
  for (int k = 0; k < kCallsMax && !in.empty(); ++k) {
    const size_t call = in.byte() % kCallCount;
    if (trace) std::fprintf(stderr, "call %zu\n", call);
    kCalls[call](run);
    // The logs kept for tests are checked and forgotten when they grow large.
    if (m.display().log().packets.size() > kPacketsKept) {
      if (!m.display().log().errors.empty())
        zfuzz::fail("the display driver refused the driver's packets:" + displayErrors(m.display().log()));
      m.display().clearLog();
      m.board().forgetWrites();
    }
  }

  // Whatever the input left open is ended: a primitive, a list (and a
  // primitive the list holds), feedback or selection.
  glEnd();
  glEndList();
  glEnd();
  glRenderMode(GL_RENDER);
  glFinish();
  int errors = 0;
  while (glGetError() != GL_NO_ERROR)
    if (++errors > kErrorsMax) zfuzz::fail("glGetError comes to GL_NO_ERROR");

  const sim::DisplayLog& log = m.display().log();
  if (!log.errors.empty()) zfuzz::fail("the display driver refused the driver's packets:" + displayErrors(log));
  const sim::EngineLog& engine = m.display().engineLog();
  for (size_t k = refusals; k < engine.refusals.size(); ++k) {
    const sim::EngineLog::Refusal& refusal = engine.refusals[k];
    zfuzz::fail(std::string("the engine refused the driver's words: ") + sim::engineRefusalName(refusal.reason) + " " +
                refusal.detail);
  }

  zfuzz::check(wglMakeCurrent(nullptr, nullptr) && wglDeleteContext(rc), "the context is deleted");
  zfuzz::check(m.display().contexts().empty(), "the display driver keeps no context");
  zfuzz::check(m.kernel().bugChecks().empty(), "the kernel did not stop");
  zfuzz::check(m.k32().liveBlocks() == heapBlocks, "the input's heap blocks are all given back");
  return 0;
}
