// `cmake --install` lays out the program with its player, the menu entries, the two file types
// and their icons, as a desktop expects them under a prefix.
#include "InstalledTree.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>

namespace {

QString ReadText(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

std::pair<int, QString> RunTool(const QString& program, const QStringList& args) {
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(program, args);
    if (!p.waitForFinished(120000)) {
        p.kill();
        p.waitForFinished();
        return {-1, QStringLiteral("timed out")};
    }
    return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1, QString::fromLocal8Bit(p.readAll())};
}

} // namespace

TEST(Install, LaysOutThePlayerAndTheDesktopFiles) {
    const QString prefix = testsupport::freshTempDir(QStringLiteral("prefix"));
    const QString build = QFileInfo(testsupport::binDir()).absolutePath();
    const auto [rc, out] = RunTool(QStringLiteral("cmake"), {QStringLiteral("--install"), build, QStringLiteral("--prefix"), prefix});
    ASSERT_EQ(rc, 0) << out.toStdString();

    // Both commands on PATH lead into the one program folder, where the player finds nothing
    // missing beside it.
    for (const char* command : {"chalkon", "chalkon-player"}) {
        SCOPED_TRACE(command);
        const QFileInfo link(prefix + QStringLiteral("/bin/") + QLatin1String(command));
        EXPECT_TRUE(link.isSymLink());
        EXPECT_EQ(link.canonicalFilePath(),
                  QFileInfo(prefix + QStringLiteral("/lib/chalkon/") + QLatin1String(command)).canonicalFilePath());
        EXPECT_TRUE(link.isExecutable());
    }

    const struct {
        const char* file;
        const char* mime;
    } entries[] = {// One program per file type: a desktop without a chosen default (the first entry
                   // of the menu cache wins) must open a project for editing, not as slides. The
                   // player still opens a project given to it.
                   {"chalkon.desktop", "MimeType=application/x-chalkon-project;\n"},
                   {"chalkon-player.desktop", "MimeType=application/x-chalkon-lecture;\n"}};
    const QString validator = QStandardPaths::findExecutable(QStringLiteral("desktop-file-validate"));
    for (const auto& e : entries) {
        SCOPED_TRACE(e.file);
        const QString path = prefix + QStringLiteral("/share/applications/") + QLatin1String(e.file);
        const QString text = ReadText(path);
        EXPECT_TRUE(text.contains(QLatin1String(e.mime))) << text.toStdString();
        const QString exec = QFileInfo(path).completeBaseName();
        EXPECT_TRUE(text.contains(QStringLiteral("Exec=") + exec + QStringLiteral(" %f\n")));
        EXPECT_TRUE(QFileInfo::exists(prefix + QStringLiteral("/share/icons/hicolor/scalable/apps/") + exec +
                                      QStringLiteral(".svg")));
        if (!validator.isEmpty()) {
            const auto [vrc, vout] = RunTool(validator, {path});
            EXPECT_EQ(vrc, 0) << vout.toStdString();
            EXPECT_TRUE(vout.trimmed().isEmpty()) << vout.toStdString();
        }
    }

    // The file types: the package file, and the database built from it names both.
    const QString mime = prefix + QStringLiteral("/share/mime");
    EXPECT_TRUE(QFileInfo::exists(mime + QStringLiteral("/packages/chalkon.xml")));
    if (!QStandardPaths::findExecutable(QStringLiteral("update-mime-database")).isEmpty()) {
        const QString globs = ReadText(mime + QStringLiteral("/globs2"));
        EXPECT_TRUE(globs.contains(QStringLiteral(":application/x-chalkon-lecture:*.kvt"))) << globs.toStdString();
        EXPECT_TRUE(globs.contains(QStringLiteral(":application/x-chalkon-project:*.kvp"))) << globs.toStdString();
    }
    // The menu cache a desktop builds from the entries names one program per type, so a double
    // click opens a project in Chalkon and a lecture in the player.
    const QString cacheTool = QStandardPaths::findExecutable(QStringLiteral("update-desktop-database"));
    if (!cacheTool.isEmpty()) {
        const QString applications = prefix + QStringLiteral("/share/applications");
        const auto [crc, cout] = RunTool(cacheTool, {applications});
        ASSERT_EQ(crc, 0) << cout.toStdString();
        const QString cache = ReadText(applications + QStringLiteral("/mimeinfo.cache"));
        EXPECT_TRUE(cache.contains(QStringLiteral("\napplication/x-chalkon-project=chalkon.desktop;\n"))) << cache.toStdString();
        EXPECT_TRUE(cache.contains(QStringLiteral("\napplication/x-chalkon-lecture=chalkon-player.desktop;\n"))) << cache.toStdString();
        QFile::remove(applications + QStringLiteral("/mimeinfo.cache"));
    }

    // Everything else an installation holds, as the Debian package holds it.
    const QStringList problems = testsupport::checkInstalledTree(prefix);
    EXPECT_TRUE(problems.isEmpty()) << problems.join(QLatin1Char('\n')).toStdString();
    QDir(prefix).removeRecursively();
}
