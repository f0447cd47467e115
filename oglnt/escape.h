// Sending the display-driver escapes. Every escape-4352 record goes out through
// oglSendSubFunction, which fills the OPENGLCMD header from the sub-function's
// row of the table and picks the row's device context on the calling thread.
#pragma once
#include <type_traits>

#include "oglnt/escape_records.h"

// The device context a row's kind names on the calling thread (callerDc for
// EscapeDc::Caller); null when the thread has none of that kind.
// EscapeDc::OwnOrTemporary gives the own one, or null when there is no record.
HDC oglEscapeDeviceContext(EscapeDc kind, HDC callerDc);

// Fills record's header (sub-function, flags, window object and colour
// translation object 0) and sends it; returns ExtEscape's result, or 0 when
// there is no device context to send it on.
int oglSendSubFunction(ULONG subFunction, HDC callerDc, OPENGLCMD* record, int inBytes, void* out, int outBytes);

template <class R>
int oglSendSubFunction(ULONG subFunction, HDC callerDc, R& record, void* out = nullptr, int outBytes = 0) {
  static_assert(std::is_standard_layout_v<R> && offsetof(R, header) == 0);
  return oglSendSubFunction(subFunction, callerDc, &record.header, static_cast<int>(sizeof(R)), out, outBytes);
}

// The same, answered into a reply record of the row's type.
template <class R, class A>
int oglSendSubFunction(ULONG subFunction, HDC callerDc, R& record, A& reply) {
  return oglSendSubFunction(subFunction, callerDc, record, &reply, static_cast<int>(sizeof(A)));
}

// True when the result is a success for the sub-function.
inline bool oglEscapeSucceeded(ULONG subFunction, int result) { return subFunctionSucceeded(subFunction, result); }
