// The tab's own resources: its string table and dialogs. Control positions,
// the font, the tab order (the order of the rows) and the two bitmaps are
// ours to choose; ids, sizes, kinds and texts are the tab's.
#include "cpltab/configure_sheet.h"
#include "cpltab/help_tables.h"
#include "cpltab/tab_module.h"

namespace zelvactab {
namespace {

// Constant tables that describe the tab's strings, dialogs and pictures, gathered at the end into
// the exported ZelvaModuleResources. The control tables hang on kDialogs, and the page procedures
// reach controls by the ids given here, so an id must change in both places. In the Applications
// table the button ids double as setting values: 1057 equals kSoftimagePreset and 1088 equals
// kDefaultApplication. Buttons 1060 and 1074 share the same position, which works while 1060 stays
// hidden. In the System Settings table, WS_GROUP on the gamma box ends the group of the two frame
// rate buttons.
const StringResource kStrings[] = {
    {IDS_CAPTION, "Tarrant TK"},
    {IDS_RESTORE_FACTORY, "Are you sure you want to restore factory settings?"},
    {IDS_SYSTEM_SETTINGS, "System Settings"},
    {IDS_APPLICATIONS, "Applications"},
    {IDS_USER_DEFINED_STATE, "&No Application Selected (User Defined State)"},
    {IDS_NOT_AVAILABLE, "not available\n"},
    {IDS_HELP_INFORMATION, "Tarrant Panel - Information Page"},
    {IDS_HELP_APPLICATIONS, "Tarrant Panel - Applications Page"},
    {IDS_HELP_SYSTEM_SETTINGS, "Tarrant Panel - System Settings Page"},
    {IDS_MONITOR_SETTINGS, "Monitor Settings"},
    {IDS_HELP_MONITOR_SETTINGS, "NorvPanel - Monitor Settings Page"},
    {IDS_FRAME_RATE_NOTE,
     "When you select this option, you will get higher frame rate performance from double buffered OpenGL "
     "applications but you will see some visual artifacts."},
    {IDS_FRAME_RATE_CAPTION, "Higher Performance Rate Parameter"},
    {IDS_MODE_NOT_SUPPORTED, "The mode you selected is not supported by the video card"},
    {IDS_MODE_SELECTION, "Mode Selection"},
    {IDS_SOFTIMAGE_DUAL_SCREEN, "Note: Softimage is not supported in Dual Screen Modes."},
};

// Ours: positions, font and order.
const DialogControl kInformationControls[] = {
    {IDC_INFO_BITMAP_TOP, ControlKind::StaticBitmap, 7, 7, 244, 32, nullptr, 0, 0, 112},
    {IDC_INFO_BITMAP_SIDE, ControlKind::StaticBitmap, 7, 46, 40, 128, nullptr, 0, 0, 120},
    {IDC_INFO_LABELS, ControlKind::StaticText, 52, 46, 70, 84,
     "Miniport Version:\nDriver Version:\nResolution:\nPixel Depth:\nRefresh Rate:\nAdapter:\nMemory:\n"
     "OpenGL Version:\nChip Type:\nDAC Type:",
     0, 0, 0},
    {IDC_INFO_VALUES, ControlKind::StaticText, 124, 46, 129, 84, "", 0, 0, 0},
    {IDC_FACTORY_SETTINGS, ControlKind::PushButton, 52, 196, 90, 16, "&Factory Settings", 0, 0, 0},
    {IDC_CONFIGURE, ControlKind::PushButton, 163, 196, 90, 16, "&Configure...", 0, 0, 0},
};

// Ours: positions and order.
const DialogControl kSystemSettingsControls[] = {
    {IDC_FRAME_RATE_GROUP, ControlKind::GroupBox, 7, 7, 246, 42, "Frame-to-Frame Image Quality", 0, 0, 0},
    {IDC_FRAME_RATE_HIGH, ControlKind::AutoRadioButton, 14, 19, 234, 10,
     "Higher &Frame Rate Performance (Don't sync to screen refresh)", WS_GROUP | WS_TABSTOP, 0, 0},
    {IDC_FRAME_RATE_LOW, ControlKind::AutoRadioButton, 14, 33, 234, 10,
     "&Lower Frame Rate Performance (Sync to screen refresh)", 0, 0, 0},
    {IDC_FRAME_BUFFER_GROUP, ControlKind::GroupBox, 7, 54, 246, 56, "Frame Buffer Options", 0, 0, 0},
    {IDC_GAMMA, ControlKind::AutoCheckBox, 14, 66, 110, 10, "&Gamma Corrected Visuals", WS_GROUP | WS_TABSTOP, 0, 0},
    {IDC_ALPHA_PLANES, ControlKind::AutoCheckBox, 14, 80, 110, 10, "Alpha Pla&nes", WS_TABSTOP, 0, 0},
    {IDC_STENCIL_PLANES, ControlKind::AutoCheckBox, 14, 94, 110, 10, "&Stencil Planes", WS_TABSTOP, 0, 0},
    {IDC_OVERLAY_PLANES, ControlKind::AutoCheckBox, 134, 66, 114, 10, "4-Bit &Overlay Planes", WS_TABSTOP, 0, 0},
    {IDC_OVERLAY8_PLANES, ControlKind::AutoCheckBox, 134, 80, 114, 10, "8-Bit Overlay &Planes", WS_TABSTOP, 0, 0},
    {IDC_ADVANCED_GROUP, ControlKind::GroupBox, 7, 115, 246, 106, "Advanced Options", 0, 0, 0},
    {IDC_TEXEL32, ControlKind::AutoCheckBox, 14, 127, 116, 10, "&Texel 32-Bit", WS_GROUP | WS_TABSTOP, 0, 0},
    {IDC_HW_CURSOR, ControlKind::AutoCheckBox, 14, 141, 116, 10, "Use &Hardware Cursor", WS_TABSTOP, 0, 0},
    {IDC_AUTO_MONITOR, ControlKind::AutoCheckBox, 14, 155, 116, 10, "&Enable Auto Monitor Detection", WS_TABSTOP, 0, 0},
    {IDC_DISABLE_ACCELERATION, ControlKind::AutoCheckBox, 14, 169, 116, 10, "&Disable Hardware Acceleration",
     WS_TABSTOP, 0, 0},
    {IDC_OPC_MODE, ControlKind::AutoCheckBox, 14, 183, 116, 10, "OPC &Mode", WS_TABSTOP, 0, 0},
    {IDC_STEREO, ControlKind::AutoCheckBox, 134, 127, 114, 10, "Ena&ble Stereo", WS_TABSTOP, 0, 0},
    {IDC_SWAP_COPY, ControlKind::AutoCheckBox, 134, 141, 114, 10, "Enable Swap &Copy", WS_TABSTOP, 0, 0},
    {IDC_DUAL_PLANES, ControlKind::AutoCheckBox, 134, 155, 114, 10, "Enable D&ual Plane Extensions", WS_TABSTOP, 0, 0},
    {IDC_OFFSCREEN, ControlKind::AutoCheckBox, 134, 169, 114, 10, "&Reserve Offscreen Memory", WS_TABSTOP, 0, 0},
};

// Ours: positions; the order is the buttons' tab order.
const DialogControl kApplicationsControls[] = {
    {IDC_APP_GROUP, ControlKind::GroupBox, 7, 7, 246, 206, "Optimize for an Application", 0, 0, 0},
    {1088, ControlKind::AutoRadioButton, 14, 19, 230, 10, "&No Application Selected (Default State)",
     WS_GROUP | WS_TABSTOP, 0, 0},
    {1071, ControlKind::AutoRadioButton, 14, 31, 230, 10, "&3D Studio MAX (TM)", 0, 0, 0},
    {1102, ControlKind::AutoRadioButton, 14, 43, 230, 10, "3&DPAINT (TM)", 0, 0, 0},
    {1072, ControlKind::AutoRadioButton, 14, 55, 230, 10, "Auto&CAD (TM)", 0, 0, 0},
    {1073, ControlKind::AutoRadioButton, 14, 67, 230, 10, "A&VS (TM)", 0, 0, 0},
    {1090, ControlKind::AutoRadioButton, 14, 79, 230, 10, "CA&TIA V5 (TM)", 0, 0, 0},
    {1100, ControlKind::AutoRadioButton, 14, 91, 230, 10, "CD&RS (TM)", 0, 0, 0},
    {1058, ControlKind::AutoRadioButton, 14, 103, 230, 10, "&I-DEAS Master Series (TM)", 0, 0, 0},
    {1061, ControlKind::AutoRadioButton, 14, 115, 230, 10, "Mar&quee (TM)", 0, 0, 0},
    {1091, ControlKind::AutoRadioButton, 14, 127, 230, 10, "Ma&ya for Windows NT (TM)", 0, 0, 0},
    {1075, ControlKind::AutoRadioButton, 14, 139, 230, 10, "&MicroStation (TM)", 0, 0, 0},
    {1059, ControlKind::AutoRadioButton, 14, 151, 230, 10, "&Pro/ENGINEER (TM)", 0, 0, 0},
    {1057, ControlKind::AutoRadioButton, 14, 163, 230, 10, "&SoftImage 3D (TM)", 0, 0, 0},
    {1081, ControlKind::AutoRadioButton, 14, 175, 230, 10, "S&olidDesigner (TM)", 0, 0, 0},
    {1076, ControlKind::AutoRadioButton, 14, 187, 230, 10, "Solid&Works (TM)", 0, 0, 0},
    {1060, ControlKind::AutoRadioButton, 14, 199, 110, 10, "Generic OpenGL", 0, WS_VISIBLE, 0},  // created hidden
    {1074, ControlKind::AutoRadioButton, 14, 199, 230, 10, "&Unigraphics (TM)", 0, 0, 0},
};

// Ours: positions and order; the two group boxes without ids.
const DialogControl kMonitorControls[] = {
    {IDC_STATIC, ControlKind::GroupBox, 7, 7, 246, 36, "Monitor Selection", 0, 0, 0},
    {IDC_MONITOR_LIST, ControlKind::ComboDropDownList, 14, 20, 232, 100, nullptr, WS_TABSTOP | WS_VSCROLL, 0, 0},
    {IDC_STATIC, ControlKind::GroupBox, 7, 48, 246, 64, "Monitor Information", 0, 0, 0},
    {IDC_MONITOR_INFO, ControlKind::StaticText, 14, 60, 232, 48, "", 0, 0, 0},
    {IDC_MONITOR_MODES_GROUP, ControlKind::GroupBox, 7, 117, 246, 104, "Supported Monitor Modes", 0, 0, 0},
    {IDC_MONITOR_MODES, ControlKind::ListBox, 14, 129, 232, 86, nullptr, WS_TABSTOP | WS_VSCROLL, 0, 0},
};

// Rows carry their dialog number, so their order here need not follow the numbers. The control
// counts are taken with sizeof from the arrays themselves, so an added control is counted without
// further edits; this works on real arrays, not on pointers. The sizes leave a border of 7 units
// around the group boxes: in Monitor Settings the lowest box ends at 117 + 104 = 221 and the
// height is 228, and its right edge is 7 + 246 = 253 in a width of 260. A control placed lower
// needs a larger height here as well.
const DialogTemplate kDialogs[] = {
    {IDD_MONITOR_SETTINGS, nullptr, 260, 228, "Monitor Settings", "MS Sans Serif", 8, 0, kMonitorControls,
     sizeof kMonitorControls / sizeof kMonitorControls[0]},
    {IDD_APPLICATIONS, nullptr, 260, 220, "Applications", "MS Sans Serif", 8, 0, kApplicationsControls,
     sizeof kApplicationsControls / sizeof kApplicationsControls[0]},
    {IDD_SYSTEM_SETTINGS, nullptr, 260, 228, "System Settings", "MS Sans Serif", 8, 0, kSystemSettingsControls,
     sizeof kSystemSettingsControls / sizeof kSystemSettingsControls[0]},
    {IDD_INFORMATION, nullptr, 260, 220, "Information", "MS Sans Serif", 8, 0, kInformationControls,
     sizeof kInformationControls / sizeof kInformationControls[0]},
};

// Ours: the two pictures as descriptions, without pixels, sized to sit in
// the Information page beside its texts (a bitmap control takes its
// picture's size).
const BitmapResource kBitmaps[] = {
    {112, 366, 52, "the board's name in white on a dark blue band", nullptr},
    {120, 60, 208, "the board seen from above", nullptr},
};

}  // namespace

}  // namespace zelvactab
using namespace zelvactab;

// The tab's resources, exported under the name the loader looks for, as an
// image carries its resource section.
extern "C" const ResourceModule ZelvaModuleResources = {
    "zelvactab.dll",
    kStrings,
    sizeof kStrings / sizeof kStrings[0],
    kDialogs,
    sizeof kDialogs / sizeof kDialogs[0],
    kBitmaps,
    sizeof kBitmaps / sizeof kBitmaps[0],
    nullptr,
    0,
};
