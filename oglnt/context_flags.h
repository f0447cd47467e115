// The context's flag words and change bits, named once.
//
// contextFlags is four 32-bit words, counted from 0. A flag is named by its
// word and its bit together, so code never spells a position.
// changeFlags is one word of changed-state bits: setters raise them, the
// pipeline consumes them at the next glBegin; all ones after creation and
// after a context switch.
#pragma once
#include <cstdint>

enum ContextFlagWord : uint8_t {
  CONTEXT_FLAG_WORD_0 = 0,  // begin/end, capabilities, derived pipeline bits
  CONTEXT_FLAG_WORD_1 = 1,  // depth test, smoothing, offsets, software buffers wanted
  CONTEXT_FLAG_WORD_2 = 2,  // blend, texture targets, display-list state
  CONTEXT_FLAG_WORD_3 = 3,  // texturing active (merged at glBegin)
};
constexpr int CONTEXT_FLAG_WORDS = 4;

struct ContextFlag {
  ContextFlagWord word;
  uint32_t bit;
};

// Word 0.
constexpr ContextFlag CF_TEXTURE_REPLACE_SHORTCUT{CONTEXT_FLAG_WORD_0, 0x1};     // the texture replaces the colour
constexpr ContextFlag CF_SPECIAL_OUTPUT{CONTEXT_FLAG_WORD_0, 0x2};               // the general output writer is needed
constexpr ContextFlag CF_POLYGON_OFFSET_APPLIES{CONTEXT_FLAG_WORD_0, 0x4};       // polygon offset is applied
constexpr ContextFlag CF_LIGHTING{CONTEXT_FLAG_WORD_0, 0x8};                     // GL_LIGHTING enabled
constexpr ContextFlag CF_NORMALIZE{CONTEXT_FLAG_WORD_0, 0x10};                   // GL_NORMALIZE enabled
constexpr ContextFlag CF_CULL_FACE{CONTEXT_FLAG_WORD_0, 0x20};                   // GL_CULL_FACE enabled
constexpr ContextFlag CF_COLOR_MATERIAL{CONTEXT_FLAG_WORD_0, 0x40};              // GL_COLOR_MATERIAL enabled
constexpr ContextFlag CF_SCISSOR_TEST{CONTEXT_FLAG_WORD_0, 0x80};                // GL_SCISSOR_TEST enabled
constexpr ContextFlag CF_COLOR_INDEX_PIPE{CONTEXT_FLAG_WORD_0, 0x8000};          // pipeline in colour index: never
constexpr ContextFlag CF_FOG{CONTEXT_FLAG_WORD_0, 0x200};                        // GL_FOG enabled
constexpr ContextFlag CF_LINE_STIPPLE_ACTIVE{CONTEXT_FLAG_WORD_0, 0x400};        // line stipple takes part
constexpr ContextFlag CF_PERSPECTIVE_DEPTH{CONTEXT_FLAG_WORD_0, 0x800};          // perspective depth mode on
constexpr ContextFlag CF_SOFTWARE_BUFFERS_ON{CONTEXT_FLAG_WORD_0, 0x2000};       // software ancillary buffers in use
constexpr ContextFlag CF_FACING_NEEDED{CONTEXT_FLAG_WORD_0, 0x10000};            // facing must be computed
constexpr ContextFlag CF_POLYGON_MODE_NOT_FILL{CONTEXT_FLAG_WORD_0, 0x100000};   // a polygon mode is not fill
constexpr ContextFlag CF_FLAT_SHADING{CONTEXT_FLAG_WORD_0, 0x200000};            // GL_FLAT shade model
constexpr ContextFlag CF_SELECTION{CONTEXT_FLAG_WORD_0, 0x400000};               // render mode GL_SELECT
constexpr ContextFlag CF_FEEDBACK{CONTEXT_FLAG_WORD_0, 0x800000};                // render mode GL_FEEDBACK
constexpr ContextFlag CF_BOARD_SMOOTHS{CONTEXT_FLAG_WORD_0, 0x2000000};          // the board smooths the primitives
constexpr ContextFlag CF_IN_BEGIN{CONTEXT_FLAG_WORD_0, 0x4000000};               // between glBegin and glEnd
constexpr ContextFlag CF_TWO_SIDED_LIGHTING{CONTEXT_FLAG_WORD_0, 0x8000000};     // two-sided lighting applies
constexpr ContextFlag CF_LIGHT_MODEL_TWO_SIDE{CONTEXT_FLAG_WORD_0, 0x20000000};  // GL_LIGHT_MODEL_TWO_SIDE is true
constexpr ContextFlag CF_PROJECTIVE_MODELVIEW{CONTEXT_FLAG_WORD_0, 0x40000000};  // model-view element 3, 7 or 11 not 0

// Word 0 bits set together: the stages keep vertex counters (the special
// output, the counters reset and the bit between them).
constexpr uint32_t CF0_VERTEX_COUNTERS = 0x4102;
constexpr uint32_t CF0_VERTEX_COUNTERS_TEXTURE = 0x4100;  // added with texturing and word 1 0x800
// Word 0 bits of which any makes the stages keep vertex counters: selection,
// feedback, polygon mode not fill, line stipple active, polygon offset.
constexpr uint32_t CF0_COUNTER_CAUSES = 0xD00404;

// Word 1.
constexpr ContextFlag CF_DEPTH_TEST{CONTEXT_FLAG_WORD_1, 0x1};               // GL_DEPTH_TEST enabled
constexpr ContextFlag CF_BOX_TEST_REQUEST{CONTEXT_FLAG_WORD_1, 0x2};         // test list group boxes
constexpr ContextFlag CF_POINT_SMOOTH{CONTEXT_FLAG_WORD_1, 0x4};             // GL_POINT_SMOOTH enabled
constexpr ContextFlag CF_LINE_SMOOTH{CONTEXT_FLAG_WORD_1, 0x8};              // GL_LINE_SMOOTH enabled
constexpr ContextFlag CF_POLYGON_SMOOTH{CONTEXT_FLAG_WORD_1, 0x10};          // GL_POLYGON_SMOOTH enabled
constexpr ContextFlag CF_COLOR_MATERIAL_BOTH{CONTEXT_FLAG_WORD_1, 0x40};     // colour material applies to both faces
constexpr ContextFlag CF_POLYGON_STIPPLE{CONTEXT_FLAG_WORD_1, 0x80};         // GL_POLYGON_STIPPLE enabled
constexpr ContextFlag CF_TEXTURE_VERTEX_NODES{CONTEXT_FLAG_WORD_1, 0x800};   // texturing needs the vertex nodes
constexpr ContextFlag CF_POLYGON_OFFSET_POINT{CONTEXT_FLAG_WORD_1, 0x1000};  // GL_POLYGON_OFFSET_POINT enabled
constexpr ContextFlag CF_POLYGON_OFFSET_LINE{CONTEXT_FLAG_WORD_1, 0x2000};   // GL_POLYGON_OFFSET_LINE enabled
constexpr ContextFlag CF_POLYGON_OFFSET_FILL{CONTEXT_FLAG_WORD_1, 0x4000};   // GL_POLYGON_OFFSET_FILL enabled
constexpr ContextFlag CF_POLYGON_OFFSET_SLOPE{CONTEXT_FLAG_WORD_1, 0x8000};  // the offset has a slope term
constexpr ContextFlag CF_IMMEDIATE_TABLE_CURRENT{CONTEXT_FLAG_WORD_1,
                                                 0x10000};  // currentDispatch is an immediate table
constexpr ContextFlag CF_TEXGEN_ST_DIRECT{CONTEXT_FLAG_WORD_1,
                                          0x20};  // only s and t generated, identity texture matrix
constexpr ContextFlag CF_SOFTWARE_BUFFERS_WANTED{CONTEXT_FLAG_WORD_1, 0x400000};  // path selection asks for the buffers
constexpr ContextFlag CF_TEXELS_32{CONTEXT_FLAG_WORD_1, 0x2000000};               // the board keeps 32-bit texels
constexpr ContextFlag CF_MIRRORED_DEPTH{CONTEXT_FLAG_WORD_1,
                                        0x8000000};  // mirroredDepthMode: the board's range keeps its direction
constexpr ContextFlag CF_BOARD_LINE_STIPPLE{CONTEXT_FLAG_WORD_1, 0x20000000};  // the board does the line stipple

// Word 2.
constexpr ContextFlag CF_BLEND{CONTEXT_FLAG_WORD_2, 0x1};                      // GL_BLEND enabled
constexpr ContextFlag CF_BLEND_SOFTWARE{CONTEXT_FLAG_WORD_2, 0x2};             // blending needs the software path
constexpr ContextFlag CF_FRAME_SHADOW_STALE{CONTEXT_FLAG_WORD_2, 0x4};         // host copy of the frame buffer stale
constexpr ContextFlag CF_BOARD_POLYGON_STIPPLE{CONTEXT_FLAG_WORD_2, 0x10};     // the board's polygon stipple is on
constexpr ContextFlag CF_LINE_STIPPLE{CONTEXT_FLAG_WORD_2, 0x400};             // GL_LINE_STIPPLE enabled
constexpr ContextFlag CF_TEXTURE_MATRIX_IDENTITY{CONTEXT_FLAG_WORD_2, 0x800};  // the texture matrix is the identity
constexpr ContextFlag CF_TEXTURE_2D_APPLIES{CONTEXT_FLAG_WORD_2, 0x1000};      // two-dimensional texturing
constexpr ContextFlag CF_TEXGEN_ANY{CONTEXT_FLAG_WORD_2, 0x2000};              // some coordinate is generated
constexpr ContextFlag CF_TEXGEN_SPHERE_S{CONTEXT_FLAG_WORD_2, 0x8000};         // s is sphere-mapped
constexpr ContextFlag CF_TEXGEN_SPHERE_T{CONTEXT_FLAG_WORD_2, 0x10000};        // t is sphere-mapped
constexpr ContextFlag CF_FRONT_FACE_CW{CONTEXT_FLAG_WORD_2, 0x40000};          // glFrontFace(GL_CW)
constexpr ContextFlag CF_NEW_FEEDBACK_BUFFER{CONTEXT_FLAG_WORD_2, 0x20000};    // the feedback write position restarts
constexpr ContextFlag CF_LIST_COMPILING{CONTEXT_FLAG_WORD_2, 0x100000};        // between glNewList and glEndList
constexpr ContextFlag CF_TEXTURE_1D{CONTEXT_FLAG_WORD_2, 0x800000};            // GL_TEXTURE_1D enabled
constexpr ContextFlag CF_TEXTURE_2D{CONTEXT_FLAG_WORD_2, 0x1000000};           // GL_TEXTURE_2D enabled
constexpr ContextFlag CF_TEXTURE_UNUSABLE{CONTEXT_FLAG_WORD_2,
                                          0x2000000};  // the current texture cannot go to the board
constexpr ContextFlag CF_EVAL_IN_COMPILED_GROUP{CONTEXT_FLAG_WORD_2,
                                                0x4000000};  // an evaluator command was compiled in a group
constexpr ContextFlag CF_TEXGEN_GENERAL{CONTEXT_FLAG_WORD_2,
                                        0x20000000};  // generated and given coordinates go through the matrix
constexpr ContextFlag CF_LIST_COMPILE_AND_EXECUTE{CONTEXT_FLAG_WORD_2, 0x40000000};  // the list is also executed
constexpr ContextFlag CF_LOOP_START_SAVED{CONTEXT_FLAG_WORD_2,
                                          0x80000000};  // a cut saved the open line loop's first vertex

// Word 3.
constexpr ContextFlag CF_TEXTURING_ACTIVE{CONTEXT_FLAG_WORD_3, 0x1};  // texturing takes part in drawing

// changeFlags.
constexpr uint32_t CHANGE_FACING = 0x1;             // cull face, polygon mode, front face, two-sided, lighting enable
constexpr uint32_t CHANGE_VIEWPORT = 0x2;           // viewport, scissor, drawable, screen size
constexpr uint32_t CHANGE_DEPTH_RANGE = 0x4;        // depth range
constexpr uint32_t CHANGE_PROJECTION = 0x8;         // projection matrix
constexpr uint32_t CHANGE_MODELVIEW = 0x10;         // model-view matrix, polygon-offset enables
constexpr uint32_t CHANGE_TEXTURE_MATRIX = 0x20;    // texture matrix, texture generation
constexpr uint32_t CHANGE_LIGHTING = 0x80;          // lights, light model, material, shade model
constexpr uint32_t CHANGE_FOG = 0x100;              // fog state and enable
constexpr uint32_t CHANGE_TEXTURE_PARAMS = 0x200;   // texture parameters, environment, binding, images
constexpr uint32_t CHANGE_CLIP_PLANES = 0x400;      // user clip planes and their enables
constexpr uint32_t CHANGE_POINT_LINE = 0x800;       // point size, line width, smoothing, stipple enable
constexpr uint32_t CHANGE_SUBMIT = 0x1000;          // a submission is needed
constexpr uint32_t CHANGE_TEXTURE_ENABLE = 0x2000;  // texture enable
constexpr uint32_t CHANGE_BOARD_STATE = 0x4000;     // any board register state
constexpr uint32_t CHANGE_POLYGON_OFFSET = 0x8000;  // polygon offset values
constexpr uint32_t CHANGE_GROUP_BOX = 0x20000;      // a display-list block's group box
constexpr uint32_t CHANGE_LINE_STIPPLE = 0x40000;   // line stipple pattern, repeat and enable
constexpr uint32_t CHANGE_TEXTURE_CURRENT = 0x100000;  // a texture level made current, binding
constexpr uint32_t CHANGE_RENDER_MODE = 0x200000;      // render mode, feedback and selection, raster position
constexpr uint32_t CHANGE_FRONT_SHININESS = 0x400000;  // front material shininess
constexpr uint32_t CHANGE_BACK_SHININESS = 0x800000;   // back material shininess
constexpr uint32_t CHANGE_MATERIAL = 0x1000000;        // material and colour material
constexpr uint32_t CHANGE_DEPTH_WRITES = 0x2000000;    // depth mask, depth test enable
constexpr uint32_t CHANGE_ALL = 0xFFFFFFFF;            // everything: after creation and a switch
