// The driver's entry points behind glCltProcTable, and which of their bodies
// are not part of the driver yet.
#pragma once
#include <string_view>
#include <vector>

// The standard names ("glColor3f") of the entry points whose body is missing:
// each of them records GL_INVALID_OPERATION in the current context and does
// nothing else.
std::vector<std::string_view> MissingGLEntryBodies();
