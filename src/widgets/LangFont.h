#pragma once
// The window side of the language table: fonts on windows.
#include "base/Lang.h"

class QWidget;

// Sets the window's font for `LanguageId`. Every window calls it before it sets its texts.
void ApplyLanguageFont(QWidget* window);

// Qt's own texts (file dialogs, standard buttons, context menus of edits) in the language of
// `languageId`, from Qt's "qtbase" translations; a translation installed before is replaced.
// Returns whether one was found (English needs none).
bool InstallQtTranslations(quint16 languageId);

// How wide a window must be for the window manager to show its whole title as it shows it:
// with the program's name added ("<title> — Chalkon"), in a bold face, beside the frame's icon
// and its three buttons (about eight title heights together, with the margins).
int WidthForWholeTitle(const QWidget* window);
