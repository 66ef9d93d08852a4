/*
 * Defines the logging category that the recording code writes its warnings to.
 */
#include "record/RecordLog.h"

Q_LOGGING_CATEGORY(lcRecord, "chalkon.record")
