#pragma once
// The log category of the player's media: reading a lecture's sound and pictures, the sound
// output and the video export ("chalkon.player.media").
#include <QLoggingCategory>

Q_DECLARE_LOGGING_CATEGORY(lcPlayerMedia)
