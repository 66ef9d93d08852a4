// The main window's update check, driven through the real window: Config.ini points the check
// at a server on 127.0.0.1 that the test runs; the first show starts it, the question comes as
// the program's message box, the progress window shows the download, the file lands in the
// Downloads folder. Failures and current versions show nothing.
#include "base/Settings.h"
#include "config/WebUpdate.h"
#include "LocalHttpServer.h"
#include "platform/UpdateCheck.h"
#include "shell/Canvas.h"
#include "widgets/MsgBox.h"
#include "widgets/Progress.h"

#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>

#include <functional>

namespace {

bool until(const std::function<bool()>& condition, int ms = 10000) {
    QElapsedTimer t;
    t.start();
    while (!condition()) {
        if (t.elapsed() > ms) return false;
        QTest::qWait(10);
    }
    return true;
}

void showAndSettle(TfrmCanvas& canvas) {
    canvas.show();
    ASSERT_TRUE(until([&] { return !canvas.FirstShowPending(); }, 5000));
}

struct Box {
    QString text;
    TMsgDlgType kind;
    TMsgButtons buttons;
};

// Answers every question Yes and every other box OK, and records them.
struct Boxes {
    QList<Box> shown;
    Boxes() {
        SetMsgBoxRunner([this](const QString& text, TMsgDlgType kind, TMsgButtons buttons) {
            shown.push_back({text, kind, buttons});
            return kind == TMsgDlgType::Confirmation ? mrYes : mrOk;
        });
    }
    ~Boxes() { SetMsgBoxRunner({}); }
};

// The program's own configuration for this test: the update address in Config.ini, the
// environment's switch (every other test's) lifted.
struct UpdateConfig {
    explicit UpdateConfig(const QString& url, bool environmentOff = false) {
        QDir().mkpath(QFileInfo(ConfigFilePath()).absolutePath());
        QFile f(ConfigFilePath());
        if (f.open(QIODevice::WriteOnly)) f.write("[Update]\r\nUrl=" + url.toUtf8() + "\r\n");
        if (!environmentOff) qunsetenv("CHALKON_UPDATE_URL");
        QDir(DownloadsFolder()).removeRecursively();
    }
    ~UpdateConfig() {
        qputenv("CHALKON_UPDATE_URL", "");
        QFile::remove(ConfigFilePath());
        QDir(DownloadsFolder()).removeRecursively();
    }
};

QStringList downloadedFiles() {
    return QDir(DownloadsFolder()).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot);
}

// A server offering version 99.0; the package stops after 100 KiB until released.
struct NewVersion {
    TLocalHttpServer server;
    QByteArray package = QByteArray(300 * 1024, 'p');
    static constexpr qint64 Held = 100 * 1024;
    NewVersion() {
        const QByteArray sha = QCryptographicHash::hash(package, QCryptographicHash::Sha256).toHex();
        server.Set("/update.txt", {200,
                                   "version=99.0\npackage=" + server.Url("/chalkon-99.0.tar.gz").toEncoded() +
                                       "\nsha256=" + sha + "\nnotes=Smoother pens.\n",
                                   {}, -1});
        server.Set("/chalkon-99.0.tar.gz", {200, package, {}, Held});
    }
};

TfrmProgress* visibleProgress(TfrmCanvas& canvas) {
    for (TfrmProgress* p : canvas.findChildren<TfrmProgress*>())
        if (p->isVisible()) return p;
    return nullptr;
}

} // namespace

TEST(WebUpdate, NewerVersionIsAskedShownAndSavedInDownloads) {
    NewVersion offer;
    UpdateConfig config(offer.server.Url("/update.txt").toString());
    Boxes boxes;
    TfrmCanvas canvas({});
    showAndSettle(canvas);

    ASSERT_TRUE(until([&] { return !boxes.shown.isEmpty(); }));
    const Box question = boxes.shown.first();
    EXPECT_EQ(question.kind, TMsgDlgType::Confirmation);
    EXPECT_EQ(question.buttons, TMsgButtons::YesNo);
    EXPECT_TRUE(question.text.contains("99.0")) << question.text.toStdString();
    EXPECT_TRUE(question.text.contains("Smoother pens.")) << question.text.toStdString();

    // Yes: the progress window with the update's texts follows the download.
    TfrmProgress* progress = nullptr;
    ASSERT_TRUE(until([&] {
        progress = visibleProgress(canvas);
        return progress && progress->ProgressBar->value() == NewVersion::Held;
    }));
    EXPECT_EQ(progress->Tag, 1);
    EXPECT_EQ(progress->windowTitle(), "Progress status");
    EXPECT_EQ(progress->lblStatus->text(), "Now updating program.");
    EXPECT_TRUE(progress->btnCancel->isVisible());
    EXPECT_EQ(progress->btnCancel->text(), "Cancel");
    EXPECT_EQ(progress->ProgressBar->maximum(), offer.package.size());
    EXPECT_TRUE(downloadedFiles().filter(QRegularExpression("\\.tar\\.gz$")).isEmpty()); // not yet

    offer.server.Release("/chalkon-99.0.tar.gz");
    ASSERT_TRUE(until([&] { return boxes.shown.size() >= 2; }));
    const QString saved = DownloadsFolder() + "/chalkon-99.0.tar.gz";
    EXPECT_EQ(boxes.shown[1].kind, TMsgDlgType::Information);
    EXPECT_TRUE(boxes.shown[1].text.contains(saved)) << boxes.shown[1].text.toStdString();
    QFile file(saved);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), offer.package);
    EXPECT_EQ(downloadedFiles(), QStringList{"chalkon-99.0.tar.gz"});
    EXPECT_TRUE(until([&] { return canvas.findChildren<TfrmProgress*>().isEmpty(); })); // freed
    EXPECT_EQ(boxes.shown.size(), 2);
}

// The Cancel button, or Escape in the progress window.
TEST(WebUpdate, CancelStopsTheDownloadAndSavesNothing) {
    const std::function<void(TfrmProgress*)> ways[] = {
        [](TfrmProgress* p) { QTest::mouseClick(p->btnCancel, Qt::LeftButton); },
        [](TfrmProgress* p) { QTest::keyClick(p, Qt::Key_Escape); },
    };
    for (const auto& cancel : ways) {
        NewVersion offer;
        UpdateConfig config(offer.server.Url("/update.txt").toString());
        Boxes boxes;
        TfrmCanvas canvas({});
        showAndSettle(canvas);
        TfrmProgress* progress = nullptr;
        ASSERT_TRUE(until([&] {
            progress = visibleProgress(canvas);
            return progress && progress->ProgressBar->value() == NewVersion::Held;
        }));
        cancel(progress);
        EXPECT_EQ(canvas.WebUpdate->Check.State(), TUpdateCheck::TState::Cancelled);
        EXPECT_TRUE(until([&] { return canvas.findChildren<TfrmProgress*>().isEmpty(); }));
        offer.server.Release("/chalkon-99.0.tar.gz");
        QTest::qWait(100);
        EXPECT_EQ(boxes.shown.size(), 1); // the question only
        EXPECT_TRUE(downloadedFiles().isEmpty()) << downloadedFiles().join(", ").toStdString();
    }
}

// Server down, a description that is not one, our own version offered, the check switched
// off: no box, no file, the program simply runs.
TEST(WebUpdate, NothingIsShownWhenThereIsNoNewerVersion) {
    TLocalHttpServer server;
    server.Set("/current.txt", {200, "version=" + ProgramVersion().toUtf8() + "\npackage=" +
                                         server.Url("/p.deb").toEncoded() + "\nsha256=" + QByteArray(64, '0') + "\n",
                                {}, -1});
    server.Set("/portal.txt", {200, "<html>Please log in</html>\n", {}, -1});
    struct Case {
        QString url;
        bool environmentOff;
        TUpdateCheck::TState end;
    };
    const Case cases[] = {
        {QStringLiteral("http://127.0.0.1:%1/update.txt").arg(TLocalHttpServer::ClosedPort()), false,
         TUpdateCheck::TState::Failed},
        {server.Url("/portal.txt").toString(), false, TUpdateCheck::TState::Failed},
        {server.Url("/current.txt").toString(), false, TUpdateCheck::TState::UpToDate},
        {server.Url("/current.txt").toString(), true, TUpdateCheck::TState::Idle},
        {QString(), false, TUpdateCheck::TState::Idle},
    };
    for (const Case& c : cases) {
        UpdateConfig config(c.url, c.environmentOff);
        Boxes boxes;
        TfrmCanvas canvas({});
        showAndSettle(canvas);
        ASSERT_NE(canvas.WebUpdate, nullptr);
        EXPECT_TRUE(until([&] { return canvas.WebUpdate->Check.State() == c.end; })) << c.url.toStdString();
        QTest::qWait(100);
        EXPECT_TRUE(boxes.shown.isEmpty()) << c.url.toStdString();
        EXPECT_TRUE(canvas.findChildren<TfrmProgress*>().isEmpty());
        EXPECT_TRUE(downloadedFiles().isEmpty());
    }
    EXPECT_EQ(server.Requests("/current.txt"), 1); // not asked while switched off
}

// After Yes the user waits for a result: a package that does not match its checksum is
// thrown away and a box says that nothing was saved.
TEST(WebUpdate, WrongChecksumAfterYesSavesNothingAndSaysSo) {
    NewVersion offer;
    offer.server.Set("/update.txt", {200,
                                     "version=99.0\npackage=" + offer.server.Url("/chalkon-99.0.tar.gz").toEncoded() +
                                         "\nsha256=" + QByteArray(64, '0') + "\n",
                                     {}, -1});
    offer.server.Set("/chalkon-99.0.tar.gz", {200, offer.package, {}, -1});
    UpdateConfig config(offer.server.Url("/update.txt").toString());
    Boxes boxes;
    TfrmCanvas canvas({});
    showAndSettle(canvas);
    ASSERT_TRUE(until([&] { return boxes.shown.size() >= 2; }));
    EXPECT_EQ(boxes.shown[1].kind, TMsgDlgType::Warning);
    EXPECT_EQ(boxes.shown[1].text, TWebUpdate::FailedText());
    EXPECT_EQ(canvas.WebUpdate->Check.State(), TUpdateCheck::TState::Failed);
    EXPECT_TRUE(downloadedFiles().isEmpty()) << downloadedFiles().join(", ").toStdString();
    EXPECT_TRUE(until([&] { return canvas.findChildren<TfrmProgress*>().isEmpty(); }));
}
