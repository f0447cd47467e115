// The tab's own resources: its string table and dialogs. Control positions,
// the font, the tab order (the order of the rows) and the two bitmaps are
// ours to choose; ids, sizes, kinds and texts are the tab's.
#include "cpltab/tab_module.h"

namespace zelvactab {
namespace {

const StringResource kStrings[] = {
    {IDS_CAPTION, "Tarrant TK"},
    {IDS_RESTORE_FACTORY, "Are you sure you want to restore factory settings?"},
    {IDS_SYSTEM_SETTINGS, "System Settings"},
    {IDS_APPLICATIONS, "Applications"},
    {IDS_NOT_AVAILABLE, "not available\n"},
    {IDS_HELP_INFORMATION, "Tarrant Panel - Information Page"},
    {IDS_MONITOR_SETTINGS, "Monitor Settings"},
};

// Ours: positions, font and order.
const DialogControl kInformationControls[] = {
    {IDC_INFO_BITMAP_TOP, ControlKind::StaticBitmap, 7, 7, 246, 30, nullptr, 0, 0, 112},
    {IDC_INFO_BITMAP_SIDE, ControlKind::StaticBitmap, 7, 42, 40, 140, nullptr, 0, 0, 120},
    {IDC_INFO_LABELS, ControlKind::StaticText, 52, 42, 70, 140,
     "Miniport Version:\nDriver Version:\nResolution:\nPixel Depth:\nRefresh Rate:\nAdapter:\nMemory:\n"
     "OpenGL Version:\nChip Type:\nDAC Type:",
     0, 0, 0},
    {IDC_INFO_VALUES, ControlKind::StaticText, 124, 42, 129, 140, "", 0, 0, 0},
    {IDC_FACTORY_SETTINGS, ControlKind::PushButton, 52, 196, 90, 16, "&Factory Settings", 0, 0, 0},
    {IDC_CONFIGURE, ControlKind::PushButton, 163, 196, 90, 16, "&Configure...", 0, 0, 0},
};

const DialogTemplate kDialogs[] = {
    {IDD_INFORMATION, nullptr, 260, 220, "Information", "MS Sans Serif", 8, 0, kInformationControls,
     sizeof kInformationControls / sizeof kInformationControls[0]},
};

// Ours: the two pictures as descriptions, without pixels.
const BitmapResource kBitmaps[] = {
    {112, 492, 60, "the board's name in white on a dark blue band", nullptr},
    {120, 80, 280, "the board seen from above", nullptr},
};

}  // namespace

}  // namespace zelvactab
using namespace zelvactab;

// The tab's resources, exported under the name the loader looks for, as an
// image carries its resource section.
extern "C" const ResourceModule ZelvaModuleResources = {
    "zelvactab.dll", kStrings, sizeof kStrings / sizeof kStrings[0], kDialogs, sizeof kDialogs / sizeof kDialogs[0],
    kBitmaps, sizeof kBitmaps / sizeof kBitmaps[0], nullptr, 0,
};
