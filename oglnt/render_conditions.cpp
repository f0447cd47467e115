// Render conditions, their masks and the per-class summaries that select the
// dispatch tables (cw_dispatch_tables.cpp).
#include "oglnt/render_conditions.h"

#include "oglnt/gl_context.h"

namespace {
// The number wraps at 32, so condition 31 is the top bit and 32 would land on bit 0 again.
constexpr uint32_t conditionBit(uint32_t n) { return 1u << (n % 32); }

// A raised condition counts for a class only where that class's mask holds the same bit. Each
// summary is rebuilt from zero, so bits that no longer apply drop out.
void recomputeSummaries(RenderPathWords& w) {
  for (int c = 0; c < PRIMITIVE_CLASS_COUNT; ++c) {
    uint32_t s = 0;
    if ((w.RenderConditions[c] & w.dcInfoMask[c]) != 0) s |= RENDER_PATH_DC;
    if ((w.RenderConditions[c] & w.spInfoMask[c]) != 0) s |= RENDER_PATH_SP;
    w.RenderPathSummary[c] = s;
  }
}

template <class F>
void forClasses(uint32_t classes, F f) {
  for (int c = 0; c < PRIMITIVE_CLASS_COUNT; ++c)
    if ((classes & (1u << c)) != 0) f(c);
}
}  // namespace

void cw_set_render_info(GLContext* gc, uint32_t condition, uint32_t classes) {
  RenderPathWords& w = gc->renderPath;
  const uint32_t bit = conditionBit(condition);
  bool wasClear = false;
  forClasses(classes, [&](int c) {
    if ((w.RenderConditions[c] & bit) == 0) wasClear = true;
    w.RenderConditions[c] |= bit;
  });
  // The summaries depend on the condition words, so a bit already set in each requested class
  // leaves them valid and the rebuild is skipped.
  if (wasClear) {
    w.currentPrimitiveClass = PRIMITIVE_CLASS_NONE;
    recomputeSummaries(w);
  }
}

void cw_clear_render_info(GLContext* gc, uint32_t condition, uint32_t classes) {
  RenderPathWords& w = gc->renderPath;
  const uint32_t bit = conditionBit(condition);
  bool wasSet = false;
  forClasses(classes, [&](int c) {
    if ((w.RenderConditions[c] & bit) != 0) wasSet = true;
    w.RenderConditions[c] &= ~bit;
  });
  if (wasSet) {
    w.currentPrimitiveClass = PRIMITIVE_CLASS_NONE;
    recomputeSummaries(w);
  }
}

// This changes the mask alone. The summaries pick it up at their next rebuild, which runs when a
// set or clear call actually flips a condition bit.
void cw_set_dc_info(GLContext* gc, uint32_t condition, uint32_t classes) {
  forClasses(classes, [&](int c) { gc->renderPath.dcInfoMask[c] |= conditionBit(condition); });
}

void cw_set_sp_info(GLContext* gc, uint32_t condition, uint32_t classes) {
  forClasses(classes, [&](int c) { gc->renderPath.spInfoMask[c] |= conditionBit(condition); });
}

void cw_comment_info(GLContext*, uint32_t) {}
