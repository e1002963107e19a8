#pragma once

// Constants of the curve kit as its callers pass them (the values are stored in files and settings).

#include <cstdint>

// The date-time value the kit takes and gives: days since 1899-12-30 00:00, the fraction being the
// time of day (1970-01-01 is 25569.0).
using TDateTime = double;

// Channel kinds.
constexpr int VERURI_CHANNEL_X_T = 0; // equidistant: y values, x = XOffset + i * XDelta
constexpr int VERURI_CHANNEL_X_Y = 1; // explicit x/y pairs

// Storage type of a channel's samples in files (`SaveDataType`).
enum VERUriDataType : int {
    VERURI_DATA_BIT = 0,
    VERURI_DATA_BYTE = 1,
    VERURI_DATA_UINT16 = 2,
    VERURI_DATA_UINT32 = 3,
    VERURI_DATA_FLOAT = 4,
    VERURI_DATA_DOUBLE = 5,
};

// X axis kinds (`XType`).
constexpr int VERURI_X_NOSHOW = 0;
constexpr int VERURI_X_STANDARD = 1;
constexpr int VERURI_X_TIME_ABSOLUTE = 2;
constexpr int VERURI_X_TIME_RELATIVE = 3;

// Third argument of `SetXMinMax`: 0 lets the x axis follow the data, any other value fixes the range.
constexpr int VERURI_X_AUTO = 0;
constexpr int VERURI_X_FIX_MINMAX = 1;

// Line styles and symbols of a plot.
constexpr int VERURI_LINE_SOLID = 0;
constexpr int VERURI_LINE_STEPS = 2;
constexpr int VERURI_LINE_SOLID_THICK = 4;
constexpr int VERURI_SYMBOL_DOT = 0; // no marker, the line alone
constexpr int VERURI_SYMBOL_FATDOT = 1; // a fat dot on each sample when zoomed in far enough

// Where `AddChannel` puts a channel.
constexpr int VERURI_ADD_TO_NEW_SUB = 1; // a new sub-window of its own
constexpr int VERURI_ADD_TO_AUTO_SUB = 2; // the sub-window of its y unit (a new one while there are few)
constexpr int VERURI_ADD_TO_NEW_YAXIS = 1; // an axis of its own in the sub-window
constexpr int VERURI_ADD_TO_AUTO_YAXIS = 2; // shares the axis of its y unit

// Legend style.
constexpr int VERURI_LEGEND_NONE = 0;
constexpr int VERURI_LEGEND_PER_WINDOW = 1;

// Language of the control's own texts.
constexpr int VERURI_LANG_GERMAN = 0;
constexpr int VERURI_LANG_ENGLISH = 1;

// `UpdateFlag` values of the control.
constexpr int VERURI_UPDATE_SUSPEND = 0; // no repaint until the flag changes
constexpr int VERURI_UPDATE_FULL = 1; // normal: data changes repaint
constexpr int VERURI_UPDATE_OVERLAY = 2; // the next repaints redraw cursors and legend only
