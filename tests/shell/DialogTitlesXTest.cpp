// Dialog titles on a real X server under openbox, in each of the program's languages: the
// message boxes' titles are in the language of the texts, and the record-type dialog (and a
// message box with a short text) is wide enough for the window manager to show its whole title.
#include "base/Lang.h"
#include "ChildOnX.h"
#include "record/SelRecType.h"
#include "TestSupport.h"
#include "widgets/LangFont.h"
#include "widgets/MsgBox.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QMessageBox>
#include <QProcess>
#include <QTest>
#include <QTimer>

namespace {

struct TLanguage {
    quint16 Id;
    const char* Name;
    const char* ErrorTitle;
};
const TLanguage Languages[] = {
    {1033, "English", "Error"},  {1036, "French", "Erreur"}, {1040, "Italian", "Errore"},
    {1041, "Japanese", "エラー"}, {1042, "Korean", "오류"},  {1046, "Portuguese", "Erro"},
    {2052, "Chinese", "错误"},
};

// The window manager's name of a window (what its title bar shows).
QString windowName(WId id) {
    QProcess p;
    p.start(QStringLiteral("xprop"), {"-id", QString::number(id), "_NET_WM_NAME"});
    p.waitForFinished(5000);
    const QString out = QString::fromUtf8(p.readAllStandardOutput());
    return out.section(QLatin1Char('"'), 1).section(QLatin1Char('"'), 0, 0);
}

// The window manager's frame around a window, from the X server: the window's place and
// the frame's extents (zero until the window manager has framed it).
QRect frameOf(WId id) {
    QProcess info;
    info.start(QStringLiteral("xwininfo"), {"-id", QString::number(id)});
    info.waitForFinished(5000);
    QRect r;
    for (const QString& line : QString::fromUtf8(info.readAllStandardOutput()).split(QLatin1Char('\n'))) {
        const QString t = line.trimmed();
        const int v = t.section(QLatin1Char(':'), 1).trimmed().toInt();
        if (t.startsWith(QLatin1String("Absolute upper-left X:"))) r.moveLeft(v);
        else if (t.startsWith(QLatin1String("Absolute upper-left Y:"))) r.moveTop(v);
        else if (t.startsWith(QLatin1String("Width:"))) r.setWidth(v);
        else if (t.startsWith(QLatin1String("Height:"))) r.setHeight(v);
    }
    QProcess prop;
    prop.start(QStringLiteral("xprop"), {"-id", QString::number(id), "_NET_FRAME_EXTENTS"});
    prop.waitForFinished(5000);
    const QStringList e = QString::fromUtf8(prop.readAllStandardOutput()).section(QLatin1Char('='), 1).split(QLatin1Char(','));
    if (e.size() != 4) return r;
    return r.adjusted(-e[0].trimmed().toInt(), -e[2].trimmed().toInt(), e[1].trimmed().toInt(), e[3].trimmed().toInt());
}

// The width of the title's text in the title bar on top of `frame` (screen pixels): the span
// of the columns, between the icon and the buttons, where the bar shows strong contrast (the
// letters on the bar's smooth background, active or not).
int titleTextWidth(const QImage& shot, const QRect& frame, int titleBarHeight) {
    int first = -1, last = -1;
    for (int x = frame.left() + 24; x < frame.right() - 60; ++x) {
        int lo = 255, hi = 0;
        for (int y = frame.top() + 3; y < frame.top() + titleBarHeight - 3; ++y) {
            const int g = qGray(shot.pixel(x, y));
            lo = std::min(lo, g);
            hi = std::max(hi, g);
        }
        if (hi - lo > 90) {
            if (first < 0) first = x;
            last = x;
        }
    }
    return first < 0 ? 0 : last - first + 1;
}

} // namespace

TEST(DialogTitlesOnX, TitlesChild) {
    if (!testsupport::IsChildOnX()) GTEST_SKIP() << "runs on its own X server";
    SetProgramFilePath(testsupport::binDir() + QStringLiteral("/chalkon"));
    // As the program names itself: the window manager shows "<title> — Chalkon".
    QGuiApplication::setApplicationDisplayName(QStringLiteral("Chalkon"));
    for (const TLanguage& l : Languages) {
        SCOPED_TRACE(l.Name);
        LanguageId = l.Id;
        LoadLanguage(l.Id);

        // The message box: its title in the language, and room for all of it.
        QString title;
        int boxWidth = 0, boxNeeds = 0;
        QTimer poll;
        QObject::connect(&poll, &QTimer::timeout, [&] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!box || !box->isVisible() || !box->windowHandle() || !box->windowHandle()->isExposed()) return;
            poll.stop();
            QTest::qWait(200);
            title = windowName(box->winId());
            boxWidth = box->width();
            boxNeeds = WidthForWholeTitle(box);
            testsupport::KeepShot(testsupport::RootShot(), QStringLiteral("msgbox_%1.png").arg(l.Name));
            box->reject();
        });
        poll.start(30);
        ShowMsg(QStringLiteral("!"), TMsgDlgType::Error, TMsgButtons::Ok);
        poll.stop();
        EXPECT_TRUE(title.startsWith(QString::fromUtf8(l.ErrorTitle))) << title.toStdString();
        EXPECT_GE(boxWidth, boxNeeds);

        // The record-type dialog, and a wide window with the same title for comparison.
        TfrmSelRecType dialog(true, true);
        dialog.move(100, 100);
        dialog.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
        QWidget wide;
        wide.setWindowTitle(dialog.windowTitle());
        ApplyLanguageFont(&wide);
        wide.setGeometry(100, 500, 1000, 100);
        wide.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&wide));
        // The frames as the window manager made them (the program learns of them later).
        QRect dialogFrame, wideFrame;
        int barHeight = 0, wideBar = 0;
        QElapsedTimer framed;
        framed.start();
        do {
            QTest::qWait(50);
            dialogFrame = frameOf(dialog.winId());
            wideFrame = frameOf(wide.winId());
            barHeight = dialog.mapToGlobal(QPoint(0, 0)).y() - dialogFrame.top();
            wideBar = wide.mapToGlobal(QPoint(0, 0)).y() - wideFrame.top();
        } while ((barHeight <= 10 || wideBar <= 10) && framed.elapsed() < 5000);
        QTest::qWait(300);
        const QImage shot = testsupport::RootShot();
        ASSERT_GT(barHeight, 10) << "no title bar";
        const int inDialog = titleTextWidth(shot, dialogFrame, barHeight);
        const int inWide = titleTextWidth(shot, wideFrame, barHeight);
        testsupport::KeepShot(shot, QStringLiteral("selrectype_%1.png").arg(l.Name));
        EXPECT_GT(inWide, 20);
        EXPECT_GE(inDialog, inWide - 2) << "the title is cut: " << inDialog << " of " << inWide << " pixels shown";
    }
}

TEST(DialogTitlesX, MessageBoxTitlesFollowTheLanguageAndTheRecordTypeTitleIsWhole) {
    testsupport::XvfbServer::Options o;
    o.width = 1280;
    o.height = 800;
    o.compositor = true;
    o.windowManager = true;
    testsupport::RunChildOnX(QStringLiteral("DialogTitlesOnX.TitlesChild"), o);
}
