#pragma once
// The window side of the language table: fonts on windows.
#include "base/Lang.h"

class QWidget;

// Sets the window's font for `LanguageId`. Every window calls it before it sets its texts.
void ApplyLanguageFont(QWidget* window);
