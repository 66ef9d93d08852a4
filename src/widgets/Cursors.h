#pragma once
// The program's own cursors, drawn in code.
#include <QCursor>

// Registers the program's own cursors "CR_DotPEN" (1) and "CR_Rotate" (2).
void LoadCustomCursors();
// The cursor registered under `number` (1 dot pen, 2 rotate); the arrow for any other number.
QCursor CustomCursor(int number);
