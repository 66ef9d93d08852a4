#pragma once
// Small helpers shared by all test programs.
#include <QString>

namespace testsupport {

// Folder of hand-made fixtures (tests/data).
QString dataPath(const QString& name);

// Folder of the built program (Language/, Paper/, relay programs lie here).
QString binDir();

// A fresh empty folder under the test's private temporary folder.
QString freshTempDir(const QString& hint = QStringLiteral("t"));

} // namespace testsupport
