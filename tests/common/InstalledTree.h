#pragma once
// What an installation of Chalkon must hold under its prefix, checked the same way for
// `cmake --install` and for the Debian package's files: the program folder with its links
// into the shared data, the commands, the printer's backend, PPD and queue script, the menu
// entries, file types, icons, manual pages and the software centre's metadata.
#include <QString>
#include <QStringList>

#include <utility>

namespace testsupport {

// The checkout the tests were built from.
QString sourceDir();

// Runs a program, at most two minutes; exit code (-1 when it could not run or did not end)
// and everything it printed.
std::pair<int, QString> runTool(const QString& program, const QStringList& args, const QString& workDir = {});

// Everything missing or wrong under `prefix` (".../usr" or a cmake --install prefix), one line
// each; empty when the installation is complete. Validators that are not installed
// (desktop-file-validate, appstreamcli) are left out.
QStringList checkInstalledTree(const QString& prefix);

} // namespace testsupport
