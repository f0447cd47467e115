// The process-wide record the pipeline reads without a lock.
#include "oglnt/zira/global_read_only_state.h"

GlobalReadOnlyState globalReadOnlyState{};
