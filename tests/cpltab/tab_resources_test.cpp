// The tab's resources and presets against the rows of the tab's own
// documentation, copied here by hand: every dialog's size, every control's
// id, kind and caption, the string table, and the preset of every
// application button.
#include <string>
#include <vector>

#include "cpltab/applications_page.h"
#include "tab_fixture.h"

namespace {

using namespace zelvactab;

// Compares the tab's compiled-in resource tables with hand-written copies, without opening a
// window. The dialogs and strings are looked up by id, so their order is free, while the
// application presets are compared row by row in table order. An intended change to a caption, a
// dialog size or a preset therefore has to be made here as well. The last test also applies one
// preset to a settings record, to see that its columns reach the right fields.
struct Control {
  int id;
  ControlKind kind;
  // Captions are compared with their ampersands, which mark the access keys, so moving a key
  // counts as a change.
  const char* text;  // null: no caption to compare
};

struct Dialog {
  WORD id;
  int16_t cx, cy;
  std::vector<Control> controls;  // in any order
};

// Returns a pointer into the given vector, valid as long as that vector is unchanged, or null for
// an unknown id.
const Dialog* Find(const std::vector<Dialog>& dialogs, WORD id) {
  for (const Dialog& d : dialogs)
    if (d.id == id) return &d;
  return nullptr;
}

TEST(TabResources, EveryDialogHasItsControlsAtTheirPlaces) {
  const std::vector<Dialog> expected = {
      {119,
       260,
       220,
       {{1036, ControlKind::StaticBitmap, nullptr},
        {1101, ControlKind::StaticBitmap, nullptr},
        {1055, ControlKind::StaticText,
         "Miniport Version:\nDriver Version:\nResolution:\nPixel Depth:\nRefresh Rate:\nAdapter:\nMemory:\nOpenGL "
         "Version:\nChip Type:\nDAC Type:"},
        {1046, ControlKind::StaticText, nullptr},
        {1049, ControlKind::PushButton, "&Factory Settings"},
        {1045, ControlKind::PushButton, "&Configure..."}}},
      {120,
       260,
       228,
       {{1054, ControlKind::GroupBox, "Frame-to-Frame Image Quality"},
        {1052, ControlKind::AutoRadioButton, "Higher &Frame Rate Performance (Don't sync to screen refresh)"},
        {1053, ControlKind::AutoRadioButton, "&Lower Frame Rate Performance (Sync to screen refresh)"},
        {1079, ControlKind::GroupBox, "Frame Buffer Options"},
        {1013, ControlKind::AutoCheckBox, "&Gamma Corrected Visuals"},
        {1016, ControlKind::AutoCheckBox, "Alpha Pla&nes"},
        {1017, ControlKind::AutoCheckBox, "4-Bit &Overlay Planes"},
        {1043, ControlKind::AutoCheckBox, "8-Bit Overlay &Planes"},
        {1018, ControlKind::AutoCheckBox, "&Stencil Planes"},
        {1089, ControlKind::GroupBox, "Advanced Options"},
        {1036, ControlKind::AutoCheckBox, "&Texel 32-Bit"},
        {1037, ControlKind::AutoCheckBox, "Use &Hardware Cursor"},
        {1038, ControlKind::AutoCheckBox, "&Enable Auto Monitor Detection"},
        {1040, ControlKind::AutoCheckBox, "&Disable Hardware Acceleration"},
        {1048, ControlKind::AutoCheckBox, "OPC &Mode"},
        {1039, ControlKind::AutoCheckBox, "Ena&ble Stereo"},
        {1097, ControlKind::AutoCheckBox, "Enable Swap &Copy"},
        {1099, ControlKind::AutoCheckBox, "Enable D&ual Plane Extensions"},
        {1098, ControlKind::AutoCheckBox, "&Reserve Offscreen Memory"}}},
      {107,
       260,
       220,
       {{1056, ControlKind::GroupBox, "Optimize for an Application"},
        {1088, ControlKind::AutoRadioButton, "&No Application Selected (Default State)"},
        {1071, ControlKind::AutoRadioButton, "&3D Studio MAX (TM)"},
        {1102, ControlKind::AutoRadioButton, "3&DPAINT (TM)"},
        {1072, ControlKind::AutoRadioButton, "Auto&CAD (TM)"},
        {1073, ControlKind::AutoRadioButton, "A&VS (TM)"},
        {1090, ControlKind::AutoRadioButton, "CA&TIA V5 (TM)"},
        {1100, ControlKind::AutoRadioButton, "CD&RS (TM)"},
        {1058, ControlKind::AutoRadioButton, "&I-DEAS Master Series (TM)"},
        {1061, ControlKind::AutoRadioButton, "Mar&quee (TM)"},
        {1091, ControlKind::AutoRadioButton, "Ma&ya for Windows NT (TM)"},
        {1075, ControlKind::AutoRadioButton, "&MicroStation (TM)"},
        {1059, ControlKind::AutoRadioButton, "&Pro/ENGINEER (TM)"},
        {1057, ControlKind::AutoRadioButton, "&SoftImage 3D (TM)"},
        {1081, ControlKind::AutoRadioButton, "S&olidDesigner (TM)"},
        {1076, ControlKind::AutoRadioButton, "Solid&Works (TM)"},
        {1060, ControlKind::AutoRadioButton, "Generic OpenGL"},
        {1074, ControlKind::AutoRadioButton, "&Unigraphics (TM)"}}},
      {121,
       260,
       228,
       {{1092, ControlKind::ComboDropDownList, nullptr},
        {1095, ControlKind::StaticText, nullptr},
        {1096, ControlKind::GroupBox, "Supported Monitor Modes"},
        {1093, ControlKind::ListBox, nullptr}}},
  };
  const ResourceModule& r = ZelvaModuleResources;
  // The equal count, together with the lookup of each template below, catches a dialog added to
  // the module but not to this table.
  ASSERT_EQ(r.dialogCount, expected.size());
  for (size_t i = 0; i < r.dialogCount; ++i) {
    const DialogTemplate& t = r.dialogs[i];
    SCOPED_TRACE("dialog " + std::to_string(t.id));
    // Control ids repeat between dialogs: 1036 is a bitmap in dialog 119 and a check box in 120.
    // Each control is therefore searched only among its own dialog's rows.
    const Dialog* d = Find(expected, t.id);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(t.cx, d->cx);
    EXPECT_EQ(t.cy, d->cy);
    size_t withId = 0;
    for (size_t k = 0; k < t.controlCount; ++k) {
      const DialogControl& c = t.controls[k];
      // Controls with IDC_STATIC share that one id and cannot be told apart by it, so they stay
      // out of both the lookup and the count. For dialog 121 they are checked by caption further
      // down.
      if (c.id == IDC_STATIC) continue;
      ++withId;
      const Control* want = nullptr;
      for (const Control& dc : d->controls)
        if (dc.id == c.id) want = &dc;
      ASSERT_NE(want, nullptr) << "control " << c.id;
      EXPECT_EQ(c.kind, want->kind) << "control " << c.id;
      // The null test is needed because EXPECT_STREQ treats null as different from every string,
      // even an empty one.
      if (want->text) {
        EXPECT_STREQ(c.text, want->text) << "control " << c.id;
      }
    }
    // The loop above finds controls the table does not know; this count finds the opposite, a row
    // whose control is gone from the template. Dialog 119, for example, must have 6 controls with
    // an id.
    EXPECT_EQ(withId, d->controls.size());
  }
  // The Monitor Settings page's two group boxes without an id.
  const DialogTemplate* monitor = r.findDialog(MAKEINTRESOURCEA(121));
  ASSERT_NE(monitor, nullptr);
  std::vector<std::string> unnamed;
  for (size_t k = 0; k < monitor->controlCount; ++k)
    if (monitor->controls[k].id == IDC_STATIC) unnamed.push_back(monitor->controls[k].text);
  // Having no ids, these two are compared in template order, unlike the controls above.
  EXPECT_EQ(unnamed, (std::vector<std::string>{"Monitor Selection", "Monitor Information"}));
}

// The lookup goes from the expected list to the module: each listed id must exist with exactly
// this text, down to the line break that ends string 7. An id that only the module has, is not
// reported.
TEST(TabResources, EveryStringHasItsText) {
  const std::vector<std::pair<UINT, const char*>> expected = {
      {2, "Tarrant TK"},
      {4, "System Settings"},
      {5, "Applications"},
      {6, "&No Application Selected (User Defined State)"},
      {7, "not available\n"},
      {8, "Tarrant Panel - Information Page"},
      {9, "Tarrant Panel - Applications Page"},
      {10, "Tarrant Panel - System Settings Page"},
      {11, "Monitor Settings"},
      {12, "NorvPanel - Monitor Settings Page"},
      {13,
       "When you select this option, you will get higher frame rate performance from double buffered OpenGL "
       "applications but you will see some visual artifacts."},
      {14, "Higher Performance Rate Parameter"},
      {15, "The mode you selected is not supported by the video card"},
      {16, "Mode Selection"},
      {17, "Note: Softimage is not supported in Dual Screen Modes."},
  };
  const ResourceModule& r = ZelvaModuleResources;
  for (const auto& [id, text] : expected) {
    const char* found = nullptr;
    for (size_t i = 0; i < r.stringCount; ++i)
      if (r.strings[i].id == id) found = r.strings[i].text;
    // Stops before the comparison, so a missing id is reported as such and not as a wrong text.
    ASSERT_NE(found, nullptr) << "string " << id;
    EXPECT_STREQ(found, text) << "string " << id;
  }
}

// Each row holds 18 numbers, the button's id and then 17 settings. The table's own rows keep the
// id apart from the values, so value column c is compared with number c + 1 here: column 0 with
// the second number. A new preset field needs another number in each row, or the index would run
// past the row's end.
TEST(TabResources, EveryPresetRowHasItsSettings) {
  // id, then S PP St Ov4 G HC SI UG T32 A Ov8 3DS Ste SC DP OPC E16, in table order.
  const std::vector<std::vector<uint32_t>> expected = {
      {1088, 0, 0, 1, 0, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
      {1057, 0, 0, 0, 1, 0, 1, 1, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0},
      {1058, 0, 0, 1, 0, 1, 1, 0, 0, 1, 0, 0, 0, 2, 0, 0, 0, 1},
      {1059, 0, 0, 1, 0, 1, 1, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0},
      {1060, 0, 1, 1, 0, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
      {1071, 0, 0, 0, 0, 0, 1, 0, 0, 1, 0, 0, 1, 0, 1, 1, 0, 1},
      {1072, 0, 0, 1, 0, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
      {1073, 0, 0, 1, 0, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
      {1074, 0, 0, 1, 0, 1, 1, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 1},
      {1075, 0, 0, 1, 0, 1, 1, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0},
      {1076, 0, 0, 1, 0, 1, 1, 0, 0, 0, 0, 0, 0, 2, 0, 0, 0, 0},
      {1081, 0, 0, 1, 0, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1},
      {1091, 0, 0, 0, 1, 0, 1, 0, 0, 1, 1, 0, 0, 0, 0, 0, 0, 0},
      {1090, 0, 0, 1, 0, 1, 1, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0},
      {1100, 0, 0, 1, 0, 1, 1, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0},
      {1102, 0, 0, 1, 0, 0, 1, 0, 0, 1, 0, 1, 0, 0, 0, 0, 0, 0},
      {1061, 0, 0, 1, 0, 0, 1, 0, 0, 1, 1, 0, 0, 0, 0, 0, 0, 0},
  };
  ASSERT_EQ(kApplicationPresetCount, expected.size());
  for (size_t r = 0; r < expected.size(); ++r) {
    SCOPED_TRACE("row " + std::to_string(r));
    // Rows are matched by position, so moving a preset within the table fails here even if its
    // values are the same.
    EXPECT_EQ(kApplicationPresets[r].id, expected[r][0]);
    for (size_t c = 0; c < kPresetFields; ++c)
      EXPECT_EQ(kApplicationPresets[r].values[c], expected[r][c + 1]) << "column " << c;
  }
  // Each preset goes to its own field, seen through the record: a
  // record of zeros takes 3D Studio MAX's row.
  PanelSettings s{};
  // Starting from zeros, each 1 read below must come from the preset. In row 1071 the sixth
  // setting is 1 and arrives in ForceHwCursor, the ninth in Default32BitTexels, and the fourteenth
  // and fifteenth in SwapCopy and DualPlanes.
  ASSERT_EQ(ApplyPreset(s, 1071), 1);
  EXPECT_EQ(s.ForceHwCursor, 1u);
  EXPECT_EQ(s.Default32BitTexels, 1u);
  EXPECT_EQ(s.SwapCopy, 1u);
  EXPECT_EQ(s.DualPlanes, 1u);
  EXPECT_EQ(s.StencilPlanes, 0u);
  EXPECT_EQ(s.ThreeDStudioMaxSupport, 1u);
  // Applying a preset also records its button id, a field that is not among the 17 columns.
  EXPECT_EQ(s.ChosenOpenGLApplication, 1071u);
}

}  // namespace
