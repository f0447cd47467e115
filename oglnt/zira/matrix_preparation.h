// Matrix preparation: at validation the GL matrices, viewport, depth range,
// scissor and drawable become what the stages use: the window matrix
// (viewport x projection), the composite matrix (window matrix x model-view)
// that takes object coordinates straight to window coordinates, the clip
// bounds, the board's scissor, the perspective depth terms, the w accept range,
// the facing reference and the inverse of the model-view.
#pragma once
#include <cstdint>
#include <limits>

#include "win32/win32_types.h"

struct GLContext;

// The drawable and the screen as the pipeline keeps them, in window
// coordinates (board pixels times the window scale). Rows grow downwards:
// bottom is the drawable's first screen row and top the row past its last, so
// bottom < top for a drawable of some height. Written by the pipeline's
// drawable, screen-size and depth-range setters.
struct DrawableState {
  float windowScale;  // 1.0
  float left, right, bottom, top;
  float screenWidth, screenHeight;
  float depthMax;               // the depth buffer's largest value in window depth (1.0)
  float scaledNear, scaledFar;  // the depth range times depthMax, in ascending order
};

// A box in window coordinates, rows growing downwards (bottom < top).
struct WindowBox {
  float left, right, bottom, top;
};

// The viewport in window pixels and the depth limits, as the raster position
// stage tests against it.
struct ViewportRectangle {
  float left, right, bottom, top;
  float depthMin;  // 0
  float depthMax;  // the depth maximum
  ULONG spare[2];  // stay 0
};

struct ClipBounds {
  float minX, maxX, minY, maxY;
};

struct PreparedMatrices {
  float window[16];            // viewport x projection, column-major
  float composite[16];         // window x model-view, column-major
  float inverseModelView[16];  // warpfInvertMatrixAffine of the model-view
  float modelViewScale;        // the model-view's uniform scale, 0 when it is not one
  float facingReference[4];
  ViewportRectangle viewportRect;
  WindowBox drawableBox;  // the drawable limited to the screen and, with the scissor test on, the scissor box
  ClipBounds clipBounds;
  float wAcceptMin, wAcceptMax;   // W of the perspective trivial accept
  float depthScale, depthOffset;  // perspective window depth = W x scale + offset
  float projR, projB;             // the projection's depth: z = r x w - b
  float yonClamp;                 // "VR_CLAMP_YON_BOUNDARY", 1.0 when absent
};

// A perspective ratio r strictly between these two lies so close to 1 that it
// becomes the float just above 1.
constexpr double PERSPECTIVE_RATIO_LOW = 0.9999999;
constexpr double PERSPECTIVE_RATIO_HIGH = 1.0000001;
constexpr uint32_t FLOAT_JUST_ABOVE_ONE_BITS = 0x3F800001;
// Stands for an infinite ratio where a denominator is 0.
constexpr float PREPARATION_HUGE = 1e20f;
// The smallest W the trivial accept takes.
constexpr float W_ACCEPT_FLOOR = 1e-6f;
// The largest perspective window depth (W x scale) the trivial accept lets
// through: half the largest float, so that the depth offset added to it
// leaves a finite number.
constexpr double DEPTH_ACCEPT_LIMIT = 0.5 * std::numeric_limits<float>::max();
// The lower limit of the perspective depth scale, times the yon clamp.
constexpr float DEPTH_SCALE_LIMIT = 1e-6f;
constexpr float DEPTH_SCALE_LIMIT_MICROSTATION = 1e-10f;
constexpr ULONG APPLICATION_MICROSTATION = 0x433;  // the MicroStation preset's control id
// Window-coordinate offsets of the clip bounds.
constexpr float CLIP_BOUNDS_X_BIAS = 0.061f;
constexpr float CLIP_BOUNDS_Y_BIAS = 0.001f;

// The preparation, with the change bits of the validation.
void warpfBeginChangedMatrix(GLContext* gc, ULONG changeFlags);
// Perspective depth terms and the w accept range.
void warpfPerspectiveCorrection(GLContext* gc);
// Affine inverse of a column-major 4 x 4 matrix (bottom row taken as 0, 0, 0,
// 1): 1, or 0 when the 3 x 3 determinant is 0 (then the 3 x 3 part and the
// translation of out are 0).
int warpfInvertMatrixAffine(GLContext* gc, const float* m, float* out);
// The model-view scale word.
void warpfCheckIfModelMatrixInverts(GLContext* gc);
// The transpose of a 4 x 4 matrix.
void warpfTransposeMatrixAffine(GLContext* gc, const float* m, float* out);
