#pragma once
// The tool codes of `CurrentTool` (the tool state and the page input share them) and the
// groups the page input and the toolbars tell apart.
#include <QtGlobal>

enum TToolCode : quint8 {
    ToolImage = 1,          // places the picture chosen in the gallery or the insert command
    ToolFreePen = 2,
    ToolBrushPen = 3,
    ToolLine = 4,
    ToolRectangle = 5,
    ToolFillRectangle = 6,
    ToolEllipse = 7,
    ToolFillEllipse = 8,
    ToolBothArrow = 9,
    ToolSingleArrow = 10,
    ToolSelect = 11,
    ToolEraseAll = 12,      // transient, only while everything is erased
    ToolEraseObject = 13,
    ToolEraseRegion = 14,
    ToolZoomFixed = 15,     // transient, while a fixed zoom level is applied
    ToolZoomRect = 16,
    ToolZoomIn = 17,        // transient
    ToolZoomOut = 18,       // transient
    // Codes 19 to 26 are never set; the ring still lights its zoom segment for this one, as
    // older settings may hold it.
    ToolZoomUnused = 25,
    ToolMoveAll = 27,
};

// The pens and the figures: the tools that draw (2 to 10).
inline constexpr bool IsDrawingTool(int code) { return code >= ToolFreePen && code <= ToolSingleArrow; }
// The figures alone, drawn as a rubber shape between press and release (4 to 10).
inline constexpr bool IsFigureTool(int code) { return code >= ToolLine && code <= ToolSingleArrow; }
// The transient and region zoom tools.
inline constexpr bool IsZoomTool(int code) {
    return (code >= ToolZoomFixed && code <= ToolZoomOut) || code == ToolZoomUnused;
}
