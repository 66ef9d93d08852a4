/*
 * Gives the logging category declared in the header its one definition.
 */
#include "media/PlayerMediaLog.h"

Q_LOGGING_CATEGORY(lcPlayerMedia, "chalkon.player.media")
