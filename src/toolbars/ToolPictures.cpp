#include "toolbars/ToolPictures.h"

#include <QDir>
#include <QHash>
#include <QImage>

// The resource initialiser lives in a static library: reference it so the linker keeps it.
static void InitToolbarArt() {
    static const bool done = [] {
        Q_INIT_RESOURCE(toolbar_art);
        return true;
    }();
    (void)done;
}

namespace {

QString ResourcePath(const QString& name) {
    return QStringLiteral(":/toolbar-art/") + name.toUpper() + QStringLiteral(".png");
}

} // namespace

QPixmap ToolPicture(const QString& name) {
    InitToolbarArt();
    // Pictures are shared by many buttons and swapped on every tool change: decode each once.
    static QHash<QString, QPixmap> cache;
    const QString key = name.toUpper();
    auto it = cache.constFind(key);
    if (it != cache.constEnd()) return *it;
    QPixmap pm;
    if (!key.isEmpty()) pm = QPixmap::fromImage(QImage(ResourcePath(key)));
    cache.insert(key, pm);
    return pm;
}

bool ToolPictureExists(const QString& name) {
    InitToolbarArt();
    return !name.isEmpty() && QFile::exists(ResourcePath(name));
}

QStringList ToolPictureNames() {
    InitToolbarArt();
    QStringList names;
    for (const QString& f : QDir(QStringLiteral(":/toolbar-art")).entryList(QDir::Files))
        names << f.chopped(4);
    names.sort();
    return names;
}
