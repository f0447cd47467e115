// The three ways a thread leaves its current context (a switch to another, a
// release, a deletion), each with the escape that must follow the old
// context's last submission.
#pragma once
#include <gtest/gtest.h>

#include <string>

#include "oglnt/contexts.h"
#include "oglnt/escape_records.h"

namespace oglt {

enum class Leave { Switch, Release, Delete };
struct LeaveCase {
  const char* shows;
  Leave how;
  ULONG escape;  // the escape that follows the old context's submission
};
inline const LeaveCase kLeaveCases[] = {
    {"Switch", Leave::Switch, OGLESC_BIND_CONTEXT},
    {"Release", Leave::Release, OGLESC_RELEASE_CONTEXT},
    {"Delete", Leave::Delete, OGLESC_DELETE_CONTEXT},
};
inline std::string LeaveCaseName(const ::testing::TestParamInfo<LeaveCase>& i) { return i.param.shows; }

// Leaves context `from` the case's way; a switch makes `to` current on `toDc`.
// False when the driver refused.
inline bool LeaveContext(Leave how, ULONG_PTR from, HDC toDc, ULONG_PTR to) {
  switch (how) {
    case Leave::Switch: return DrvSetContext(toDc, to, nullptr) != nullptr;
    case Leave::Release: return DrvReleaseContext(from) != FALSE;
    case Leave::Delete: return DrvDeleteContext(from) != FALSE;
  }
  return false;
}

}  // namespace oglt
