// The simple-state queries (glGetBooleanv, glGetIntegerv, glGetFloatv,
// glGetDoublev), glGetError and glGetString. One body answers every pname of
// state_queries.def: it collects the pname's values in the form the state is
// kept in and converts them into the form the caller asked for.
#pragma once
#include <cstdint>
#include <string_view>
#include <vector>

#include "GL/gl.h"

struct GLContext;

// The form a query collects its values in before conversion.
enum class QueryKind : uint8_t {
  FLOAT,         // 32-bit floats
  INTEGER,       // 32-bit signed integers
  BOOLEAN,       // bytes (the colour write masks hold the bytes given to glColorMask)
  NORMALISED,    // floats that are colour or normal components
  SCALED_COLOR,  // floats on the colour buffer's scale, times the component's inverse scale
};

// The form the caller asked for.
enum class QueryResultType : uint8_t {
  FLOAT,    // glGetFloatv
  DOUBLE,   // glGetDoublev
  INTEGER,  // glGetIntegerv
  BOOLEAN,  // glGetBooleanv
};

// Where a pname's answer comes from.
enum class QuerySource : uint8_t {
  STATE,    // the context's state or a constant of the implementation
  ENABLE,   // the capability's enable, through glIsEnabled
  PENDING,  // state the context does not hold yet: the query records GL_INVALID_OPERATION
};

// One row of state_queries.def.
struct StateQueryInfo {
  GLenum pname;
  const char* name;  // "GL_VIEWPORT"
  QueryKind kind;
  uint8_t count;  // values answered
  QuerySource source;
  const char* waitsFor;  // PENDING: the state the answer waits for; else null
};

extern const StateQueryInfo kStateQueries[];
extern const size_t kStateQueryCount;
// The row of a pname, null for a pname the queries do not know.
const StateQueryInfo* FindStateQuery(GLenum pname);

// The pnames whose state is not held yet (and the capabilities while
// glIsEnabled has no body): each answers GL_INVALID_OPERATION and writes nothing.
struct MissingStateQuery {
  std::string_view name;      // "GL_POINT_SIZE"
  std::string_view waitsFor;  // "point state"
};
std::vector<MissingStateQuery> MissingStateQueries();

// Largest value an answer holds: the matrices.
constexpr int STATE_QUERY_MAX_VALUES = 16;

// The query body: inside glBegin/glEnd GL_INVALID_OPERATION, an unknown pname
// GL_INVALID_ENUM; otherwise the pname's values converted into result. Nothing
// is written when an error is recorded. name is the command's name.
void __glDoGetTS(GLContext* gc, GLenum pname, void* result, QueryResultType type, const char* name);
// Vertices waiting and current attributes given since the last drain reach
// the context's state (the current colour, normal and texture coordinates)
// before a query reads it.
void __glBringCurrentValuesUpToDate(GLContext* gc);
// Converts count values of the kind into result, as the caller's type.
void __glConvertResult(GLContext* gc, QueryKind kind, const void* values, QueryResultType type, void* result,
                       GLint count);

void __glim_GetBooleanvTS(GLContext* gc, GLenum pname, GLboolean* result);
void __glim_GetIntegervTS(GLContext* gc, GLenum pname, GLint* result);
void __glim_GetFloatvTS(GLContext* gc, GLenum pname, GLfloat* result);
void __glim_GetDoublevTS(GLContext* gc, GLenum pname, GLdouble* result);
GLenum __glim_GetErrorTS(GLContext* gc);
const GLubyte* __glim_GetStringTS(GLContext* gc, GLenum name);
