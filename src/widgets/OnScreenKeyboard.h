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
// that names the package to install. Returns whether it started.
bool StartOnScreenKeyboard();

// The picture of the keyboard buttons of the dialogs.
QIcon OnScreenKeyboardIcon();
