#pragma once
// The folder where the virtual printer leaves the page files of a print job. It is per user
// (the printer's backend writes there on behalf of the user who printed) and is emptied after
// every import, so nothing else may be kept in it.
#include <QDir>
#include <QString>

inline QString ImportedFolder() { return QDir::homePath() + QStringLiteral("/.local/share/Chalkon/Imported"); }
