/*
 * Walks an installed tree and gathers what is missing or wrong as lines of text, without stopping
 * at the first problem. checkInstalledTree() does the walk in one pass, and its checks append to a
 * single list in the order they run. Plain presence goes through its local need(), links and file
 * contents through the small helpers, and desktop metadata through outside validators started by
 * runTool(). Nothing is written to the tree, and the list of expected languages is read from the
 * checkout that sourceDir() finds.
 */
#include "InstalledTree.h"

#include "TestSupport.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QProcess>
#include <QStandardPaths>

namespace testsupport {

// The path is fixed at compile time, two levels above the test data folder. canonicalPath()
// resolves the ".." parts and gives an empty string when the folder no longer exists.
QString sourceDir() { return QDir(QStringLiteral(CHALKON_TEST_DATA "/../..")).canonicalPath(); }

std::pair<int, QString> runTool(const QString& program, const QStringList& args, const QString& workDir) {
    QProcess p;
    // Merged so that readAll() below also returns what the program wrote to its error output, in
    // the order it arrived.
    p.setProcessChannelMode(QProcess::MergedChannels);
    if (!workDir.isEmpty()) p.setWorkingDirectory(workDir);
    p.start(program, args);
    // False for a program that never started as well as for one still running after 120000 ms, so
    // both end in the -1 branch. The second wait lets the killed process end before QProcess is
    // destroyed.
    if (!p.waitForFinished(120000)) {
        p.kill();
        p.waitForFinished();
        return {-1, QStringLiteral("%1: did not run or end: %2").arg(program, p.errorString())};
    }
    // A crashed program has no meaningful exit code, so it reports -1 too, but its output is kept.
    return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1, QString::fromLocal8Bit(p.readAll())};
}

namespace {

bool isElf(const QString& path) {
    QFile f(path);
    // The literal is split because "\x7fE" would be read as one hex escape, E being a hex digit. A
    // file shorter than four bytes simply compares unequal.
    return f.open(QIODevice::ReadOnly) && f.read(4) == QByteArray("\x7f" "ELF", 4);
}

// The link's target, resolved inside the tree (links are relative, so the tree may lie anywhere).
bool resolvesUnder(const QFileInfo& link, const QString& folder) {
    // Empty for a dangling link, which therefore counts as not resolving. The slash added to the
    // folder keeps a sibling such as share/chalkon-old from matching share/chalkon.
    const QString target = link.canonicalFilePath();
    return !target.isEmpty() && target.startsWith(QFileInfo(folder).canonicalFilePath() + QLatin1Char('/'));
}

void validate(QStringList& problems, const QString& tool, const QStringList& args, const QString& file) {
    const QString program = QStandardPaths::findExecutable(tool);
    if (program.isEmpty()) return;
    const auto [rc, out] = runTool(program, args + QStringList{file});
    // desktop-file-validate can print warnings and still exit with 0, so for that tool any output
    // counts as a problem.
    if (rc != 0 || (tool == QLatin1String("desktop-file-validate") && !out.trimmed().isEmpty()))
        problems << QStringLiteral("%1 %2: exit %3\n%4").arg(tool, file).arg(rc).arg(out);
}

} // namespace

QStringList checkInstalledTree(const QString& prefix) {
    QStringList problems;
    const QString programDir = prefix + QStringLiteral("/lib/chalkon");
    const QString shareDir = prefix + QStringLiteral("/share/chalkon");
    // Takes a path relative to the prefix and adds at most one line for it. exists() follows
    // links, so a dangling link is reported as missing.
    auto need = [&](const QString& rel, bool executable = false) {
        const QFileInfo fi(prefix + QLatin1Char('/') + rel);
        if (!fi.exists())
            problems << rel + QStringLiteral(": missing");
        else if (executable && !fi.isExecutable())
            problems << rel + QStringLiteral(": not executable");
    };

    // The commands lead into the program folder.
    for (const QString& command : {QStringLiteral("chalkon"), QStringLiteral("chalkon-player")}) {
        const QFileInfo link(prefix + QStringLiteral("/bin/") + command);
        // Both sides are resolved before comparing, so a relative link passes. If the program
        // itself is absent both can be empty and equal; the need() calls that follow report that
        // case.
        if (!link.isSymLink() || link.canonicalFilePath() != QFileInfo(programDir + QLatin1Char('/') + command).canonicalFilePath())
            problems << QStringLiteral("bin/%1: not a link to lib/chalkon/%1").arg(command);
    }
    for (const QString& rel : {QStringLiteral("chalkon"), QStringLiteral("chalkon-player"), QStringLiteral("jobsignal"),
                              QStringLiteral("pagerelay"), QStringLiteral("printer-queue")})
        need(QStringLiteral("lib/chalkon/") + rel, true);
    for (const QString& rel : {QStringLiteral("libframecast.so"), QStringLiteral("libchalkon_media.so")})
        need(QStringLiteral("lib/chalkon/") + rel);

    // The program folder holds the machine's code; everything else is a link into the shared data.
    for (const QFileInfo& fi : QDir(programDir).entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System)) {
        // Links are tested first because isDir() follows them: a link to a data folder would
        // otherwise be taken for a real folder. Among real entries only ELF files pass, with
        // printer-queue as the one named exception.
        if (fi.isSymLink()) {
            if (!resolvesUnder(fi, shareDir))
                problems << QStringLiteral("lib/chalkon/%1: a link that does not lead into share/chalkon").arg(fi.fileName());
        } else if (fi.isDir() || (!isElf(fi.filePath()) && fi.fileName() != QLatin1String("printer-queue"))) {
            problems << QStringLiteral("lib/chalkon/%1: data belongs in share/chalkon").arg(fi.fileName());
        }
    }
    // Every language of the program, and nothing of the build's own tools.
    const QStringList languages = QDir(sourceDir() + QStringLiteral("/resources/Language")).entryList({QStringLiteral("*.lng")}, QDir::Files);
    // The names come from the sources, so a newly added .lng file is required here without
    // changing this check.
    for (const QString& lng : languages) need(QStringLiteral("lib/chalkon/Language/") + lng);
    for (const QString& rel : {QStringLiteral("Paper"), QStringLiteral("Clipart"), QStringLiteral("Audio Profiles"),
                              QStringLiteral("Video Profiles"), QStringLiteral("Help"), QStringLiteral("chalkon.ENU")})
        need(QStringLiteral("lib/chalkon/") + rel);
    QDirIterator data(shareDir, QDir::Files, QDirIterator::Subdirectories);
    while (data.hasNext()) {
        const QString file = data.next();
        // The mid() makes the path relative: with prefix "/tmp/i" (6 characters) it starts at 7
        // and leaves "share/chalkon/x.sh".
        if (file.endsWith(QLatin1String(".cpp")) || file.endsWith(QLatin1String(".sh")) || isElf(file))
            problems << file.mid(prefix.size() + 1) + QStringLiteral(": not data");
    }

    // The virtual printer: CUPS runs the backend as root only when it is closed to others.
    const QFileInfo backend(prefix + QStringLiteral("/lib/cups/backend/chalkon"));
    // One group or other bit is enough to fail: 0750 is refused for its group read and execute
    // bits. The owner must be able to execute.
    if (!backend.exists())
        problems << QStringLiteral("lib/cups/backend/chalkon: missing");
    else if ((backend.permissions() & (QFileDevice::ReadGroup | QFileDevice::ExeGroup | QFileDevice::ReadOther |
                                        QFileDevice::ExeOther | QFileDevice::WriteGroup | QFileDevice::WriteOther)) ||
             !(backend.permissions() & QFileDevice::ExeOwner))
        problems << QStringLiteral("lib/cups/backend/chalkon: not mode 0700");
    need(QStringLiteral("share/ppd/chalkon/chalkon.ppd"));

    // The desktop: menu entries, file types, software centre, icons, manual pages.
    for (const QString& entry : {QStringLiteral("chalkon.desktop"), QStringLiteral("chalkon-player.desktop")}) {
        need(QStringLiteral("share/applications/") + entry);
        validate(problems, QStringLiteral("desktop-file-validate"), {}, prefix + QStringLiteral("/share/applications/") + entry);
    }
    need(QStringLiteral("share/mime/packages/chalkon.xml"));
    need(QStringLiteral("share/metainfo/org.chalkon.Chalkon.metainfo.xml"));
    // --no-net keeps the result independent of the network.
    validate(problems, QStringLiteral("appstreamcli"), {QStringLiteral("validate"), QStringLiteral("--no-net")},
             prefix + QStringLiteral("/share/metainfo/org.chalkon.Chalkon.metainfo.xml"));
    const struct {
        const char* category;
        const char* name;
    } icons[] = {{"apps", "chalkon"},
                 {"apps", "chalkon-player"},
                 {"mimetypes", "application-x-chalkon-project"},
                 {"mimetypes", "application-x-chalkon-lecture"}};
    for (const auto& icon : icons) {
        const QString tail = QStringLiteral("/%1/%2").arg(QLatin1String(icon.category), QLatin1String(icon.name));
        need(QStringLiteral("share/icons/hicolor/scalable") + tail + QStringLiteral(".svg"));
        for (int n : {16, 22, 24, 32, 48, 64, 128, 256}) {
            const QString rel = QStringLiteral("share/icons/hicolor/%1x%1").arg(n) + tail + QStringLiteral(".png");
            // size() gives an invalid size for a missing or unreadable image, so the one
            // comparison covers that and wrong dimensions. For n = 16 and the first icon the file
            // is share/icons/hicolor/16x16/apps/chalkon.png.
            const QSize size = QImageReader(prefix + QLatin1Char('/') + rel).size();
            if (size != QSize(n, n)) problems << rel + QStringLiteral(": missing or not %1 pixels square").arg(n);
        }
    }
    for (const QString& page : {QStringLiteral("chalkon.1"), QStringLiteral("chalkon-player.1")}) {
        const QString rel = QStringLiteral("share/man/man1/") + page;
        // Packaging may compress manual pages, so either name will do; need() accepts just one.
        if (!QFileInfo::exists(prefix + QLatin1Char('/') + rel) && !QFileInfo::exists(prefix + QLatin1Char('/') + rel + QStringLiteral(".gz")))
            problems << rel + QStringLiteral(": missing");
    }
    return problems;
}

} // namespace testsupport
