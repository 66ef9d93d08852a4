#pragma once
// The program's log: one Qt logging category per module, so that a failure keeps its reason
// and a teacher's or administrator's report says where it came from. Messages go to standard
// error (and the desktop's journal where Qt sends them); QT_LOGGING_RULES turns categories on
// or off, for example "chalkon.*.debug=true".
#include <QLoggingCategory>

Q_DECLARE_LOGGING_CATEGORY(lcPlatform) // "chalkon.platform": sockets, sound server, printers, X11
Q_DECLARE_LOGGING_CATEGORY(lcNotes)    // "chalkon.notes": the presentation, the archive, exports
Q_DECLARE_LOGGING_CATEGORY(lcUi)       // "chalkon.ui": the error box and the shared widgets
Q_DECLARE_LOGGING_CATEGORY(lcShell)    // "chalkon.shell": the main window and its commands
Q_DECLARE_LOGGING_CATEGORY(lcRecord)   // "chalkon.record": why a recording could not start, stopped or finish
Q_DECLARE_LOGGING_CATEGORY(lcImport)   // "chalkon.import": the page import and the direct import
Q_DECLARE_LOGGING_CATEGORY(lcOutput)   // "chalkon.output": note pictures and printing
Q_DECLARE_LOGGING_CATEGORY(lcDesktop)  // "chalkon.desktop": window mode, spotlight, screen pictures
Q_DECLARE_LOGGING_CATEGORY(lcConfig)   // "chalkon.config": the configuration dialog, the update check
