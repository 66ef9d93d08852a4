// Two logins of one user on one machine (another HOME, another runtime folder, the same /tmp):
// each running Chalkon keeps its own work area, and a start never empties a running one's.
#include "TestSupport.h"
#include "RealProgram.h"
#include "XvfbServer.h"
#include "base/WorkArea.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QThread>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

using testsupport::screenshot;
using testsupport::waitFor;

namespace {

// A slot folder is in use when a running program holds its lock.
bool slotHeld(const QString& slot) {
    const int fd = ::open(QFile::encodeName(slot + QStringLiteral("/.lock")).constData(), O_RDWR | O_CLOEXEC);
    if (fd < 0) return false;
    const bool held = ::flock(fd, LOCK_EX | LOCK_NB) != 0;
    ::close(fd);
    return held;
}

// The held slots of the user's private folders under `tmp` (each login records its own).
QStringList heldSlots(const QString& tmp) {
    QStringList held;
    const QString prefix = QStringLiteral("chalkon-%1-").arg(geteuid());
    for (const QString& root : QDir(tmp).entryList({prefix + QStringLiteral("*")}, QDir::Dirs | QDir::NoDotAndDotDot))
        for (const QString& slot : QDir(tmp + QLatin1Char('/') + root).entryList(QDir::Dirs | QDir::NoDotAndDotDot))
            if (slotHeld(tmp + QLatin1Char('/') + root + QLatin1Char('/') + slot))
                held << tmp + QLatin1Char('/') + root + QLatin1Char('/') + slot;
    return held;
}

// Another login of the same user: its own HOME and runtime folder, the machine's shared TMPDIR.
QProcessEnvironment loginEnv(const testsupport::XvfbServer& x, const QString& root, const QString& tmp) {
    QProcessEnvironment env = testsupport::privateProgramEnv(x, root);
    env.insert(QStringLiteral("TMPDIR"), tmp);
    return env;
}

void stop(QProcess& p) {
    p.terminate();
    if (!p.waitForFinished(5000)) {
        p.kill();
        p.waitForFinished(5000);
    }
}

} // namespace

TEST(TwoSessions, ASecondLoginNeverEmptiesTheFirstOnesWorkArea) {
    testsupport::XvfbServer x({1024, 768, false, false});
    ASSERT_TRUE(x.running());
    const QString tmp = testsupport::freshTempDir(QStringLiteral("shared-tmp"));
    const QString program = testsupport::binDir() + QStringLiteral("/chalkon");

    QProcess first;
    first.setProcessEnvironment(loginEnv(x, testsupport::freshTempDir(QStringLiteral("login1")), tmp));
    first.start(program, {});
    ASSERT_TRUE(first.waitForStarted(5000));
    ASSERT_TRUE(waitFor([&] { return heldSlots(tmp).size() == 1; }, 20000));
    const QString firstSlot = heldSlots(tmp).value(0);
    ASSERT_TRUE(waitFor([&] { return QFileInfo(firstSlot + QStringLiteral("/$tmp_Chalkon4")).isDir(); }, 20000));
    QThread::msleep(500); // the first show has finished making its presentation
    // What the first login is working on.
    const QString marker = firstSlot + QStringLiteral("/$tmp_Chalkon4/lesson-picture.png");
    {
        QFile f(marker);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("x");
    }

    QProcess second;
    second.setProcessEnvironment(loginEnv(x, testsupport::freshTempDir(QStringLiteral("login2")), tmp));
    second.start(program, {});
    ASSERT_TRUE(second.waitForStarted(5000));
    ASSERT_TRUE(waitFor([&] { return heldSlots(tmp).size() == 2; }, 20000))
        << "the second login did not take a work area of its own";
    QThread::msleep(500);
    EXPECT_TRUE(QFileInfo::exists(marker));
    EXPECT_EQ(first.state(), QProcess::Running);
    EXPECT_EQ(second.state(), QProcess::Running);

    stop(second);
    stop(first);
}
