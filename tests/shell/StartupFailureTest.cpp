// A start that cannot use its private socket folder says why, instead of ending silently.
#include "TestSupport.h"
#include "platform/SingleInstance.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QProcess>

#include <cstdlib>
#include <sys/stat.h>

TEST(StartupFailure, AnUnsafeSocketFolderIsReportedAndTheStartEnds) {
    const QString run = testsupport::freshTempDir(QStringLiteral("run"));
    const QString folder = run + QStringLiteral("/chalkon-4");
    ASSERT_EQ(mkdir(QFile::encodeName(folder).constData(), 0700), 0);
    ASSERT_EQ(chmod(QFile::encodeName(folder).constData(), 0755), 0); // others could enter it

    // In this process: the entry rule tells a failure apart from another instance.
    const QByteArray saved = qgetenv("XDG_RUNTIME_DIR");
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(run));
    {
        TSingleInstanceLock lock;
        char name[] = "chalkon";
        char* argv[] = {name, nullptr};
        EXPECT_EQ(AcquireSingleInstance(1, argv, lock), InstanceRole::Failed);
        EXPECT_FALSE(lock.heldElsewhere());
        EXPECT_NE(lock.errorString().find("0700"), std::string::npos) << lock.errorString();
    }
    qputenv("XDG_RUNTIME_DIR", saved);

    // The real program.
    QProcess chalkon;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), run);
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    chalkon.setProcessEnvironment(env);
    chalkon.start(testsupport::binDir() + QStringLiteral("/chalkon"), {});
    ASSERT_TRUE(chalkon.waitForFinished(20000));
    EXPECT_EQ(chalkon.exitCode(), 1);
    const QString said = QString::fromLocal8Bit(chalkon.readAllStandardError());
    EXPECT_TRUE(said.contains(QStringLiteral("chalkon: cannot start:"))) << said.toStdString();
    EXPECT_TRUE(said.contains(folder)) << said.toStdString();
}
