// The message box: results, captions from the language table, and the floating-toolbar hooks.
#include "base/Lang.h"
#include "widgets/MsgBox.h"
#include "widgets/Progress.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QFile>
#include <QGuiApplication>
#include <QLabel>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QTimer>

#include <stdexcept>

namespace {

// Presses the button captioned `caption` (or Escape when empty) on the box once it is up.
void answerBox(const QString& caption) {
    // Queue this before calling ShowMsg, which blocks: the zero timer fires inside the box's own
    // event loop, when the box is already the active modal widget.
    QTimer::singleShot(0, [caption] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box) return;
        if (caption.isEmpty()) {
            QTest::keyClick(box, Qt::Key_Escape);
            return;
        }
        for (QAbstractButton* b : box->buttons())
            if (b->text() == caption) {
                b->click();
                return;
            }
        // No button has the caption, so the box is closed with 0; the caller then sees a wrong
        // result instead of waiting forever.
        box->done(0);
    });
}

// Logs the toolbar hook calls in order. The lambdas hold `this`, so the destructor has to clear
// them before `calls` is gone, also when a test leaves early.
struct Hooks {
    QStringList calls;
    Hooks() {
        SetFloatToolbarHooks([this] { calls << "normal"; }, [this] { calls << "topmost"; });
    }
    ~Hooks() { SetFloatToolbarHooks({}, {}); }
};

} // namespace

TEST(ShowMsg, ModalResultsOfEveryButtonSet) {
    ResetLanguage();
    struct Case { TMsgButtons buttons; const char* press; int result; };
    // An empty caption means Escape, which gives mrCancel where there is a Cancel button, mrNo for
    // YesNo and mrOk for a lone Ok.
    const Case cases[] = {
        {TMsgButtons::YesNoCancel, "Yes", mrYes},   {TMsgButtons::YesNoCancel, "No", mrNo},
        {TMsgButtons::YesNoCancel, "Cancel", mrCancel}, {TMsgButtons::YesNoCancel, "", mrCancel},
        {TMsgButtons::YesNo, "Yes", mrYes},         {TMsgButtons::YesNo, "No", mrNo},
        {TMsgButtons::YesNo, "", mrNo},             {TMsgButtons::Ok, "Ok", mrOk},
        {TMsgButtons::Ok, "", mrOk}};
    for (const Case& c : cases) {
        // Each timer answers one box, so a new one is set up for every case.
        answerBox(QString::fromLatin1(c.press));
        EXPECT_EQ(ShowMsg("Question?", TMsgDlgType::Confirmation, c.buttons), c.result)
            << int(c.buttons) << " " << c.press;
    }
    EXPECT_EQ(mrOk, 1);
    EXPECT_EQ(mrCancel, 2);
    EXPECT_EQ(mrYes, 6);
    EXPECT_EQ(mrNo, 7);
}

TEST(ShowMsg, ButtonCaptionsComeFromTheLanguageTable) {
    const QString file = testsupport::freshTempDir("lng") + "/F.lng";
    {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("[Common]\n2=Annuler\n3=Non\n5=Oui\n");
    }
    LoadLanguageFile(file);
    QStringList captions;
    // Capturing the local list by reference works because ShowMsg does not return until the box is
    // answered.
    QTimer::singleShot(0, [&captions] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        ASSERT_NE(box, nullptr);
        // All captions are read before the click, since the click ends the box.
        for (QAbstractButton* b : box->buttons()) captions << b->text();
        for (QAbstractButton* b : box->buttons())
            if (b->text() == "Non") b->click();
    });
    EXPECT_EQ(ShowMsg("Enregistrer ?", TMsgDlgType::Confirmation, TMsgButtons::YesNoCancel), mrNo);
    // Sorted because the order of buttons in a message box depends on the platform style.
    captions.sort();
    EXPECT_EQ(captions, (QStringList{"Annuler", "Non", "Oui"}));
    ResetLanguage();
}

TEST(ShowMsg, FloatingToolbarLeavesTheTopAndComesBack) {
    Hooks hooks;
    // The runner stands in for the real box and writes to the same list as the hooks, so one
    // comparison proves the whole order.
    SetMsgBoxRunner([&](const QString& text, TMsgDlgType, TMsgButtons) {
        hooks.calls << "box:" + text;
        return mrYes;
    });
    EXPECT_EQ(ShowMsg("Q", TMsgDlgType::Warning, TMsgButtons::YesNo), mrYes);
    EXPECT_EQ(hooks.calls, (QStringList{"normal", "box:Q", "topmost"}));

    // Also when the box raises.
    hooks.calls.clear();
    // The return type is spelled out because a body that only throws would be deduced as void.
    SetMsgBoxRunner([&](const QString&, TMsgDlgType, TMsgButtons) -> int {
        hooks.calls << "box";
        throw std::runtime_error("boom");
    });
    EXPECT_THROW(ShowMsg("Q", TMsgDlgType::Error, TMsgButtons::Ok), std::runtime_error);
    EXPECT_EQ(hooks.calls, (QStringList{"normal", "box", "topmost"}));
    // The runner refers to the local `hooks`, so it must be removed before the test ends.
    SetMsgBoxRunner({});
}

TEST(ShowMsg, HooksAreOptional) {
    SetFloatToolbarHooks({}, {});
    // With empty hooks both calls must simply return; invoking an empty std::function would throw.
    FloatToolbarNormal();
    FloatToolbarTopmost();
    answerBox("Ok");
    EXPECT_EQ(ShowMsg("Info", TMsgDlgType::Information, TMsgButtons::Ok), mrOk);
}

TEST(Progress, PlainWindowForLongOperations) {
    ResetLanguage();
    TfrmProgress frm;
    frm.setWindowTitle(LangText(u"Progress", 1100));
    frm.lblStatus->setText(LangText(u"Progress", 1103) + " - a.kvp");
    frm.show();
    QApplication::processEvents();
    EXPECT_EQ(frm.windowTitle(), "Progress status");
    EXPECT_EQ(frm.lblStatus->text(), "Save File - a.kvp");
    EXPECT_FALSE(frm.btnCancel->isVisible());
    EXPECT_FALSE(frm.windowFlags() & Qt::WindowCloseButtonHint);
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    // Allows a pixel or so of rounding on each axis, as QRect centres are whole numbers.
    EXPECT_LE((frm.geometry().center() - screen.center()).manhattanLength(), 2);
}

TEST(Progress, UpdateWindowHasItsCaptionAndACancelButton) {
    ResetLanguage();
    TfrmProgress frm(nullptr, 1);
    // The caption differs before and after show: "Progress" once constructed, "Progress status"
    // when the window is up.
    EXPECT_EQ(frm.windowTitle(), "Progress");
    int cancelled = 0;
    frm.OnCancel = [&] { ++cancelled; };
    frm.show();
    QApplication::processEvents();
    EXPECT_EQ(frm.windowTitle(), "Progress status");
    EXPECT_EQ(frm.lblStatus->text(), "Now updating program.");
    ASSERT_TRUE(frm.btnCancel->isVisible());
    EXPECT_EQ(frm.btnCancel->text(), "Cancel");
    // One click must both run OnCancel exactly once and hide the window.
    frm.btnCancel->click();
    EXPECT_EQ(cancelled, 1);
    EXPECT_FALSE(frm.isVisible());
}
