// The set-up of a context's feedback and selection records.
#include "oglnt/feedback_select.h"

#include "oglnt/gl_context.h"

void __glInitFeedback(GLContext* gc) {
  gc->renderMode.feedback.overflow = 0;
  gc->changeFlags |= CHANGE_RENDER_MODE;
}

void __glInitSelect(GLContext* gc) {
  SelectRecord& s = gc->renderMode.select;
  s.overflow = 0;
  s.hitOpen = 0;
  s.buffer = nullptr;
  s.size = 0;
  s.writePosition = nullptr;
  s.hitCount = 0;
  s.nameStackTop = &s.nameStack[0];
  gc->changeFlags |= CHANGE_RENDER_MODE;
}
