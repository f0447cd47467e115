// Sending the display-driver escapes through their table rows.
#include "oglnt/escape.h"

#include "gdi32/gdi32.h"
#include "oglnt/thread_records.h"

// Every kind except Caller depends on the calling thread's record and gives null without one.
// Screen and PerSubFunction name no context here and also give null.
HDC oglEscapeDeviceContext(EscapeDc kind, HDC callerDc) {
  const ThreadRecord* record = CurrentThreadRecord();
  switch (kind) {
    case EscapeDc::Caller: return callerDc;
    case EscapeDc::Current: return record != nullptr ? record->currentDc : nullptr;
    case EscapeDc::Own:
    case EscapeDc::OwnOrTemporary: return record != nullptr ? record->ownDc : nullptr;
    case EscapeDc::CurrentOrOwn:
      if (record == nullptr) return nullptr;
      return record->currentDc != nullptr ? record->currentDc : record->ownDc;
    case EscapeDc::Screen:
    case EscapeDc::PerSubFunction: break;
  }
  return nullptr;
}

int oglSendSubFunction(ULONG subFunction, HDC callerDc, OPENGLCMD* record, int inBytes, void* out, int outBytes) {
  const SubFunctionInfo* row = findSubFunction(subFunction);
  if (row == nullptr) return 0;
  record->subFunction = subFunction;
  record->flags = row->flags;
  record->windowObject = 0;
  record->colorTranslationObject = 0;

  HDC dc = oglEscapeDeviceContext(row->dc, callerDc);
  HDC temporary = nullptr;
  // A temporary context is made only when the thread has no record at all; a record whose own
  // context is null does not get one.
  if (dc == nullptr && row->dc == EscapeDc::OwnOrTemporary && CurrentThreadRecord() == nullptr) {
    temporary = CreateDCA("display", nullptr, nullptr, nullptr);
    dc = temporary;
  }
  // Zero fails under both success rules, so callers see this as a failed escape.
  if (dc == nullptr) return 0;
  // A null output buffer forces the output size to 0, whatever outBytes says.
  const int result = ExtEscape(dc, OPENGL_CMD, inBytes, reinterpret_cast<LPCSTR>(record), out != nullptr ? outBytes : 0,
                               static_cast<LPSTR>(out));
  if (temporary != nullptr) DeleteDC(temporary);
  return result;
}
