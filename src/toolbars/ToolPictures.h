#pragma once
// The toolbar pictures, looked up by name without regard to case ("FreePen_Over" finds
// FREEPEN_OVER). They are rendered from SVG at build time and compiled into the program under
// ":/toolbar-art/<NAME>.png"; a name that is not there is a fault of the build.
#include <QPixmap>
#include <QString>
#include <QStringList>

// The picture of that name; a null pixmap when the build lacks it.
QPixmap ToolPicture(const QString& name);
bool ToolPictureExists(const QString& name);
// Every picture name compiled in, upper case, sorted.
QStringList ToolPictureNames();
