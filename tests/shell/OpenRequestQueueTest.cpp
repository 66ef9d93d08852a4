// Contents files forwarded by second starts (copy-data code 1) are opened one at a time: a
// request never starts inside another one's question or error box, nor inside a load, and
// New/Open/Save/Close from the menu cannot cut into a load either.
#include "noteui/NoteCommands.h"
#include "platform/CopyDataServer.h"
#include "platform/CopyDataWire.h"
#include "RealProgram.h"
#include "shell/Canvas.h"
#include "TestSupport.h"
#include "widgets/Application.h"
#include "widgets/MsgBox.h"
#include "XvfbServer.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QTest>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <utility>

#include <sys/stat.h>

namespace {

void showAndSettle(TfrmCanvas& canvas) {
    canvas.show();
    QTRY_VERIFY_WITH_TIMEOUT(!canvas.FirstShowPending(), 5000);
}

QString ProbePath() {
    return QCoreApplication::applicationDirPath() + QStringLiteral("/chalkon_platform_probe");
}

// Runs an event loop for `ms`, as a modal box does until the user answers it.
void AnswerLater(int ms) {
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

// Message boxes and error boxes that stay open a little while (their own event loop runs)
// and record how deeply they were ever nested.
struct TSlowBoxes {
    int depth = 0;
    int deepest = 0;
    QStringList errors;
    QStringList questions;
    explicit TSlowBoxes(int answer, int openMs = 5) {
        TChalkonApp::SetErrorBoxRunner([this, openMs](const QString& text) {
            errors << text;
            shown(openMs);
        });
        SetMsgBoxRunner([this, answer, openMs](const QString& text, TMsgDlgType, TMsgButtons) {
            questions << text;
            shown(openMs);
            return answer;
        });
    }
    ~TSlowBoxes() {
        TChalkonApp::SetErrorBoxRunner({});
        SetMsgBoxRunner({});
    }
    void shown(int ms) {
        deepest = std::max(deepest, ++depth);
        AnswerLater(ms);
        --depth;
    }
};

// Makes a contents file with `notes` plain notes.
void MakeContentsFile(TfrmCanvas& canvas, const QString& path, int notes) {
    canvas.Presentation.NewPresentation(canvas.Page);
    for (int i = 1; i < notes; ++i) canvas.Presentation.NewNote(canvas.Page, 1);
    canvas.Presentation.SaveProject(path);
    canvas.Presentation.NewPresentation(canvas.Page);
}

} // namespace

// Another program of the user sends hundreds of open requests for contents files that do not
// exist, through the real receiver. Each error box stays open a moment; before it is answered
// the next requests arrive. They wait (the newest one replacing the one waiting), so boxes
// never nest, the sender is answered every time, and the last file asked for is the one
// reported last. With the work unsaved, the save question comes first, and Cancel keeps it.
TEST(OpenRequestQueue, ForwardedRequestsNeverNestTheirBoxes) {
    struct Case {
        bool unsaved;
        int answer;
    };
    for (const Case c : {Case{false, mrOk}, Case{true, mrCancel}}) {
        SCOPED_TRACE(c.unsaved ? "unsaved work" : "nothing to save");
        TSlowBoxes boxes(c.answer);
        TCopyDataServer server(QStringLiteral("TfrmCanvas"));
        TfrmCanvas canvas({});
        canvas.AttachCopyDataServer(&server);
        ASSERT_TRUE(server.listen()) << server.errorString().toStdString();
        showAndSettle(canvas);
        if (c.unsaved) {
            canvas.Presentation.NewNote(canvas.Page, 1);
            canvas.Presentation.SetModified();
        }
        const int notes = canvas.Presentation.NoteCount();

        QProcess sender;
        sender.start(ProbePath(), {QStringLiteral("repeat"), QStringLiteral("TfrmCanvas"), QStringLiteral("1"),
                                   QStringLiteral("/nowhere/lesson-#.kvt"), QStringLiteral("300")});
        ASSERT_TRUE(sender.waitForStarted(10000));
        ASSERT_TRUE(QTest::qWaitFor([&] { return sender.state() == QProcess::NotRunning; }, 120000));
        EXPECT_EQ(QString::fromUtf8(sender.readAllStandardOutput()).trimmed(), QStringLiteral("300"));
        // The request still waiting runs once the last box is answered.
        const QString last = c.unsaved ? QString() : QStringLiteral("lesson-299.kvt");
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                return boxes.depth == 0 && !canvas.ProjectCommandRunning() &&
                       (c.unsaved ? !boxes.questions.isEmpty() : boxes.errors.join('\n').contains(last));
            },
            30000));
        QTest::qWait(300);

        EXPECT_EQ(boxes.deepest, 1);
        if (c.unsaved) {
            EXPECT_TRUE(boxes.errors.isEmpty()) << boxes.errors.join('\n').toStdString();
            EXPECT_GE(boxes.questions.size(), 2); // the first request and the last one waiting
            EXPECT_TRUE(canvas.Presentation.ProjectModified);
            EXPECT_EQ(canvas.Presentation.NoteCount(), notes);
        } else {
            EXPECT_TRUE(boxes.questions.isEmpty());
            ASSERT_FALSE(boxes.errors.isEmpty());
            EXPECT_TRUE(boxes.errors.last().contains(last)) << boxes.errors.last().toStdString();
            EXPECT_LT(boxes.errors.size(), 300); // requests that were replaced never showed a box
        }
    }
}

// While a contents file loads, its progress window lets events through. A second forwarded
// file then waits for the load to end and is opened after it (a later second start without a
// contents file does not push it out); New, Open, Save, Save as and
// Close from the menu are refused instead of working on lists being rebuilt.
TEST(OpenRequestQueue, NothingCutsIntoALoad) {
    TSlowBoxes boxes(mrCancel);
    TfrmCanvas canvas({});
    showAndSettle(canvas);
    const QString dir = testsupport::freshTempDir(QStringLiteral("loads"));
    const QString first = dir + QStringLiteral("/first.kvt");
    const QString second = dir + QStringLiteral("/second.kvt");
    MakeContentsFile(canvas, first, 4);
    MakeContentsFile(canvas, second, 2);
    QFile firstFile(first);
    ASSERT_TRUE(firstFile.open(QIODevice::ReadOnly));
    const QByteArray firstBytes = firstFile.readAll();
    firstFile.close();

    bool dialogAsked = false;
    canvas.NoteCommands->GetOpenFileName = [&](QWidget*, const QString&) {
        dialogAsked = true;
        return second;
    };
    canvas.NoteCommands->GetSaveFileName = [&](QWidget*, const QString&, const QString&, const QString&) {
        dialogAsked = true;
        return dir + QStringLiteral("/saved.kvp");
    };

    // The injected step runs from the first events the load lets through.
    int loading = 0;
    int mostLoadsAtOnce = 0;
    std::function<void()> duringLoad;
    const auto busy = canvas.Presentation.Hooks.Busy;
    canvas.Presentation.Hooks.Busy = [&](bool on) {
        busy(on);
        loading += on ? 1 : -1;
        mostLoadsAtOnce = std::max(mostLoadsAtOnce, loading);
        if (on && duringLoad) QTimer::singleShot(0, &canvas, std::exchange(duringLoad, {}));
    };

    struct Case {
        const char* name;
        std::function<void()> act;
        QString openAfter;
        int notesAfter;
    };
    const Case cases[] = {
        {"second start", [&] { canvas.HandleCopyData(TfrmCanvas::COPYDATA_OPEN_FILE, second); }, second, 2},
        {"second start, then starts without a contents file",
         [&] {
             canvas.HandleCopyData(TfrmCanvas::COPYDATA_OPEN_FILE, second);
             canvas.HandleCopyData(TfrmCanvas::COPYDATA_OPEN_FILE, QString());
             canvas.HandleCopyData(TfrmCanvas::COPYDATA_OPEN_FILE, dir + QStringLiteral("/p.kvp"));
         },
         second, 2},
        {"New", [&] { canvas.mnuNew->trigger(); }, first, 4},
        {"Open", [&] { canvas.mnuOpen->trigger(); }, first, 4},
        {"Save", [&] { canvas.mnuSave->trigger(); }, first, 4},
        {"Save as", [&] { canvas.mnuSaveas->trigger(); }, first, 4},
        {"Close", [&] { canvas.mnuClose->trigger(); }, first, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        canvas.Presentation.NewPresentation(canvas.Page);
        mostLoadsAtOnce = 0;
        dialogAsked = false;
        duringLoad = c.act;
        canvas.HandleCopyData(TfrmCanvas::COPYDATA_OPEN_FILE, first);
        (void)QTest::qWaitFor([&] { return canvas.Presentation.ProjectFileName == c.openAfter; }, 10000);
        QTest::qWait(200); // anything queued behind it has run
        EXPECT_FALSE(duringLoad) << "the load let no events through";
        EXPECT_EQ(mostLoadsAtOnce, 1);
        EXPECT_EQ(canvas.Presentation.ProjectFileName.toStdString(), c.openAfter.toStdString());
        EXPECT_EQ(canvas.Presentation.NoteCount(), c.notesAfter);
        EXPECT_EQ(canvas.Presentation.NoteList.size(), c.notesAfter);
        EXPECT_FALSE(dialogAsked);
        EXPECT_TRUE(canvas.isVisible());
        EXPECT_TRUE(boxes.errors.isEmpty()) << boxes.errors.join('\n').toStdString();
        EXPECT_TRUE(boxes.questions.isEmpty()) << boxes.questions.join('\n').toStdString();
        ASSERT_TRUE(firstFile.open(QIODevice::ReadOnly));
        EXPECT_EQ(firstFile.readAll(), firstBytes);
        firstFile.close();
    }
    canvas.Presentation.Hooks.Busy = busy;
    QDir(dir).removeRecursively();
}

namespace {

QProcessEnvironment ProgramEnv(const testsupport::XvfbServer& x, const QString& root) {
    return testsupport::privateProgramEnv(x, root);
}

// Runs a program to its end with `env`; its standard output, trimmed ("<timeout>" if stuck).
QString RunWith(const QProcessEnvironment& env, const QString& program, const QStringList& args, int ms) {
    QProcess p;
    p.setProcessEnvironment(env);
    p.start(program, args);
    if (!p.waitForFinished(ms)) {
        p.kill();
        p.waitForFinished(5000);
        return QStringLiteral("<timeout>");
    }
    return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
}

} // namespace

// The real program on a real X server: a few hundred open requests for missing contents
// files leave it running and answering, with one error box on the screen, not hundreds.
TEST(OpenRequestQueue, TheRunningProgramSurvivesAFloodOfOpenRequests) {
    testsupport::XvfbServer x({1280, 800, false, false});
    ASSERT_TRUE(x.running());
    const QString root = testsupport::freshTempDir(QStringLiteral("flood"));
    const QProcessEnvironment env = ProgramEnv(x, root);
    QProcess program;
    program.setProcessEnvironment(env);
    program.start(testsupport::binDir() + QStringLiteral("/chalkon"), {});
    ASSERT_TRUE(program.waitForStarted(5000));
    QElapsedTimer t;
    t.start();
    while (RunWith(env, ProbePath(), {QStringLiteral("send"), QStringLiteral("TfrmCanvas"), QStringLiteral("0"),
                                      QString()},
                   20000) != QStringLiteral("Answered") &&
           t.elapsed() < 30000)
        QThread::msleep(200);

    EXPECT_EQ(RunWith(env, ProbePath(),
                      {QStringLiteral("repeat"), QStringLiteral("TfrmCanvas"), QStringLiteral("1"),
                       QStringLiteral("/nowhere/lesson-#.kvt"), QStringLiteral("400")},
                      300000),
              QStringLiteral("400"));
    EXPECT_EQ(program.state(), QProcess::Running);
    // Still answering.
    EXPECT_EQ(RunWith(env, ProbePath(), {QStringLiteral("send"), QStringLiteral("TfrmCanvas"), QStringLiteral("0"),
                                         QString()},
                      60000),
              QStringLiteral("Answered"));

    // One error box is up (the program waits for the teacher to read it), never a pile.
    QThread::msleep(1000);
    const QString boxes = RunWith(env, QStringLiteral("xdotool"),
                                  {QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--name"),
                                   QStringLiteral("^Chalkon$")},
                                  20000);
    EXPECT_EQ(boxes.split('\n', Qt::SkipEmptyParts).size(), 1) << boxes.toStdString();
    if (const char* shot = std::getenv("CHALKON_TEST_SHOT"))
        RunWith(env, QStringLiteral("import"), {QStringLiteral("-window"), QStringLiteral("root"), QString::fromLocal8Bit(shot)},
                20000);

    program.terminate();
    if (!program.waitForFinished(10000)) {
        program.kill();
        program.waitForFinished(5000);
    }
    QDir(root).removeRecursively();
}
