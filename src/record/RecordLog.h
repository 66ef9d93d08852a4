#pragma once
// The log category of lecture and screen recording ("chalkon.record"): why a recording could
// not start, stopped by itself or could not be finished.
#include <QLoggingCategory>

Q_DECLARE_LOGGING_CATEGORY(lcRecord)
