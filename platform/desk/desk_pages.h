// The display control panel's own pages: their resources and procedures.
#pragma once
#include "comctl32/property_sheet.h"

namespace sim {

// The control panel's module: its resources are attached to this handle.
HINSTANCE DeskModule();
// Page handles of the control panel's own pages, in sheet order.
HPROPSHEETPAGE CreateDeskPage(int index);

// Control ids of the Settings page.
constexpr int IDC_DESK_AREA = 1800;
constexpr int IDC_DESK_COLORS = 1801;
constexpr int IDC_DESK_REFRESH = 1802;

}  // namespace sim
