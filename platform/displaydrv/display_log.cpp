// What the display driver saw and did, for tests to read.
#include "displaydrv/display_log.h"

#include <cstdio>

#include "oglnt/escape_records.h"

namespace sim {

// Formats one logged escape as text, taking the name from the sub-function table for escape 4352
// and from a fixed choice for the rest.
std::string describeEscape(const EscapeLogEntry& e) {
  char line[200];
  const char* name = "?";
  if (e.escape == OPENGL_CMD) {
    // A number without a table row keeps the "?" set above.
    if (const SubFunctionInfo* row = findSubFunction(e.subFunction)) name = row->name;
    std::snprintf(line, sizeof line, "%d/%u %s flags %u on %s dc, in %d out %d: %d%s", e.escape, e.subFunction, name,
                  e.flags, dcKindName(e.dcKind), e.inSize, e.outSize, e.result, e.injected ? " (injected)" : "");
  } else {
    name = e.escape == QUERY_REGISTRY_ULONG ? "QUERY_REGISTRY_ULONG"
           : e.escape == OPENGL_GETINFO     ? "OPENGL_GETINFO"
                                            : "unsupported";
    // Sub-function and flags are left out here, since the log fills them for escape 4352 only.
    std::snprintf(line, sizeof line, "%d %s on %s dc, in %d out %d: %d%s", e.escape, name, dcKindName(e.dcKind),
                  e.inSize, e.outSize, e.result, e.injected ? " (injected)" : "");
  }
  return line;
}

}  // namespace sim
