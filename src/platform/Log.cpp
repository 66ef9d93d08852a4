/*
 * Defines the logging categories with a threshold of QtInfoMsg, so debug messages stay silent
 * until a rule enables them, while info, warnings and errors get through.
 */
#include "platform/Log.h"

Q_LOGGING_CATEGORY(lcPlatform, "chalkon.platform", QtInfoMsg)
Q_LOGGING_CATEGORY(lcNotes, "chalkon.notes", QtInfoMsg)
Q_LOGGING_CATEGORY(lcUi, "chalkon.ui", QtInfoMsg)
Q_LOGGING_CATEGORY(lcShell, "chalkon.shell", QtInfoMsg)
Q_LOGGING_CATEGORY(lcRecord, "chalkon.record", QtInfoMsg)
Q_LOGGING_CATEGORY(lcImport, "chalkon.import", QtInfoMsg)
Q_LOGGING_CATEGORY(lcOutput, "chalkon.output", QtInfoMsg)
Q_LOGGING_CATEGORY(lcDesktop, "chalkon.desktop", QtInfoMsg)
Q_LOGGING_CATEGORY(lcConfig, "chalkon.config", QtInfoMsg)
