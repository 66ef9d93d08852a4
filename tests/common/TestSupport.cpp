/*
 * Builds the paths tests use: data and program folders fixed at compile time, and new temporary
 * folders whose random UUID keeps equal hints apart.
 */
#include "TestSupport.h"

#include <QDir>
#include <QTemporaryDir>
#include <QUuid>

namespace testsupport {

QString dataPath(const QString& name) { return QStringLiteral(CHALKON_TEST_DATA "/") + name; }

QString binDir() { return QStringLiteral(CHALKON_BIN_DIR); }

QString freshTempDir(const QString& hint) {
    const QString path = QDir::tempPath() + QLatin1Char('/') + hint + QLatin1Char('-') +
                         QUuid::createUuid().toString(QUuid::Id128);
    QDir().mkpath(path);
    return path;
}

} // namespace testsupport
