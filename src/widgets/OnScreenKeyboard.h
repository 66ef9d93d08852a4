#pragma once
// The on-screen keyboard: the desktop's own keyboard program (onboard, else xvkbd), started
// as a separate process. A teacher at a board without a keyboard types names and folders
// with it.
#include <QIcon>
#include <QString>
#include <QStringList>

// The program and arguments that would be started, found on the PATH; empty when no
// keyboard program is installed.
QStringList OnScreenKeyboardCommand();

// Starts the keyboard; when none is installed or it cannot start, says so in a message box
// that names the package to install. Returns whether it started. Its window is kept above ours
// once it appears (KeepKeyboardAbove).
bool StartOnScreenKeyboard();
// Waits up to `waitMs` for the keyboard's window and keeps it above the page, or above the
// dialog being answered, from then on (X11; elsewhere nothing).
void KeepKeyboardAbove(int waitMs = 15000);
// The window classes of the keyboard programs (letter case aside).
QStringList KeyboardWindowClasses();

// The picture of the keyboard buttons of the dialogs.
QIcon OnScreenKeyboardIcon();
