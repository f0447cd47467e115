// The numbers of the Configure sheet's controls and strings.
#pragma once
#include "win32/win32_types.h"

namespace zelvactab {

// System Settings page controls.
constexpr int IDC_FRAME_RATE_GROUP = 1054;
constexpr int IDC_FRAME_RATE_HIGH = 1052;
constexpr int IDC_FRAME_RATE_LOW = 1053;
constexpr int IDC_FRAME_BUFFER_GROUP = 1079;
constexpr int IDC_GAMMA = 1013;
constexpr int IDC_ALPHA_PLANES = 1016;
constexpr int IDC_OVERLAY_PLANES = 1017;
// These ids do not form a run: 1043 stands between 1017 and 1018, so code cannot step from one
// plane control to the next by adding one.
constexpr int IDC_OVERLAY8_PLANES = 1043;
constexpr int IDC_STENCIL_PLANES = 1018;
constexpr int IDC_ADVANCED_GROUP = 1089;
constexpr int IDC_TEXEL32 = 1036;
constexpr int IDC_HW_CURSOR = 1037;
constexpr int IDC_AUTO_MONITOR = 1038;
constexpr int IDC_DISABLE_ACCELERATION = 1040;
constexpr int IDC_OPC_MODE = 1048;
constexpr int IDC_STEREO = 1039;
constexpr int IDC_SWAP_COPY = 1097;
constexpr int IDC_DUAL_PLANES = 1099;
constexpr int IDC_OFFSCREEN = 1098;

// String numbers are looked up in one resource module, so they must differ across pages, here and
// in help_tables.h.
constexpr UINT IDS_FRAME_RATE_NOTE = 13;
constexpr UINT IDS_FRAME_RATE_CAPTION = 14;

}  // namespace zelvactab

namespace zelvactab {

// Applications page: one group of radio buttons within 1057 to 1102.
constexpr int IDC_APP_GROUP = 1056;
// Both ends belong to the range. It also spans numbers of other pages, such as 1092, which works
// because control ids need to be unique only within one dialog.
constexpr int IDC_APP_FIRST = 1057;
constexpr int IDC_APP_LAST = 1102;
constexpr int IDC_APP_NONE = 1088;
// The same number as IDC_APP_FIRST, so the two have to move together.
constexpr int IDC_APP_SOFTIMAGE = 1057;
constexpr int IDC_APP_GENERIC = 1060;
constexpr UINT IDS_USER_DEFINED_STATE = 6;
constexpr UINT IDS_SOFTIMAGE_DUAL_SCREEN = 17;

}  // namespace zelvactab

namespace zelvactab {

// Monitor Settings page.
constexpr int IDC_MONITOR_LIST = 1092;
constexpr int IDC_MONITOR_INFO = 1095;
constexpr int IDC_MONITOR_MODES_GROUP = 1096;
constexpr int IDC_MONITOR_MODES = 1093;
constexpr UINT IDS_MODE_NOT_SUPPORTED = 15;
constexpr UINT IDS_MODE_SELECTION = 16;

}  // namespace zelvactab
