// One range of names a name space has handed out: the node of the ascending,
// non-overlapping list of used names.
#pragma once
#include "win32/win32_types.h"

struct UsedNameRange {
  UsedNameRange* next;
  ULONG first;
  ULONG count;
};
#if defined(__i386__)
static_assert(sizeof(UsedNameRange) == 12);
#endif
