// The system's language reaches Qt's own dialogs (file dialogs, standard buttons) and the
// language font reaches every window of the running program. The system language is read
// once per process, so each language runs this test program again as a child process with
// the locale set, and the child checks the real main window and its windows.
#include "base/Lang.h"
#include "noteui/NoteCommands.h"
#include "noteui/NoteList.h"
#include "shell/Canvas.h"
#include "shell/Splash.h"
#include "toolbars/FloatPalettes.h"
#include "widgets/Application.h"
#include "widgets/MsgBox.h"
#include "widgets/Progress.h"

#include <gtest/gtest.h>

#include <QDialogButtonBox>
#include <QFileDialog>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QToolTip>

#include <functional>

namespace {

struct LanguageCase {
    const char* Name;
    const char* Locale;        // LC_ALL of the child
    quint16 Id;                // LanguageId it gives
    const char* Family;        // the language font's family
    const char* FileNameLabel; // the file dialog's "File name:" label
    const char* Cancel;        // a Cancel button, without its mnemonic
};

const LanguageCase Cases[] = {
    {"French", "fr_FR.UTF-8", 1036, "Tahoma", "&Nom de fichier :", "Annuler"},
    {"Japanese", "ja_JP.UTF-8", 1041, "MS UI Gothic", "ファイル名(&N):", "キャンセル"},
    {"English", "en_US.UTF-8", 1033, "Tahoma", "File &name:", "Cancel"},
};

const char* const ChildVariable = "CHALKON_LANGUAGE_CHILD";

// Runs `inspect` on the first modal window that comes up while `open` runs, then closes it.
template <typename Window>
void WhileModal(const std::function<void()>& open, const std::function<void(Window*)>& inspect) {
    bool seen = false;
    QTimer poll;
    poll.setInterval(20);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto* w = qobject_cast<Window*>(QApplication::activeModalWidget());
        if (!w || !w->isVisible()) return;
        poll.stop();
        seen = true;
        inspect(w);
        w->reject();
    });
    poll.start();
    open();
    EXPECT_TRUE(seen) << "no modal window came up";
}

QString WithoutMnemonic(QString text) { return text.remove('&'); }

} // namespace

class QtLanguage : public ::testing::TestWithParam<LanguageCase> {};

TEST_P(QtLanguage, DialogsAndWindowsFollowTheSystemLanguage) {
    const LanguageCase c = GetParam();
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char* var : {"LC_ALL", "LC_MESSAGES", "LANG"}) env.insert(var, c.Locale);
    env.insert("LANGUAGE", QString::fromLatin1(c.Locale).left(2));
    env.insert(ChildVariable, c.Name);
    QProcess child;
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(QCoreApplication::applicationFilePath(), {"--gtest_filter=LanguageChild.*"});
    ASSERT_TRUE(child.waitForFinished(120000));
    const QString out = QString::fromUtf8(child.readAll());
    EXPECT_EQ(child.exitCode(), 0) << out.toStdString();
    EXPECT_TRUE(out.contains("[  PASSED  ] 1 test")) << out.toStdString();
    EXPECT_FALSE(out.contains("SKIPPED")) << out.toStdString();
}

INSTANTIATE_TEST_SUITE_P(Languages, QtLanguage, ::testing::ValuesIn(Cases),
                         [](const auto& info) { return std::string(info.param.Name); });

// The child's half: the real main window in the language of the system.
TEST(LanguageChild, WindowsOfTheRunningProgram) {
    const QByteArray name = qgetenv(ChildVariable);
    if (name.isEmpty()) GTEST_SKIP() << "runs as a child of QtLanguage with the system language set";
    const LanguageCase* found = nullptr;
    for (const LanguageCase& l : Cases)
        if (name == l.Name) found = &l;
    ASSERT_NE(found, nullptr);
    const LanguageCase& c = *found;
    QStringList errors;
    TChalkonApp::SetErrorBoxRunner([&](const QString& t) { errors << t; });

    TfrmCanvas canvas({});
    canvas.show();
    QTRY_VERIFY_WITH_TIMEOUT(!canvas.FirstShowPending(), 5000);
    ASSERT_EQ(LanguageId, c.Id);
    const QString family = QString::fromUtf8(c.Family);

    // The picture dialog as the insert command opens it: Qt's labels and buttons translated,
    // the window in the language font.
    WhileModal<QFileDialog>([&] { canvas.NoteCommands->GetPictureFileNames(&canvas); },
                            [&](QFileDialog* dialog) {
                                EXPECT_EQ(dialog->objectName(), "dlgOpenPic");
                                EXPECT_EQ(dialog->font().family(), family);
                                auto* label = dialog->findChild<QLabel*>("fileNameLabel");
                                ASSERT_NE(label, nullptr);
                                EXPECT_EQ(label->text(), QString::fromUtf8(c.FileNameLabel));
                                auto* buttons = dialog->findChild<QDialogButtonBox*>();
                                ASSERT_NE(buttons, nullptr);
                                ASSERT_NE(buttons->button(QDialogButtonBox::Cancel), nullptr);
                                EXPECT_EQ(WithoutMnemonic(buttons->button(QDialogButtonBox::Cancel)->text()),
                                          QString::fromUtf8(c.Cancel));
                            });
    QDialogButtonBox standard(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    EXPECT_EQ(WithoutMnemonic(standard.button(QDialogButtonBox::Cancel)->text()), QString::fromUtf8(c.Cancel));

    // Every window of the program in the language font.
    canvas.Zoom->ZoomCommand(TZoom::Zoom200); // brings the navigator
    TfrmSplash splash;
    TfrmProgress progress;
    progress.show(); // it takes its font when shown
    std::vector<std::pair<QString, QWidget*>> windows = {
        {"main window", &canvas},
        {"main menu", canvas.pm1},
        {"tools menu", canvas.mnuTools},
        {"position menu", canvas.mnuPosition},
        {"object menu", canvas.mnuPopup},
        {"docked pen width", canvas.DockedBar->frmPenWidth},
        {"docked sub-palette", canvas.DockedBar->frmMenu},
        {"docked panel", canvas.pnlTopBottom},
        {"ring", canvas.Floating->frmFloatMain},
        {"colour palette", canvas.Floating->frmFloatColor},
        {"pen palette", canvas.Floating->frmFloatPen},
        {"figure palette", canvas.Floating->frmFloatFigure},
        {"eraser palette", canvas.Floating->frmFloatEraser},
        {"note palette", canvas.Floating->frmFloatNote},
        {"record palette", canvas.Floating->frmFloatRec},
        {"zoom palette", canvas.Floating->frmFloatZoom},
        {"navigator", canvas.Zoom->Navigator()},
        {"splash", &splash},
        {"progress", &progress},
    };
    for (TFloatPalette* p : canvas.Floating->frmFloatMain->Palettes)
        for (QWidget* w : p->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
            if (w->isWindow()) windows.push_back({p->objectName() + " pop-up", w});
    for (const auto& [what, w] : windows) {
        ASSERT_NE(w, nullptr) << what.toStdString();
        EXPECT_EQ(w->font().family().toStdString(), family.toStdString()) << what.toStdString();
    }
    EXPECT_EQ(QToolTip::font().family(), family);
    // The program's message box and its error box.
    WhileModal<QMessageBox>([] { ShowMsg("?", TMsgDlgType::Confirmation, TMsgButtons::YesNo); },
                            [&](QMessageBox* box) { EXPECT_EQ(box->font().family(), family); });
    TChalkonApp::SetErrorBoxRunner({});
    WhileModal<QMessageBox>([] { TChalkonApp::ShowErrorBox("!"); },
                            [&](QMessageBox* box) { EXPECT_EQ(box->font().family(), family); });
    EXPECT_TRUE(errors.isEmpty()) << errors.join('\n').toStdString();
}
