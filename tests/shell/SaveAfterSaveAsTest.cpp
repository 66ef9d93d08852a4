// Save after Save As, through the main window's menu and the real save dialog: once the
// presentation has been saved under a name, Save writes to that name without asking again,
// whether the presentation was new or opened from another file.
#include "notes/ProjectArchive.h"
#include "noteui/NoteCommands.h"
#include "shell/Canvas.h"
#include "TestSupport.h"
#include "widgets/Application.h"
#include "widgets/MsgBox.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>
#include <QTest>
#include <QTimer>

namespace {

void showAndSettle(TfrmCanvas& canvas) {
    canvas.show();
    QTRY_VERIFY_WITH_TIMEOUT(!canvas.FirstShowPending(), 5000);
}

void stroke(QWidget* page, int y) {
    QTest::mousePress(page, Qt::LeftButton, {}, QPoint(100, y));
    for (int i = 1; i <= 10; ++i) {
        const QPointF p(100 + 30 * i, y + i);
        QMouseEvent move(QEvent::MouseMove, p, page->mapToGlobal(p), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(page, &move);
    }
    QTest::mouseRelease(page, Qt::LeftButton, {}, QPoint(400, y + 10));
}

// Answers every save dialog the way a teacher does: a name in the name field, then Enter.
struct TSaveDialogs {
    int shown = 0;
    QString name;
    QTimer poll;
    explicit TSaveDialogs(QString typed) : name(std::move(typed)) {
        QObject::connect(&poll, &QTimer::timeout, [this] {
            auto* dlg = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
            if (!dlg || !dlg->isVisible() || dlg->property("answered").toBool()) return;
            dlg->setProperty("answered", true);
            ++shown;
            if (shown == 1)
                dlg->grab().save(QCoreApplication::applicationDirPath() + QStringLiteral("/saveas-dialog.png"));
            auto* edit = dlg->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
            ASSERT_TRUE(edit);
            // The whole path at once (typed key by key, the dialog's completer would take the
            // Enter), then Enter.
            edit->setText(name);
            QTest::keyClick(edit, Qt::Key_Return);
        });
        poll.start(20);
    }
};

// Objects stored in the archive's drawing list.
int storedObjects(const QString& archive) {
    const QString dir = testsupport::freshTempDir(QStringLiteral("unpacked"));
    TArchiveReader reader(archive);
    reader.Extract({QStringLiteral("MainEvt.evt")}, dir);
    const qint64 size = QFileInfo(dir + QStringLiteral("/MainEvt.evt")).size();
    QDir(dir).removeRecursively();
    return int(size / 723);
}

} // namespace

TEST(SaveAfterSaveAs, SaveWritesToTheNameSavedAs) {
    for (const bool opened : {false, true}) {
        SCOPED_TRACE(opened ? "opened from another file" : "a new presentation");
        QStringList errors;
        TChalkonApp::SetErrorBoxRunner([&](const QString& t) { errors << t; });
        SetMsgBoxRunner([](const QString&, TMsgDlgType, TMsgButtons) { return int(mrYes); });
        const QString folder = testsupport::freshTempDir(QStringLiteral("lessons"));
        const QString target = folder + QStringLiteral("/lesson.kvp");
        TfrmCanvas canvas({});
        showAndSettle(canvas);
        QString original;
        if (opened) {
            // A project saved elsewhere before, and opened: Save As moves it to a new name.
            const QString other = testsupport::freshTempDir(QStringLiteral("other"));
            original = other + QStringLiteral("/earlier.kvp");
            canvas.Presentation.SaveProject(original);
            canvas.NoteCommands->OpenProject(original);
        }
        const qint64 originalSize = opened ? QFileInfo(original).size() : 0;

        stroke(canvas.pb, 200);
        TSaveDialogs dialogs(target);
        canvas.mnuSaveas->trigger();
        ASSERT_EQ(dialogs.shown, 1);
        ASSERT_TRUE(QFileInfo::exists(target));
        const int afterSaveAs = storedObjects(target);

        // Two more strokes, each followed by Save.
        for (int k = 1; k <= 2; ++k) {
            stroke(canvas.pb, 200 + 60 * k);
            ASSERT_TRUE(canvas.mnuSave->isEnabled());
            canvas.mnuSave->trigger();
            EXPECT_EQ(dialogs.shown, 1) << "Save asked for a name again after save " << k;
            EXPECT_EQ(storedObjects(target), afterSaveAs + k) << "save " << k << " did not reach " << target.toStdString();
            EXPECT_FALSE(canvas.Presentation.ProjectModified);
        }
        // One file in the folder, and the file it was opened from is as it was.
        EXPECT_EQ(QDir(folder).entryList({QStringLiteral("*.kvp")}, QDir::Files), QStringList{QStringLiteral("lesson.kvp")});
        if (opened) {
            EXPECT_EQ(QFileInfo(original).size(), originalSize);
        }
        EXPECT_TRUE(errors.isEmpty()) << errors.join('\n').toStdString();
        SetMsgBoxRunner({});
        TChalkonApp::SetErrorBoxRunner({});
    }
}
