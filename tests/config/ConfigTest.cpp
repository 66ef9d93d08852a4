// The configuration dialog through the main menu: what OK takes over (and what it leaves
// alone), its checks, the logo position, the toolbar position, and the volume sliders that act
// at once on a private sound server, also when the dialog is cancelled.
#include "CanvasTestSupport.h"
#include "PulseServer.h"
#include "TestSupport.h"

#include "base/Lang.h"
#include "base/Settings.h"
#include "base/WorkArea.h"
#include "config/Config.h"
#include "noteui/NoteCommands.h"
#include "platform/Volume.h"
#include "shell/Canvas.h"
#include "widgets/Application.h"
#include "widgets/MsgBox.h"
#include "widgets/Progress.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QSpinBox>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <deque>
#include <functional>

using namespace canvastest;

namespace {

struct SettingsBack {
    TSettings saved = Settings;
    ~SettingsBack() { Settings = saved; }
};

// Runs `fill` on the configuration dialog once the menu command has put it up.
void whenConfig(std::function<void(TfrmConfig*)> fill) { whenDialog<TfrmConfig>(std::move(fill)); }

// Counts the progress windows shown while notes are painted again.
struct ProgressWatch : QObject {
    int shown = 0;
    ProgressWatch() { qApp->installEventFilter(this); }
    ~ProgressWatch() override { qApp->removeEventFilter(this); }
    bool eventFilter(QObject* o, QEvent* e) override {
        if (e->type() == QEvent::Show && qobject_cast<TfrmProgress*>(o)) ++shown;
        return false;
    }
};

// Settings that pass every check: existing folders, no background or logo file. (The settings
// file of an earlier test may name pictures of its own that are gone.)
void validFolders(const QTemporaryDir& dir) {
    Settings.Folder.DocFolder = dir.path();
    Settings.Record.Folder = dir.path();
    Settings.Note.BGFile.clear();
    Settings.Note.LogoFile.clear();
}

// Presses OK; should a check refuse it, the dialog is cancelled so that the test fails
// instead of waiting for ever.
void pressOk(TfrmConfig* d) {
    QTest::mouseClick(d->btnOk, Qt::LeftButton);
    if (d->isVisible()) {
        ADD_FAILURE() << "OK was refused";
        d->reject();
    }
}

} // namespace

// OK without changes paints no note again; a changed logo position on 8 notes paints every
// note again with the progress window, and the page shows the logo at its new place.
TEST(Config, OkRebuildsNotesOnlyWhenTheyChange) {
    SettingsBack back;
    MsgAnswers boxes;
    TfrmCanvas canvas({});
    showAndSettle(canvas);
    QTemporaryDir dir;
    validFolders(dir);
    while (canvas.Presentation.NoteCount() < 8) canvas.NoteCommands->NewNote(1);
    QImage logo(60, 40, QImage::Format_RGB32);
    logo.fill(Qt::blue);
    ASSERT_TRUE(logo.save(dir.filePath("logo.png")));
    Settings.Note.LogoFile = dir.filePath("logo.png");
    Settings.Note.LogoPos = 1;
    Settings.Note.LogoTrans = 255;

    // A marker in the cache folder tells whether the notes' pictures were made again.
    const QString marker = CacheFolder + "marker";
    QFile(marker).open(QIODevice::WriteOnly);
    ProgressWatch progress;
    whenConfig([](TfrmConfig* d) { pressOk(d); });
    canvas.mnuConfig->trigger();
    EXPECT_TRUE(QFileInfo::exists(marker)) << "nothing changed: no note painted again";
    EXPECT_EQ(progress.shown, 0);

    whenConfig([](TfrmConfig* d) {
        d->btnLogoPos[8]->click(); // lower right
        pressOk(d);
    });
    canvas.mnuConfig->trigger();
    EXPECT_EQ(Settings.Note.LogoPos, 9);
    EXPECT_FALSE(QFileInfo::exists(marker));
    EXPECT_EQ(progress.shown, 1);
    for (int n = 1; n <= 8; ++n)
        EXPECT_TRUE(QFileInfo::exists(CacheFolder + canvas.Presentation.NoteCacheList[n - 1])) << n;
    const QImage& page = canvas.Page.PageBitmap;
    EXPECT_EQ(page.pixelColor(page.width() - 10 - 30, page.height() - 10 - 20), QColor(Qt::blue));
    EXPECT_NE(page.pixelColor(10 + 30, 10 + 20), QColor(Qt::blue));
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
}

// Each check in its order, with its message, its page and the dialog left open.
TEST(Config, ChecksShowTheirMessageAndPage) {
    SettingsBack back;
    MsgAnswers boxes;
    TfrmCanvas canvas({});
    showAndSettle(canvas);
    QTemporaryDir dir;
    validFolders(dir);
    TfrmConfig d(canvas);
    d.FillFromSettings();
    d.show();
    struct Case {
        QString doc, rec, bg, logo;
        int message;
        QWidget* page;
    };
    const QString gone = dir.filePath("gone");
    const Case cases[] = {
        {gone, gone, gone, gone, 108, d.tsFolder},
        {dir.path(), gone, gone, gone, 109, d.tsRec},
        {dir.path(), dir.path(), gone, gone, 130, d.tsNote},
        {dir.path(), dir.path(), "", gone, 132, d.tsNote},
    };
    for (const Case& c : cases) {
        boxes.texts.clear();
        d.edtDocFolder->setText(c.doc);
        d.edtRecFolder->setText(c.rec);
        d.edtBGFile->setText(c.bg);
        d.edtLogoFile->setText(c.logo);
        d.pc->setCurrentIndex(0);
        d.btnOkClick();
        EXPECT_EQ(boxes.texts, QStringList{LangText(u"Messages", c.message)}) << c.message;
        EXPECT_EQ(d.pc->currentWidget(), c.page) << c.message;
        EXPECT_EQ(d.result(), 0);
    }
    d.edtLogoFile->clear();
    d.btnOkClick();
    EXPECT_EQ(d.result(), int(QDialog::Accepted));
}

// A stored logo position of 0 presses the lower-right button; with the "remember" box the
// position radios are disabled, yet a checked one is still taken over; Cancel takes nothing.
TEST(Config, LogoAndToolbarPositionsAndCancel) {
    SettingsBack back;
    MsgAnswers boxes;
    TfrmCanvas canvas({});
    showAndSettle(canvas);
    QTemporaryDir dir;
    validFolders(dir);
    Settings.Note.LogoPos = 0;
    Settings.Option.RememberToolPos = true;
    {
        TfrmConfig d(canvas);
        d.FillFromSettings();
        EXPECT_EQ(d.PressedLogoPosition(), 9);
        EXPECT_TRUE(d.chkToolPos->isChecked());
        EXPECT_FALSE(d.rbTop->isEnabled());
        EXPECT_EQ(d.CheckedToolPosition(), 0) << "a remembered position checks no radio";
        d.chkToolPos->setChecked(false);
        EXPECT_TRUE(d.rbTop->isEnabled());
        d.rbTop->setChecked(true);
        d.chkToolPos->setChecked(true);
        EXPECT_FALSE(d.rbTop->isEnabled());
        d.TakeOver();
        EXPECT_EQ(Settings.Option.ToolPos, 2);
        EXPECT_TRUE(Settings.Option.RememberToolPos);
        EXPECT_EQ(canvas.Tools->ToolbarPosition, 2) << "the toolbar moved to the top";
    }

    const TSettings before = Settings;
    whenConfig([](TfrmConfig* d) {
        d->udFPenWidth[0]->setValue(5);
        d->cbNoteColor->setCurrentIndex(3);
        d->chkConfirmEraser->setChecked(!d->chkConfirmEraser->isChecked());
        d->rbLeft->setEnabled(true);
        d->rbLeft->setChecked(true);
        QTest::mouseClick(d->btnCancel, Qt::LeftButton);
    });
    canvas.mnuConfig->trigger();
    EXPECT_TRUE(Settings == before) << "Cancel takes nothing over";
}

// The sliders act at once on the desktop's sound server and stay where they were moved when
// the dialog is cancelled; the recording page lists the server's inputs, and a profile that is
// no longer there leaves its combo empty, stored as an empty name on OK.
TEST(Config, VolumesActAtOnceAndRecordingPageListsDevices) {
    if (testsupport::PulseServer::binary().isEmpty()) GTEST_SKIP() << "pulseaudio is not installed";
    testsupport::PulseServer pulse;
    QString why;
    ASSERT_TRUE(pulse.start(testsupport::PulseServer::standardModules(), &why)) << why.toStdString();
    SettingsBack back;
    MsgAnswers boxes;
    // The profiles lie beside the built program.
    const QString ownFile = ProgramFilePath();
    SetProgramFilePath(testsupport::binDir() + "/chalkon");
    struct ProgramBack {
        QString file;
        ~ProgramBack() { SetProgramFilePath(file); }
    } programBack{ownFile};
    TfrmCanvas canvas({});
    showAndSettle(canvas);
    QTemporaryDir dir;
    validFolders(dir);
    Settings.Record.AudioProfile = "Gone away.prx";
    ASSERT_TRUE(SetSpeakerVolume(50));
    ASSERT_TRUE(SetMicVolume(50));

    QStringList audio;
    bool profileEmpty = false;
    whenConfig([&](TfrmConfig* d) {
        EXPECT_TRUE(d->tbSound->isEnabled());
        EXPECT_EQ(d->tbSound->value(), 50);
        d->tbSound->setValue(30);
        d->tbMic->setValue(70);
        for (int i = 0; i < d->cbAudioDevice->count(); ++i) audio << d->cbAudioDevice->itemText(i);
        profileEmpty = d->cbAudioProfile->currentIndex() < 0 && d->cbAudioProfile->count() > 0;
        QTest::mouseClick(d->btnCancel, Qt::LeftButton);
    });
    canvas.mnuConfig->trigger();
    EXPECT_TRUE(boxes.texts.isEmpty()) << boxes.texts.join('\n').toStdString();
    int speaker = -1, mic = -1;
    ASSERT_TRUE(GetSpeakerVolume(speaker));
    ASSERT_TRUE(GetMicVolume(mic));
    EXPECT_NEAR(speaker, 30, 1);
    EXPECT_NEAR(mic, 70, 1);
    ASSERT_EQ(audio.size(), 2);
    EXPECT_TRUE(profileEmpty);

    whenConfig([](TfrmConfig* d) { pressOk(d); });
    canvas.mnuConfig->trigger();
    EXPECT_EQ(Settings.Record.AudioProfile, "");

    // Without a sound server the sliders are disabled and both messages say why.
    pulse.stop();
    boxes.texts.clear();
    whenConfig([](TfrmConfig* d) {
        EXPECT_FALSE(d->tbSound->isEnabled());
        EXPECT_FALSE(d->tbMic->isEnabled());
        EXPECT_FALSE(d->cbAudioDevice->isEnabled());
        QTest::mouseClick(d->btnCancel, Qt::LeftButton);
    });
    canvas.mnuConfig->trigger();
    EXPECT_EQ(boxes.texts, (QStringList{LangText(u"Messages", 147), LangText(u"Messages", 148)}));
}
