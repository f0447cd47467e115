// A small resource module for the dialog manager's tests: one page with one
// control of every kind.
#pragma once
#include "user32/dialog_resources.h"

namespace fake {

// Constant tables for one dialog module, linked by pointers: the module points at its strings,
// dialogs and bitmaps, and each dialog points at its own array of controls. The tables are
// declared from the inside out because each one needs the address of those before it. The logo
// control finds its picture through IDB_LOGO, which the bitmap table repeats.
constexpr int IDC_CHECK = 1010;
constexpr int IDC_CHECK_DISABLED = 1011;
constexpr int IDC_CHECK_HIDDEN = 1012;
constexpr int IDC_RADIO_ONE = 1020;
constexpr int IDC_RADIO_TWO = 1021;
constexpr int IDC_RADIO_THREE = 1022;
constexpr int IDC_OTHER_RADIO = 1023;
constexpr int IDC_GROUP = 1030;
constexpr int IDC_COMBO = 1040;
constexpr int IDC_LIST = 1041;
constexpr int IDC_LABEL = 1050;
constexpr int IDC_REBOOT = 1060;
constexpr int IDC_MODAL = 1061;
constexpr int IDC_BITMAP = 1070;
constexpr int IDC_EDIT = 1080;

constexpr WORD IDD_PAGE = 200;
constexpr WORD IDD_SMALL = 201;
constexpr WORD IDB_LOGO = 112;

// Order matters: WS_GROUP on IDC_RADIO_ONE opens a group that runs up to the next control with
// WS_GROUP, so the first three radio buttons exclude one another and IDC_OTHER_RADIO stands apart.
// In captions, & marks the mnemonic and && shows one ampersand.
inline constexpr DialogControl pageControls[] = {
    {IDC_GROUP, ControlKind::GroupBox, 7, 7, 240, 60, "Frame Buffer &Options", 0, 0, 0},
    {IDC_CHECK, ControlKind::AutoCheckBox, 14, 20, 120, 10, "Enable Swap &Copy", 0, 0, 0},
    {IDC_CHECK_DISABLED, ControlKind::AutoCheckBox, 14, 32, 120, 10, "&Gamma Corrected Visuals", WS_DISABLED, 0, 0},
    {IDC_CHECK_HIDDEN, ControlKind::AutoCheckBox, 14, 44, 120, 10, "Generic OpenGL", 0, WS_VISIBLE, 0},
    {IDC_RADIO_ONE, ControlKind::AutoRadioButton, 140, 20, 100, 10, "&One", WS_GROUP | WS_TABSTOP, 0, 0},
    {IDC_RADIO_TWO, ControlKind::AutoRadioButton, 140, 32, 100, 10, "&Two", 0, 0, 0},
    {IDC_RADIO_THREE, ControlKind::AutoRadioButton, 140, 44, 100, 10, "T&hree", 0, 0, 0},
    {IDC_OTHER_RADIO, ControlKind::AutoRadioButton, 140, 56, 100, 10, "&Alone", WS_GROUP, 0, 0},
    {IDC_COMBO, ControlKind::ComboDropDownList, 7, 74, 120, 80, nullptr, 0, 0, 0},
    {IDC_LIST, ControlKind::ListBox, 134, 74, 113, 50, nullptr, 0, 0, 0},
    {IDC_LABEL, ControlKind::StaticText, 7, 130, 240, 20, "Miniport Version:\nDriver Version:", 0, 0, 0},
    {IDC_STATIC, ControlKind::StaticText, 7, 152, 100, 10, "A && B", 0, 0, 0},
    {IDC_REBOOT, ControlKind::PushButton, 7, 166, 60, 14, "&Reboot", 0, 0, 0},
    {IDC_MODAL, ControlKind::PushButton, 74, 166, 60, 14, "&Configure...", 0, 0, 0},
    {IDC_BITMAP, ControlKind::StaticBitmap, 200, 150, 40, 30, nullptr, 0, 0, IDB_LOGO},
    {IDC_EDIT, ControlKind::Edit, 140, 166, 60, 14, "12", 0, 0, 0},
};

// IDC_CHECK is on the page too; a control id has to be unique only within its dialog.
inline constexpr DialogControl smallControls[] = {
    {IDC_CHECK, ControlKind::AutoCheckBox, 7, 7, 100, 10, "&Stencil Planes", 0, 0, 0},
    {IDOK, ControlKind::DefPushButton, 7, 30, 50, 14, "OK", 0, 0, 0},
    {IDCANCEL, ControlKind::PushButton, 60, 30, 50, 14, "Cancel", 0, 0, 0},
};

// The control counts come from sizeof and so follow the arrays.
inline constexpr DialogTemplate dialogs[] = {
    {IDD_PAGE, nullptr, 260, 220, "Fake Page", "MS Sans Serif", 8, DS_SETFONT | WS_CHILD | WS_CAPTION, pageControls,
     sizeof pageControls / sizeof pageControls[0]},
    {IDD_SMALL, "SMALL", 120, 50, "Small", "MS Sans Serif", 8, DS_SETFONT | DS_MODALFRAME | WS_POPUP | WS_CAPTION,
     smallControls, sizeof smallControls / sizeof smallControls[0]},
};

// The ids have gaps, so an id is not an index: string 7 sits at index 2.
inline constexpr StringResource strings[] = {
    {2, "Tarrant TK"},
    {3, "Are you sure you want to restore factory settings?"},
    {7, "not available\n"},
};

inline constexpr BitmapResource bitmaps[] = {{IDB_LOGO, 60, 45, "board logo", nullptr}};

// The counts 3, 2 and 1 are written by hand and must change together with the strings, dialogs and
// bitmaps.
inline constexpr ResourceModule module = {"fake.dll", strings, 3, dialogs, 2, bitmaps, 1, nullptr, 0};

}  // namespace fake
