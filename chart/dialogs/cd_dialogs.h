// cd_dialogs.h - the chart dialogs as the program's commands use them.
//
// Each command of the chart menus opens its dialog on the current chart
// with cd_Open (cd_frame.h) and the engine services of the chart: the
// plot frame ("XY_PLOTFRAME"), axis ticks ("AXIS_TICKS"), axis labels
// ("AXIS_LABELS"), axis scale ("AXIS_SCALING"), series ("XY_SERIES"), data
// labels ("XY_SERIES_LABEL"), options and styles ("XY_STYLE"), pie slices
// ("SLICE_OPTIONS"), pie link ("PIE_LINK_BUTTON"), pie style
// ("PIE_STYLE"), the gallery (the add-chart commands) and the legend
// ("C_MB_CHR_LGND").
#pragma once

#include "chart/dialogs/cd_frame.h"

// The dialog of a command tag, or -1 for a tag that is none of them.
int cd_KindOfCommand(const char* command);

// The gallery opens with "Add a chart" chosen; "Change the chart" is
// enabled when change is not 0 (a data chart is current).
void cd_GalleryOffer(int change);
// The gallery's choice for the add-chart command: the chart kind (0
// bullets to 9 table) by the chosen palette item and the sample-data
// toggle; the choice is cleared.  0, or -1 when nothing is chosen or the
// gallery was never made.
int cd_GalleryChoice(int* kind, int* sample);
