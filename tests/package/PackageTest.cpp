// The Debian package, made by scripts/package from this build: its control fields, its files
// (with the owners and modes CUPS and dpkg need), what lintian, appstreamcli and
// desktop-file-validate say of it, and that the program runs from the package's layout.
#include "ChalkonVersion.h"
#include "InstalledTree.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>

namespace {

using testsupport::runTool;

// One package build for all the checks below.
class DebianPackage : public ::testing::Test {
protected:
    // Runs once before the suite's first test, so one slow build serves them all. It ends in one
    // of three states: s_missing set when a tool is absent, s_deb empty when the build failed, or
    // s_root and s_control unpacked. SetUp turns the first two into a skip or a failure.
    static void SetUpTestSuite() {
        for (const char* tool : {"dpkg-buildpackage", "dpkg-deb", "dh", "lintian"})
            if (QStandardPaths::findExecutable(QLatin1String(tool)).isEmpty()) {
                s_missing = QLatin1String(tool);
                return;
            }
        s_out = QStringLiteral(CHALKON_BUILD_DIR "/package-test");
        // Leftovers must go before the build: an old .deb of the same version would satisfy the
        // exists check below, and files no longer packaged would linger in the unpacked root.
        QDir(s_out).removeRecursively();
        QProcess build;
        build.setProcessChannelMode(QProcess::MergedChannels);
        build.start(QStringLiteral("nice"), {QStringLiteral("-n"), QStringLiteral("10"),
                                             testsupport::sourceDir() + QStringLiteral("/scripts/package"),
                                             QStringLiteral("--from-build"), QStringLiteral(CHALKON_BUILD_DIR), s_out});
        // QProcess waits only 30 seconds by default; this allows 900,000 ms, a quarter of an hour.
        build.waitForFinished(15 * 60 * 1000);
        s_buildLog = QString::fromLocal8Bit(build.readAll());
        s_deb = QStringLiteral("%1/chalkon_%2_%3.deb").arg(s_out, QStringLiteral(CHALKON_VERSION_TEXT), architecture());
        if (build.exitStatus() != QProcess::NormalExit || build.exitCode() != 0 || !QFileInfo::exists(s_deb)) {
            // The empty path is how a failed build reaches SetUp, which then shows the log in each
            // test.
            s_deb.clear();
            return;
        }
        s_root = s_out + QStringLiteral("/root");
        s_control = s_out + QStringLiteral("/control");
        // Both calls only unpack: -x the installed files, -e the control files. Nothing is
        // installed and no maintainer script runs.
        runTool(QStringLiteral("dpkg-deb"), {QStringLiteral("-x"), s_deb, s_root});
        runTool(QStringLiteral("dpkg-deb"), {QStringLiteral("-e"), s_deb, s_control});
    }

    void SetUp() override {
        // The skip has to come first. A missing tool leaves s_deb empty too, so the other order
        // would report a failed build on a machine that cannot build at all.
        if (!s_missing.isEmpty()) GTEST_SKIP() << s_missing.toStdString() << " is not installed: no package is built here";
        ASSERT_FALSE(s_deb.isEmpty()) << "scripts/package failed:\n" << s_buildLog.toStdString();
    }

    static QString architecture() {
        return runTool(QStringLiteral("dpkg"), {QStringLiteral("--print-architecture")}).second.trimmed();
    }
    static QString field(const char* name) {
        return runTool(QStringLiteral("dpkg-deb"), {QStringLiteral("-f"), s_deb, QLatin1String(name)}).second.trimmed();
    }
    // The names of a relation field, alternatives kept together: "onboard | xvkbd".
    static QStringList relations(const char* name) {
        // "libc6 (>= 2.36), onboard | xvkbd" becomes "libc6" and "onboard | xvkbd": split at
        // commas, cut the bracketed version with the blanks before it, then trim and fold what
        // white space is left.
        QStringList list;
        for (QString part : field(name).split(QLatin1Char(','), Qt::SkipEmptyParts)) {
            part.remove(QRegularExpression(QStringLiteral("\\s*\\([^)]*\\)")));
            list << part.simplified();
        }
        return list;
    }

    static inline QString s_missing, s_out, s_deb, s_root, s_control, s_buildLog;
};

TEST_F(DebianPackage, ControlFieldsNameTheProgramItsVersionAndWhatItRuns) {
    EXPECT_EQ(field("Package"), QStringLiteral("chalkon"));
    EXPECT_EQ(field("Version"), QStringLiteral(CHALKON_VERSION_TEXT));
    EXPECT_EQ(field("Architecture"), architecture());
    EXPECT_EQ(field("Section"), QStringLiteral("education"));
    const QStringList depends = relations("Depends");
    // The libraries come from the programs themselves; what the program starts by name and the
    // Qt plug-ins it loads are named.
    for (const char* needed : {"libqt6core6", "libqt6widgets6", "libzip4", "libcups2", "libavformat59", "libc6",
                               "ghostscript", "cups-client", "qt6-qpa-plugins", "qt6-image-formats-plugins", "libqt6svg6"})
        EXPECT_TRUE(depends.contains(QLatin1String(needed))) << needed << " in " << depends.join(", ").toStdString();
    const QStringList recommends = relations("Recommends");
    // An alternative is compared as one string, so the order around the bar counts: "xvkbd |
    // onboard" would not match.
    for (const char* wanted : {"pulseaudio | pipewire-pulse", "onboard | xvkbd", "qt6-wayland", "xdg-desktop-portal", "cups-daemon"})
        EXPECT_TRUE(recommends.contains(QLatin1String(wanted))) << wanted << " in " << recommends.join(", ").toStdString();
    // A dollar sign would be left over from a substitution variable, such as ${shlibs:Depends},
    // that the build did not fill in.
    EXPECT_FALSE(field("Depends").contains(QLatin1Char('$')));
    EXPECT_TRUE(field("Description").startsWith(QLatin1String("full-screen drawing program")));
}

TEST_F(DebianPackage, FilesBelongToRootAndLieInTheirPlaces) {
    // Owners and modes are read from the archive's own listing, because files unpacked by an
    // ordinary user belong to that user and not to root.
    const auto [rc, listing] = runTool(QStringLiteral("dpkg-deb"), {QStringLiteral("-c"), s_deb});
    ASSERT_EQ(rc, 0) << listing.toStdString();
    bool backendSeen = false, dropInSeen = false;
    for (const QString& line : listing.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        const QStringList cols = line.split(QLatin1Char(' '), Qt::SkipEmptyParts);
        // A line holds mode, owner, size, date, time and path. A link adds an arrow and its
        // target, and a name with blanks splits further, so six is the minimum.
        ASSERT_GE(cols.size(), 6) << line.toStdString();
        const QString& mode = cols[0];
        // Cut from the whole line, not from the columns, so a name with blanks stays whole. "
        // ./usr/bin/a -> b" gives "./usr/bin/a".
        const QString path = line.mid(line.indexOf(QStringLiteral(" ./")) + 1).section(QStringLiteral(" -> "), 0, 0);
        SCOPED_TRACE(line.toStdString());
        EXPECT_EQ(cols[1], QStringLiteral("root/root"));
        // The listing shows "s" where the execute bit is set as well and "S" where it is not.
        EXPECT_FALSE(mode.contains(QLatin1Char('s')) || mode.contains(QLatin1Char('S'))) << "no setuid or setgid file";
        // Only the package's own places: /usr (never /usr/local) and the print server's
        // start-up hook; nothing under /etc, /var, /home or /opt.
        static const QStringList hookPath = {QStringLiteral("./lib/"), QStringLiteral("./lib/systemd/"),
                                             QStringLiteral("./lib/systemd/system/")};
        // The hook's parent folders must match exactly, while the drop-in folder matches by
        // prefix. A unit file put straight into ./lib/systemd/system/ therefore fails.
        EXPECT_TRUE(path == QLatin1String("./") || (path.startsWith(QLatin1String("./usr/")) && !path.startsWith(QLatin1String("./usr/local/"))) ||
                    hookPath.contains(path) || path.startsWith(QLatin1String("./lib/systemd/system/cups.service.d/")))
            << path.toStdString();
        if (path == QLatin1String("./usr/lib/cups/backend/chalkon")) {
            backendSeen = true;
            // CUPS runs a backend as root only when group and others have no access to it, so a
            // wider mode would change the user it runs as.
            EXPECT_EQ(mode, QStringLiteral("-rwx------"));
        }
        if (path == QLatin1String("./lib/systemd/system/cups.service.d/chalkon.conf")) dropInSeen = true;
    }
    // The loop judges only the lines it meets; without these flags a package lacking either file
    // would pass.
    EXPECT_TRUE(backendSeen);
    EXPECT_TRUE(dropInSeen);

    const QStringList problems = testsupport::checkInstalledTree(s_root + QStringLiteral("/usr"));
    EXPECT_TRUE(problems.isEmpty()) << problems.join(QLatin1Char('\n')).toStdString();
}

TEST_F(DebianPackage, ProgramRunsFromThePackagesLayout) {
    const QString out = testsupport::freshTempDir(QStringLiteral("notes"));
    const auto [rc, text] = runTool(s_root + QStringLiteral("/usr/bin/chalkon"),
                                    {QStringLiteral("--export-notes"), testsupport::dataPath(QStringLiteral("handmade.kvp")), out});
    EXPECT_EQ(rc, 0) << text.toStdString();
    // QDir sorts by name unless told otherwise, so the lists compare in order. A third picture
    // fails as surely as a missing one.
    EXPECT_EQ(QDir(out).entryList({QStringLiteral("*.png")}, QDir::Files),
              (QStringList{QStringLiteral("001.png"), QStringLiteral("002.png")}));
    QDir(out).removeRecursively();
}

TEST_F(DebianPackage, MaintainerScriptsAreThereAndParse) {
    for (const char* script : {"postinst", "postrm"}) {
        SCOPED_TRACE(script);
        const QString path = s_control + QLatin1Char('/') + QLatin1String(script);
        EXPECT_TRUE(QFileInfo(path).isExecutable());
        // With -n the shell only parses the script, so the test changes nothing on the machine.
        const auto [rc, out] = runTool(QStringLiteral("sh"), {QStringLiteral("-n"), path});
        EXPECT_EQ(rc, 0) << out.toStdString();
    }
    EXPECT_TRUE(QFileInfo::exists(s_control + QStringLiteral("/triggers")));
    EXPECT_FALSE(QFileInfo::exists(s_control + QStringLiteral("/conffiles"))) << "the package keeps no settings of its own";
}

TEST_F(DebianPackage, LintianFindsNoErrors) {
    const auto [rc, out] = runTool(QStringLiteral("lintian"), {QStringLiteral("--fail-on"), QStringLiteral("error"), s_deb});
    EXPECT_EQ(rc, 0) << out.toStdString();
    // The multiline option lets ^ match at the start of each line; without it only an error on the
    // first line of the output would be found.
    EXPECT_FALSE(QRegularExpression(QStringLiteral("^E: "), QRegularExpression::MultilineOption).match(out).hasMatch())
        << out.toStdString();
}

} // namespace
