// The mode requests of the display driver: the mode count, the mode records,
// the current mode and the mode set. Each checks its buffer lengths, answers in
// the packet's status block (Information) and returns the status.
#pragma once
#include "miniport/adapter_extension.h"

namespace zelvac {

VP_STATUS HandleQueryNumAvailModes(AdapterExtension* ext, VIDEO_REQUEST_PACKET* packet);
VP_STATUS HandleQueryAvailModes(AdapterExtension* ext, VIDEO_REQUEST_PACKET* packet);
VP_STATUS HandleQueryCurrentMode(AdapterExtension* ext, VIDEO_REQUEST_PACKET* packet);
VP_STATUS HandleSetCurrentMode(AdapterExtension* ext, VIDEO_REQUEST_PACKET* packet);

constexpr ULONG MODE_COUNT_ANSWER_SIZE = 8;  // {valid-mode count, record size}
constexpr ULONG MODE_INDEX_SIZE = 4;

}  // namespace zelvac
