#include "oglnt/zira/global_read_only_state.h"

GlobalReadOnlyState globalReadOnlyState{};
