// A row of the display timing table: the table, its row record and
// TimingByte live in miniport/timing_table.h.
#pragma once
#include "miniport/timing_table.h"
