/*
 * Builds the settings dialog and carries its choices into the running program. mnuConfigClick
 * drives one round: it stores the open note, creates a TfrmConfig, fills it from the global
 * Settings, runs it and calls TakeOver after OK. The constructor builds the pages first, since the
 * fill methods write straight into their controls. OK itself just checks paths and closes the
 * dialog; TakeOver is what writes Settings and passes changes on to the host's page, tools and
 * presentation. The volume sliders stand outside this path: they act while being dragged, so
 * Cancel does not bring the old volumes back.
 */
#include "config/Config.h"

#include "base/Lang.h"
#include "base/Profiles.h"
#include "base/Settings.h"
#include "base/SysUtils.h"
#include "base/WorkArea.h"
#include "draw/Page.h"
#include "host/CanvasHost.h"
#include "notes/Presentation.h"
#include "platform/CaptureDevices.h"
#include "platform/Mixer.h"
#include "platform/Volume.h"
#include "toolbars/ToolState.h"
#include "widgets/DialogButtons.h"
#include "widgets/LangFont.h"
#include "widgets/MsgBox.h"
#include "widgets/NotePreviewWindow.h"
#include "widgets/Progress.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDesktopServices>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QSlider>
#include <QSpinBox>
#include <QTabWidget>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>

#include <memory>


namespace {

// Captions come from the "Config" section of the language table. Runs of neighbouring keys are
// used as lists in the builders below, so the order of the keys there fixes the order of entries
// here.
QString text(int key) { return LangText(u"Config", key); }

// A few texts are empty in the language table; the dialog never shows a blank control.
QString textOr(int key, const char* fallback) {
    // Emptiness is tested on the looked-up text, so a translation that does fill the key wins over
    // the English fallback.
    const QString t = text(key);
    return t.isEmpty() ? QString::fromUtf8(fallback) : t;
}

// The minimum width leaves room for three digits, so the row does not shift while the number runs
// from 0 to 255.
QLabel* valueLabel(QWidget* parent) {
    auto* l = new QLabel(parent);
    l->setMinimumWidth(28);
    l->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    return l;
}

// The label follows the slider through valueChanged, which Qt emits on a real change and not for a
// repeated value. A new slider stands at 0, so setting it to 0 leaves the label blank;
// FillFromSettings therefore writes the label itself as well. The label is the connection's
// context object, so the connection ends with it.
QSlider* opacitySlider(QWidget* parent, QLabel* value) {
    auto* s = new QSlider(Qt::Horizontal, parent);
    s->setRange(0, 255);
    QObject::connect(s, &QSlider::valueChanged, value, [value](int v) { value->setText(QString::number(v)); });
    return s;
}

// drawRect with a one-pixel pen covers one pixel more than the given width and height, so 15 by 11
// draws the frame exactly on the edge of the 16 by 12 picture. The black frame keeps a white
// swatch visible on a light list.
QIcon colourSwatch(TColor c) {
    QPixmap pm(16, 12);
    pm.fill(ColorToQColor(c));
    QPainter p(&pm);
    p.setPen(Qt::black);
    p.drawRect(0, 0, 15, 11);
    return QIcon(pm);
}

// Lists the profiles and selects the stored one: the first entry when the setting is empty,
// none when it is not there any more.
void fillProfiles(QComboBox* combo, const QString& folder, const QString& stored) {
    combo->clear();
    combo->addItems(ProfileFileNames(ProgramFolder() + QLatin1Char('/') + folder));
    // findText gives -1 for a name that is not in the folder, which leaves the combo without a
    // choice. TakeOver then stores an empty name, and the next opening selects the first entry: a
    // stored "A" whose file is gone shows nothing once, and after OK the first profile.
    combo->setCurrentIndex(stored.isEmpty() ? (combo->count() ? 0 : -1) : combo->findText(stored));
}

// Greys out a combo and drops its choice. The index of -1 matters beyond the looks, because
// TakeOver reads the index of greyed combos too.
void disableGreyed(QComboBox* combo) {
    combo->setEnabled(false);
    combo->setCurrentIndex(-1);
}

// Profile combos take no typing: a stray key must not change the choice.
class TNoTypingFilter : public QObject {
public:
    using QObject::QObject;
    // Returning true ends the delivery of a key press before the combo sees it. Other events pass,
    // so the list can still be opened and chosen from with the mouse.
    bool eventFilter(QObject*, QEvent* e) override { return e->type() == QEvent::KeyPress; }
};

} // namespace

// Leaves the dialog with its controls built and the volume page live, but the other pages still
// hold no settings: the caller must run FillFromSettings before showing it. FillVolumePage may
// already open a message box from here when a volume cannot be read.
TfrmConfig::TfrmConfig(TCanvasHost& host) : QDialog(host.HostWindow()), FHost(host) {
    setObjectName(QStringLiteral("frmConfig"));
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    ApplyLanguageFont(this);
    setWindowTitle(text(300));
    // Wide enough that every page's tab shows without scroll arrows.
    setMinimumSize(600, 436);
    // Must come before the lines below: they use pc, the volume sliders and the recording folder
    // controls, which are created in here.
    BuildPages();
    pc->setCurrentIndex(0);
    FillVolumePage();
    // A screen lecture writes into the recording folder right now.
    edtRecFolder->setEnabled(host.HostPresentation().RecordingState != TRecordingState::Screen);
    // The browse button writes into the same field, so it has to be locked together with it;
    // otherwise the folder could still be changed through the file dialog.
    SpeedButton2->setEnabled(edtRecFolder->isEnabled());
}

namespace {

// A tab of the dialog: its page widget, named as the rest of the program knows it.
QWidget* AddPage(QTabWidget* pc, QWidget*& ts, const char* name, int key) {
    // The page is made without a parent because addTab hands it to the tab widget, which owns it
    // from then on. The member passed by reference is set before the caller goes on to use it.
    ts = new QWidget;
    ts->setObjectName(QString::fromLatin1(name));
    pc->addTab(ts, text(key));
    return ts;
}

// The group is placed in the page's layout only if that layout exists already, so a builder has to
// create the layout first. Without one the group would be a child of the page with no place or
// size given to it.
QGroupBox* AddGroup(QWidget* parent, const QString& title) {
    auto* g = new QGroupBox(title, parent);
    if (parent->layout()) parent->layout()->addWidget(g);
    return g;
}

// The owner given here is provisional: adding the button to a row's layout moves it under the
// widget which that layout belongs to.
QToolButton* BrowseButton(QWidget* owner, const char* name) {
    auto* b = new QToolButton(owner);
    b->setObjectName(QString::fromLatin1(name));
    b->setText(QStringLiteral("..."));
    return b;
}

} // namespace

// The order of these calls is the order of the tabs, and the constructor opens the dialog on the
// first of them, the folder page. Code that needs a certain page uses its widget and not its
// number, so the tabs can be reordered.
void TfrmConfig::BuildPages() {
    pc = new QTabWidget(this);
    pc->setObjectName(QStringLiteral("pc"));
    BuildFolderPage();
    BuildPenPage();
    BuildNotePage();
    BuildDualPage();
    BuildRecordPage();
    BuildVolumePage();
    BuildOptionPage();
    BuildAboutPage();

    const TDialogButtonRow buttons = MakeDialogButtonRow(this, "SpeedButton3");
    SpeedButton3 = buttons.Keyboard;
    btnOk = buttons.Ok;
    btnCancel = buttons.Cancel;
    // OK goes through btnOkClick instead of straight to accept, so that a wrong path can keep the
    // dialog open.
    connect(btnOk, &QPushButton::clicked, this, &TfrmConfig::btnOkClick);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(pc, 1);
    layout->addLayout(buttons.Layout);
}

void TfrmConfig::BuildFolderPage() {
    AddPage(pc, tsFolder, "tsFolder", 301);
    auto* folderLayout = new QVBoxLayout(tsFolder);
    QGroupBox* gbDoc = AddGroup(tsFolder, text(302));
    edtDocFolder = new QLineEdit(gbDoc);
    edtDocFolder->setObjectName(QStringLiteral("edtDocFolder"));
    SpeedButton1 = BrowseButton(this, "SpeedButton1");
    auto* docRow = new QHBoxLayout(gbDoc);
    docRow->addWidget(new QLabel(text(303), gbDoc));
    docRow->addWidget(edtDocFolder, 1);
    docRow->addWidget(SpeedButton1);
    // The stretch is added after the groups and takes the spare height, which keeps the groups at
    // the top of the page. The other pages with groups do the same.
    folderLayout->addStretch(1);
    connect(SpeedButton1, &QToolButton::clicked, this, [this] {
        const QString f = BrowseFolder(this, edtDocFolder->text());
        // An empty answer means the folder dialog was cancelled; the text that was there is kept.
        if (!f.isEmpty()) edtDocFolder->setText(f);
    });
}

void TfrmConfig::BuildPenPage() {
    AddPage(pc, tsPen, "tsPen", 342);
    auto* penLayout = new QVBoxLayout(tsPen);
    QGroupBox* gbFPenWidth = AddGroup(tsPen, text(343));
    auto* penForm = new QFormLayout(gbFPenWidth);
    // Spin box i takes caption 344 + i and shows FPenWidth i + 1, so the fourth box has key 347
    // and shows FPenWidth4. The box limits what it is given to 1..10: a stored width of 12 appears
    // as 10, and OK then stores 10.
    for (int i = 0; i < 4; ++i) {
        udFPenWidth[size_t(i)] = new QSpinBox(gbFPenWidth);
        udFPenWidth[size_t(i)]->setObjectName(QStringLiteral("udFPenWidth%1").arg(i + 1));
        udFPenWidth[size_t(i)]->setRange(1, 10);
        penForm->addRow(text(344 + i), udFPenWidth[size_t(i)]);
    }
    penLayout->addStretch(1);
}

void TfrmConfig::BuildNotePage() {
    AddPage(pc, tsNote, "tsNote", 312);
    auto* noteLayout = new QVBoxLayout(tsNote);
    QGroupBox* gbNoteColor = AddGroup(tsNote, text(313));
    auto* noteGrid = new QGridLayout(gbNoteColor);
    cbNoteColor = new QComboBox(gbNoteColor);
    cbNoteColor->setObjectName(QStringLiteral("cbNoteColor"));
    // The position in the list is the palette index itself. FillFromSettings, TakeOver and the
    // preview depend on this, so entries must not be sorted, left out or inserted.
    for (int i = 0; i < 16; ++i)
        cbNoteColor->addItem(colourSwatch(PenPalette[size_t(i)]), LangText(u"Hint", PenPaletteTable[size_t(i)].HintKey));
    noteGrid->addWidget(new QLabel(text(314)), 0, 0);
    noteGrid->addWidget(cbNoteColor, 0, 1, 1, 3);
    edtBGFile = new QLineEdit(gbNoteColor);
    edtBGFile->setObjectName(QStringLiteral("edtBGFile"));
    btnBGFile = new QPushButton(QStringLiteral("..."), gbNoteColor);
    btnBGFile->setObjectName(QStringLiteral("btnBGFile"));
    btnDelBGFile = new QPushButton(QStringLiteral("X"), gbNoteColor);
    btnDelBGFile->setObjectName(QStringLiteral("btnDelBGFile"));
    noteGrid->addWidget(new QLabel(text(350)), 1, 0);
    noteGrid->addWidget(edtBGFile, 1, 1);
    noteGrid->addWidget(btnBGFile, 1, 2);
    noteGrid->addWidget(btnDelBGFile, 1, 3);
    lblBGTransValue = valueLabel(gbNoteColor);
    tbBGTrans = opacitySlider(gbNoteColor, lblBGTransValue);
    tbBGTrans->setObjectName(QStringLiteral("tbBGTrans"));
    noteGrid->addWidget(new QLabel(text(351)), 2, 0);
    noteGrid->addWidget(tbBGTrans, 2, 1, 1, 2);
    noteGrid->addWidget(lblBGTransValue, 2, 3);
    edtLogoFile = new QLineEdit(gbNoteColor);
    edtLogoFile->setObjectName(QStringLiteral("edtLogoFile"));
    btnLogo = new QPushButton(QStringLiteral("..."), gbNoteColor);
    btnLogo->setObjectName(QStringLiteral("btnLogo"));
    btnDelLogoFile = new QPushButton(QStringLiteral("X"), gbNoteColor);
    btnDelLogoFile->setObjectName(QStringLiteral("btnDelLogoFile"));
    noteGrid->addWidget(new QLabel(text(352)), 3, 0);
    noteGrid->addWidget(edtLogoFile, 3, 1);
    noteGrid->addWidget(btnLogo, 3, 2);
    noteGrid->addWidget(btnDelLogoFile, 3, 3);
    auto* logoGrid = new QGridLayout;
    logoGrid->setSpacing(1);
    auto* logoGroup = new QButtonGroup(this);
    // Exclusive, so pressing one position releases the previous one, and clicking the pressed
    // button again does not release it.
    logoGroup->setExclusive(true);
    // The nine buttons form a 3 by 3 picture of the note, numbered from 1 row by row. For i = 5
    // the button is number 6 and sits in row 5 / 3 = 1, column 5 % 3 = 2: the middle of the right
    // edge.
    for (int i = 0; i < 9; ++i) {
        auto* b = new QToolButton(gbNoteColor);
        b->setObjectName(QStringLiteral("btnLogoPos%1").arg(i + 1));
        b->setCheckable(true);
        b->setFixedSize(22, 16);
        // The chosen corner must stand out at a glance.
        b->setStyleSheet(QStringLiteral("QToolButton:checked { background: #1e6fd9; border: 1px solid #0d47a1; }"));
        b->setProperty("tag", i + 1);
        logoGroup->addButton(b, i + 1);
        logoGrid->addWidget(b, i / 3, i % 3);
        btnLogoPos[size_t(i)] = b;
    }
    btnNotePreview = new QPushButton(LangText(u"NotePreview", 1600), gbNoteColor);
    btnNotePreview->setObjectName(QStringLiteral("btnNotePreview"));
    noteGrid->addWidget(new QLabel(text(353)), 4, 0);
    noteGrid->addLayout(logoGrid, 4, 1, Qt::AlignLeft);
    noteGrid->addWidget(btnNotePreview, 4, 2, 1, 2);
    lblLogoTransValue = valueLabel(gbNoteColor);
    tbLogoTrans = opacitySlider(gbNoteColor, lblLogoTransValue);
    tbLogoTrans->setObjectName(QStringLiteral("tbLogoTrans"));
    noteGrid->addWidget(new QLabel(text(354)), 5, 0);
    noteGrid->addWidget(tbLogoTrans, 5, 1, 1, 2);
    noteGrid->addWidget(lblLogoTransValue, 5, 3);
    noteLayout->addStretch(1);
    for (QPushButton* b : {btnBGFile, btnDelBGFile, btnLogo, btnDelLogoFile}) b->setFixedWidth(34);
    noteGrid->setColumnStretch(1, 1);
    // The picture dialog starts in the folder of the present file; cancelling it gives an empty
    // name, which leaves the field alone. Removing a picture is therefore left to the X buttons.
    connect(btnBGFile, &QPushButton::clicked, this, [this] {
        const QString f = BrowsePicture(this, edtBGFile->text());
        if (!f.isEmpty()) edtBGFile->setText(f);
    });
    connect(btnLogo, &QPushButton::clicked, this, [this] {
        const QString f = BrowsePicture(this, edtLogoFile->text());
        if (!f.isEmpty()) edtLogoFile->setText(f);
    });
    // An empty field is the valid way to say "no picture": btnOkClick accepts it, and the preview
    // leaves the picture out.
    connect(btnDelBGFile, &QPushButton::clicked, edtBGFile, &QLineEdit::clear);
    connect(btnDelLogoFile, &QPushButton::clicked, edtLogoFile, &QLineEdit::clear);
    connect(btnNotePreview, &QPushButton::clicked, this, &TfrmConfig::btnNotePreviewClick);
}

void TfrmConfig::BuildDualPage() {
    AddPage(pc, tsDual, "tsDual", 315);
    auto* dualLayout = new QVBoxLayout(tsDual);
    QGroupBox* gbDual = AddGroup(tsDual, text(316));
    chkUseDual = new QCheckBox(text(317), gbDual);
    chkUseDual->setObjectName(QStringLiteral("chkUseDual"));
    auto* lblDual = new QLabel(text(318), gbDual);
    lblDual->setWordWrap(true);
    auto* dualBox = new QVBoxLayout(gbDual);
    dualBox->addWidget(chkUseDual);
    dualBox->addWidget(lblDual);
    dualLayout->addStretch(1);
}

void TfrmConfig::BuildRecordPage() {
    AddPage(pc, tsRec, "tsRec", 319);
    auto* recLayout = new QVBoxLayout(tsRec);
    QGroupBox* gbRec = AddGroup(tsRec, text(320));
    auto* recForm = new QFormLayout(gbRec);
    // Creates a combo under the group with the given object name. The lambda keeps a copy of the
    // group's pointer and is used during this method alone.
    auto combo = [gbRec](const char* name) {
        auto* c = new QComboBox(gbRec);
        c->setObjectName(QString::fromLatin1(name));
        return c;
    };
    cbContentsType = combo("cbContentsType");
    // Keys 356 to 359 become entries 0 to 3, and the entry number is what is stored as
    // ContentsType. The video positions below work the same way with keys 366 to 369, so a new
    // entry also needs the upper limits in FillRecordingPage raised.
    for (int k = 356; k <= 359; ++k) cbContentsType->addItem(text(k));
    cbVideoDevice = combo("cbVideoDevice");
    cbInputType = combo("cbInputType");
    cbVideoProfile = combo("cbVideoProfile");
    cbVideoPos = combo("cbVideoPos");
    for (int k = 366; k <= 369; ++k) cbVideoPos->addItem(text(k));
    cbAudioDevice = combo("cbAudioDevice");
    cbAudioProfile = combo("cbAudioProfile");
    // One filter object serves both profile combos, since it keeps no state. The dialog owns it,
    // so it lasts as long as they do.
    auto* noTyping = new TNoTypingFilter(this);
    cbVideoProfile->installEventFilter(noTyping);
    cbAudioProfile->installEventFilter(noTyping);
    recForm->addRow(text(355), cbContentsType);
    recForm->addRow(text(360), cbVideoDevice);
    recForm->addRow(text(361), cbInputType);
    recForm->addRow(text(362), cbVideoProfile);
    recForm->addRow(text(365), cbVideoPos);
    recForm->addRow(text(363), cbAudioDevice);
    recForm->addRow(text(364), cbAudioProfile);
    edtRecFolder = new QLineEdit(gbRec);
    edtRecFolder->setObjectName(QStringLiteral("edtRecFolder"));
    SpeedButton2 = BrowseButton(this, "SpeedButton2");
    auto* recFolderRow = new QHBoxLayout;
    recFolderRow->addWidget(edtRecFolder, 1);
    recFolderRow->addWidget(SpeedButton2);
    recForm->addRow(text(321), recFolderRow);
    chkRecord = new QCheckBox(text(322), gbRec);
    chkRecord->setObjectName(QStringLiteral("chkRecord"));
    chkConfirmRec = new QCheckBox(text(331), gbRec);
    chkConfirmRec->setObjectName(QStringLiteral("chkConfirmRec"));
    recForm->addRow(chkRecord);
    recForm->addRow(chkConfirmRec);
    recLayout->addStretch(1);
    connect(SpeedButton2, &QToolButton::clicked, this, [this] {
        const QString f = BrowseFolder(this, edtRecFolder->text());
        if (!f.isEmpty()) edtRecFolder->setText(f);
    });
    // The signal activated is sent for a choice by the user and not for setCurrentIndex in code.
    // FillRecordingPage therefore has to call FillVideoInputs itself after it has selected the
    // stored device.
    connect(cbVideoDevice, &QComboBox::activated, this, [this] { FillVideoInputs(); });
}

// Sets up the sliders without a range or a value, because both depend on the kind of desktop.
// FillVolumePage supplies them and connects the sliders.
void TfrmConfig::BuildVolumePage() {
    AddPage(pc, tsVolume, "tsVolume", 324);
    auto* volLayout = new QVBoxLayout(tsVolume);
    QGroupBox* gbVolume = AddGroup(tsVolume, text(325));
    auto* volForm = new QFormLayout(gbVolume);
    tbSound = new QSlider(Qt::Horizontal, gbVolume);
    tbSound->setObjectName(QStringLiteral("tbSound"));
    tbMic = new QSlider(Qt::Horizontal, gbVolume);
    tbMic->setObjectName(QStringLiteral("tbMic"));
    volForm->addRow(text(326), tbSound);
    volForm->addRow(text(327), tbMic);
    volLayout->addStretch(1);
}

void TfrmConfig::BuildOptionPage() {
    AddPage(pc, tsOption, "tsOption", 332);
    auto* optLayout = new QVBoxLayout(tsOption);
    QGroupBox* gbEraser = AddGroup(tsOption, text(333));
    chkConfirmEraser = new QCheckBox(text(334), gbEraser);
    chkConfirmEraser->setObjectName(QStringLiteral("chkConfirmEraser"));
    (new QVBoxLayout(gbEraser))->addWidget(chkConfirmEraser);
    QGroupBox* grpToolPos = AddGroup(tsOption, text(335));
    grpToolPos->setObjectName(QStringLiteral("grpToolPos"));
    auto* posGrid = new QGridLayout(grpToolPos);
    auto radio = [grpToolPos](const char* name, int key) {
        auto* r = new QRadioButton(text(key), grpToolPos);
        r->setObjectName(QString::fromLatin1(name));
        // Qt's own exclusivity among buttons of one parent is switched off, as the button group
        // below takes over that job.
        r->setAutoExclusive(false);
        return r;
    };
    rbTop = radio("rbTop", 336);
    rbBottom = radio("rbBottom", 337);
    rbLeft = radio("rbLeft", 338);
    rbRight = radio("rbRight", 339);
    rbFloating = radio("rbFloating", 340);
    // Exclusive, yet allowed to start with none checked (the remembered position).
    auto* posGroup = new QButtonGroup(this);
    posGroup->setExclusive(true);
    for (QRadioButton* r : {rbTop, rbBottom, rbLeft, rbRight, rbFloating}) posGroup->addButton(r);
    posGrid->addWidget(rbTop, 0, 0);
    posGrid->addWidget(rbBottom, 0, 1);
    posGrid->addWidget(rbLeft, 1, 0);
    posGrid->addWidget(rbRight, 1, 1);
    posGrid->addWidget(rbFloating, 2, 0);
    chkToolPos = new QCheckBox(text(341), grpToolPos);
    chkToolPos->setObjectName(QStringLiteral("chkToolPos"));
    posGrid->addWidget(chkToolPos, 3, 0, 1, 2);
    // The signal toggled comes only with a change of state. FillFromSettings therefore calls
    // UpdateToolPosEnabled once more, for the case where the box stays unticked.
    connect(chkToolPos, &QCheckBox::toggled, this, [this] { UpdateToolPosEnabled(); });
    QGroupBox* gbShowImportMsg = AddGroup(tsOption, textOr(373, "Document import"));
    chkShowImportMsg = new QCheckBox(textOr(374, "Show the guide before importing a document."), gbShowImportMsg);
    chkShowImportMsg->setObjectName(QStringLiteral("chkShowImportMsg"));
    (new QVBoxLayout(gbShowImportMsg))->addWidget(chkShowImportMsg);
    optLayout->addStretch(1);
}

void TfrmConfig::BuildAboutPage() {
    AddPage(pc, tsAbout, "tsAbout", 323);
    auto* aboutLayout = new QVBoxLayout(tsAbout);
    auto* img1 = new QLabel(tsAbout);
    img1->setObjectName(QStringLiteral("img1"));
    img1->setPixmap(QGuiApplication::windowIcon().pixmap(96, 96));
    img1->setAlignment(Qt::AlignCenter);
    lblVersion = new QLabel(QStringLiteral("Version: ") + GetFileVersionText(ProgramFilePath()), tsAbout);
    lblVersion->setObjectName(QStringLiteral("lblVersion"));
    QFont versionFont(QStringLiteral("Tahoma"));
    versionFont.setPixelSize(19);
    lblVersion->setFont(versionFont);
    lblVersion->setAlignment(Qt::AlignCenter);
    Label1 = new QLabel(QStringLiteral("<a href=\"home\" style=\"color:blue\">Visit Korvessa Homepage</a>"), tsAbout);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->setAlignment(Qt::AlignCenter);
    Label1->setCursor(Qt::PointingHandCursor);
    // The "home" in the link is a mere marker that makes the label clickable. The handler ignores
    // it and opens the address held in Settings.
    connect(Label1, &QLabel::linkActivated, this, [this] { Label1Click(); });
    aboutLayout->addStretch(1);
    aboutLayout->addWidget(img1);
    aboutLayout->addWidget(lblVersion);
    aboutLayout->addWidget(Label1);
    aboutLayout->addStretch(1);
}

// Copies the settings into the controls and limits damaged or outdated values to what the controls
// can show. Meant to run once per dialog: the device lists are appended to and not cleared, so a
// second call would list the devices twice.
void TfrmConfig::FillFromSettings() {
    edtDocFolder->setText(Settings.Folder.DocFolder);
    const int widths[4] = {Settings.Pen.FPenWidth1, Settings.Pen.FPenWidth2, Settings.Pen.FPenWidth3,
                           Settings.Pen.FPenWidth4};
    for (int i = 0; i < 4; ++i) udFPenWidth[size_t(i)]->setValue(widths[i]);
    cbNoteColor->setCurrentIndex(std::clamp(Settings.Note.Color, 0, 15));
    edtLogoFile->setText(Settings.Note.LogoFile);
    // A position outside 1..9 falls back to 9, the bottom right corner. One button is thus pressed
    // from the start, and OK will store 9 in place of a stored 0.
    const int pos = Settings.Note.LogoPos >= 1 && Settings.Note.LogoPos <= 9 ? Settings.Note.LogoPos : 9;
    btnLogoPos[size_t(pos - 1)]->setChecked(true);
    tbLogoTrans->setValue(Settings.Note.LogoTrans);
    // Needed for the value 0, for which the slider sends no change signal; reading the slider back
    // also shows the value after it was limited to 0..255.
    lblLogoTransValue->setText(QString::number(tbLogoTrans->value()));
    edtBGFile->setText(Settings.Note.BGFile);
    tbBGTrans->setValue(Settings.Note.BGTrans);
    lblBGTransValue->setText(QString::number(tbBGTrans->value()));
    chkUseDual->setChecked(Settings.Position.UseDual);
    // With a single screen the box is greyed but keeps its tick, so OK stores the same choice
    // again and it is there when a second screen returns.
    chkUseDual->setEnabled(QGuiApplication::screens().size() > 1);
    FillRecordingPage();
    chkConfirmEraser->setChecked(Settings.Option.Eraser);
    // While the position is remembered no radio button is checked, so CheckedToolPosition gives 0
    // and TakeOver leaves the stored ToolPos alone.
    if (Settings.Option.RememberToolPos) {
        chkToolPos->setChecked(true);
    } else {
        // The index is the stored position code, which does not follow the order on the page: 1 is
        // bottom, 2 top, 3 left, 4 right, 5 floating. It must agree with CheckedToolPosition,
        // which translates the other way. Code 0 has no button, hence the null entry that the
        // range check below keeps out.
        QRadioButton* const byCode[] = {nullptr, rbBottom, rbTop, rbLeft, rbRight, rbFloating};
        if (Settings.Option.ToolPos >= 1 && Settings.Option.ToolPos <= 5) byCode[Settings.Option.ToolPos]->setChecked(true);
    }
    UpdateToolPosEnabled();
    chkShowImportMsg->setChecked(Settings.Option.ShowImportMsg);
}

void TfrmConfig::FillRecordingPage() {
    const TRecordSettings& r = Settings.Record;
    edtRecFolder->setText(r.Folder);
    chkRecord->setChecked(r.Nameing);
    chkConfirmRec->setChecked(Settings.Option.Record);
    cbContentsType->setCurrentIndex(std::clamp(r.ContentsType, 0, 3));
    // Without a camera the four video controls are greyed and empty; the contents type stays
    // usable.
    if (FHost.VideoCaptureDevices().isEmpty()) {
        for (QComboBox* c : {cbVideoDevice, cbInputType, cbVideoProfile, cbVideoPos}) disableGreyed(c);
    } else {
        for (const TCaptureDevice& d : FHost.VideoCaptureDevices()) cbVideoDevice->addItem(d.FriendlyName);
        // The device is stored as its place in the list, so a number past the end selects nothing.
        // With two devices present, a stored 2 gives -1, and FillVideoInputs then greys the input
        // list as well.
        cbVideoDevice->setCurrentIndex(r.VideoDevice >= 0 && r.VideoDevice < cbVideoDevice->count() ? r.VideoDevice : -1);
        // Has to run before the stored input is selected, because it empties the list, fills it
        // for the chosen device and selects entry 0. The stored input replaces that entry only if
        // the device has inputs at all.
        FillVideoInputs();
        if (cbInputType->isEnabled())
            cbInputType->setCurrentIndex(r.InputType >= 0 && r.InputType < cbInputType->count() ? r.InputType : -1);
        fillProfiles(cbVideoProfile, QStringLiteral("Video Profiles"), r.VideoProfile);
        cbVideoPos->setCurrentIndex(std::clamp(r.VideoPos, 0, 3));
    }
    if (FHost.AudioCaptureDevices().isEmpty()) {
        for (QComboBox* c : {cbAudioDevice, cbAudioProfile}) disableGreyed(c);
    } else {
        for (const TCaptureDevice& d : FHost.AudioCaptureDevices()) cbAudioDevice->addItem(d.FriendlyName);
        cbAudioDevice->setCurrentIndex(r.AudioDevice >= 0 && r.AudioDevice < cbAudioDevice->count() ? r.AudioDevice : -1);
        fillProfiles(cbAudioProfile, QStringLiteral("Audio Profiles"), r.AudioProfile);
    }
}

// Lists the inputs of the chosen video device. The combo index is used directly in the host's
// device list, so both must keep the same order while the dialog is open; an index outside the
// list counts as a device without inputs.
void TfrmConfig::FillVideoInputs() {
    cbInputType->clear();
    const int device = cbVideoDevice->currentIndex();
    const QStringList inputs =
        device >= 0 && device < FHost.VideoCaptureDevices().size() ? CrossbarInputNames(FHost.VideoCaptureDevices()[device].Id) : QStringList();
    if (inputs.isEmpty()) {
        disableGreyed(cbInputType);
        return;
    }
    // An earlier device without inputs may have greyed the combo, so it is enabled again before it
    // is filled.
    cbInputType->setEnabled(true);
    cbInputType->addItems(inputs);
    cbInputType->setCurrentIndex(0);
}

void TfrmConfig::FillVolumePage() {
    // GetOSName answers "Vista" for a compositing desktop and also where there is no X11, so the
    // mixer branch is for a plain X11 desktop.
    if (GetOSName() != QLatin1String("Vista")) {
        // The older desktop line: the sound card's mixer, 0..65535, acting at once. The
        // microphone is looked for on the recording side first, then among every source.
        tbSound->setRange(0, 65535);
        tbMic->setRange(0, 65535);
        auto mic = std::make_shared<TCMixer>(mixertype::MicrophoneSource, 1);
        // Kept from the first attempt, since the fallback below may replace the mixer object and
        // with it the flag.
        const bool startMissing = mic->StartLineMissing;
        if (mic->LineFound == 0) mic = std::make_shared<TCMixer>(mixertype::MicrophoneSource, 0);
        auto sound = std::make_shared<TCMixer>(mixertype::WaveOutSource, 2);
        if (startMissing || sound->StartLineMissing)
            ShowMsg(QStringLiteral("False"), TMsgDlgType::Information, TMsgButtons::Ok);
        // The range was set before the value, because a slider limits values to its present range.
        // The signals are connected after the value, so showing the volume does not write it back
        // to the mixer.
        tbSound->setValue(int(sound->GetVolume()));
        tbMic->setValue(int(mic->GetVolume()));
        // Each lambda holds a shared pointer to its mixer object, which keeps that object alive
        // after this method returns and until the connection goes away with the slider.
        connect(tbSound, &QSlider::valueChanged, this, [sound](int v) { sound->SetVolume(uint32_t(v)); });
        connect(tbMic, &QSlider::valueChanged, this, [mic](int v) { mic->SetVolume(uint32_t(v)); });
        return;
    }
    // The desktop's own volumes (the default output and input), 0..100, acting at once.
    tbSound->setRange(0, 100);
    tbMic->setRange(0, 100);
    int speaker = 0, mic = 0;
    // A volume that cannot be read leaves its slider at 0 and greyed, so the user cannot send that
    // 0 to the device. The messages come last, when both sliders are completely set up.
    const bool speakerOk = GetSpeakerVolume(speaker);
    const bool micOk = GetMicVolume(mic);
    tbSound->setValue(speaker);
    tbMic->setValue(mic);
    tbSound->setEnabled(speakerOk);
    tbMic->setEnabled(micOk);
    connect(tbSound, &QSlider::valueChanged, this, [](int v) { SetSpeakerVolume(v); });
    connect(tbMic, &QSlider::valueChanged, this, [](int v) { SetMicVolume(v); });
    if (!speakerOk) ShowMsg(LangText(u"Messages", 147), TMsgDlgType::Error, TMsgButtons::Ok);
    if (!micOk) ShowMsg(LangText(u"Messages", 148), TMsgDlgType::Error, TMsgButtons::Ok);
}

void TfrmConfig::UpdateToolPosEnabled() {
    // Greying does not uncheck a button. A position chosen before the box was ticked is still
    // found by CheckedToolPosition and stored along with the remembered flag.
    for (QRadioButton* r : {rbTop, rbBottom, rbLeft, rbRight, rbFloating}) r->setEnabled(!chkToolPos->isChecked());
}

// Gives 1..9 in the numbering of the button grid, or 0 when no button is pressed. TakeOver takes 0
// to mean that the old position stays.
int TfrmConfig::PressedLogoPosition() const {
    for (int i = 0; i < 9; ++i)
        if (btnLogoPos[size_t(i)]->isChecked()) return i + 1;
    return 0;
}

// Gives the position code under which the toolbar position is stored, or 0 when no button is
// checked, as happens when the dialog opened with the remembered position.
int TfrmConfig::CheckedToolPosition() const {
    const std::pair<QRadioButton*, int> codes[] = {{rbBottom, 1}, {rbTop, 2}, {rbLeft, 3}, {rbRight, 4}, {rbFloating, 5}};
    for (auto [r, code] : codes)
        if (r->isChecked()) return code;
    return 0;
}

QString TfrmConfig::BrowseFolder(QWidget* parent, const QString& start) {
    return QFileDialog::getExistingDirectory(parent, QStringLiteral("Select Directory"), start);
}

QString TfrmConfig::BrowsePicture(QWidget* parent, const QString& start) {
    // The dialog needs a folder to start in, so the file name is cut off: "/a/b.png" starts it in
    // "/a".
    return QFileDialog::getOpenFileName(parent, QString(), QFileInfo(start).path(),
                                        QStringLiteral("Pictures (*.bmp *.png *.jpg *.jpeg *.gif);;All files (*)"));
}

void TfrmConfig::btnOkClick() {
    // Shows the message, then opens the page with the wrong entry and puts the cursor there, as
    // that page may be hidden behind another tab. Returning its result leaves btnOkClick before
    // accept, so the dialog stays open.
    const auto refuse = [this](int message, QWidget* page, QWidget* control) {
        ShowMsg(LangText(u"Messages", message), TMsgDlgType::Information, TMsgButtons::Ok);
        pc->setCurrentWidget(page);
        control->setFocus();
    };
    // The checks stop at the first failure, so the user sees one message at a time. Both folders
    // must exist, and an empty field fails here; the two pictures further down may be empty.
    if (!QFileInfo(edtDocFolder->text()).isDir()) return refuse(108, tsFolder, edtDocFolder);
    if (!QFileInfo(edtRecFolder->text()).isDir()) return refuse(109, tsRec, edtRecFolder);
    if (!edtBGFile->text().isEmpty() && !QFileInfo::exists(edtBGFile->text())) return refuse(130, tsNote, edtBGFile);
    if (!edtLogoFile->text().isEmpty() && !QFileInfo::exists(edtLogoFile->text())) return refuse(132, tsNote, edtLogoFile);
    accept();
}

void TfrmConfig::btnNotePreviewClick() {
    // The preview is made from the controls as they stand and not from Settings, so changes can be
    // looked at before OK. A picture file that does not exist is left out without a message;
    // btnOkClick is the place that complains.
    TNotePreviewSettings s;
    if (QFileInfo::exists(edtBGFile->text())) s.BackgroundFile = edtBGFile->text();
    s.BackgroundOpacity = tbBGTrans->value();
    if (QFileInfo::exists(edtLogoFile->text())) s.LogoFile = edtLogoFile->text();
    s.LogoOpacity = tbLogoTrans->value();
    s.LogoPosition = PressedLogoPosition();
    // An empty choice, index -1, is turned into colour 0 so that the palette is not read before
    // its start.
    s.NoteColor = ColorToQColor(PenPalette[size_t(std::max(0, cbNoteColor->currentIndex()))]);
    TfrmPreview preview(s, FHost.HostWindow()->size(), this);
    preview.exec();
}

void TfrmConfig::Label1Click() { QDesktopServices::openUrl(QUrl(Settings.Update.HomePage)); }

// Carries the accepted dialog into Settings and the running program. It relies on the checks of
// btnOkClick and on FillFromSettings having run, because it reads all the controls, greyed ones
// included.
void TfrmConfig::TakeOver() {
    TPresentation& pres = FHost.HostPresentation();
    Settings.Folder.DocFolder = edtDocFolder->text();
    Settings.Pen.FPenWidth1 = udFPenWidth[0]->value();
    Settings.Pen.FPenWidth2 = udFPenWidth[1]->value();
    Settings.Pen.FPenWidth3 = udFPenWidth[2]->value();
    Settings.Pen.FPenWidth4 = udFPenWidth[3]->value();
    // The tools keep their own copy of the widths, so the new ones must be handed over here to
    // take effect without a restart.
    FHost.HostTools().FloatingPenWidths = {Settings.Pen.FPenWidth1, Settings.Pen.FPenWidth2, Settings.Pen.FPenWidth3,
                                        Settings.Pen.FPenWidth4};

    // The notes are painted again only when something they show changed.
    TNoteSettings note = Settings.Note;
    // The changes are collected in a copy, so that the old settings are still there to compare
    // with.
    note.Color = cbNoteColor->currentIndex();
    note.LogoFile = edtLogoFile->text();
    if (PressedLogoPosition() != 0) note.LogoPos = PressedLogoPosition();
    note.LogoTrans = tbLogoTrans->value();
    note.BGFile = edtBGFile->text();
    note.BGTrans = tbBGTrans->value();
    if (!(note == Settings.Note)) {
        // Must be worked out before the next line overwrites the old colour, or the two would
        // compare as equal.
        const bool colourChanged = note.Color != Settings.Note.Color;
        Settings.Note = note;
        FHost.HostPage().Note = note;
        if (colourChanged) {
            // The colour is asked from the page after it has received the new settings. The
            // objects of the drawing carry a note colour of their own, which is brought into line
            // before anything is painted again.
            const TColor colour = FHost.HostPage().NoteColor();
            for (TDrawObj& o : pres.Drawing.Objects()) o.NoteColor = colour;
        }
        pres.RepaintPlainBackgrounds(FHost.HostPage());
        TCountProgress progress(FHost.HostWindow(), pres.NoteCount(), 5);
        pres.RebuildNoteCache(FHost.HostPage(), [&](int done) { progress(done); });
    }

    Settings.Position.UseDual = chkUseDual->isChecked();

    TRecordSettings& r = Settings.Record;
    r.Folder = edtRecFolder->text();
    r.Nameing = chkRecord->isChecked();
    Settings.Option.Record = chkConfirmRec->isChecked();
    r.ContentsType = cbContentsType->currentIndex();
    // A greyed or empty combo stores -1. FillRecordingPage reads that back as no choice for a
    // device or input, and as entry 0 for the video position, since std::clamp(-1, 0, 3) is 0.
    r.VideoDevice = cbVideoDevice->currentIndex();
    r.InputType = cbInputType->currentIndex();
    // Profiles are stored by name, not by place, so files added to the profile folder do not shift
    // the choice.
    r.VideoProfile = cbVideoProfile->currentIndex() >= 0 ? cbVideoProfile->currentText() : QString();
    r.AudioProfile = cbAudioProfile->currentIndex() >= 0 ? cbAudioProfile->currentText() : QString();
    r.AudioDevice = cbAudioDevice->currentIndex();
    r.VideoPos = cbVideoPos->currentIndex();

    Settings.Option.Eraser = chkConfirmEraser->isChecked();
    Settings.Option.RememberToolPos = chkToolPos->isChecked();
    // Code 0 means no button is checked and leaves the stored position alone. The new code is
    // compared with where the toolbar is now, not with the old setting, so the toolbar is moved
    // just when it stands elsewhere.
    if (const int code = CheckedToolPosition()) {
        Settings.Option.ToolPos = code;
        if (code != FHost.HostTools().ToolbarPosition) FHost.SetToolbarPosition(code);
    }
    Settings.Option.ShowImportMsg = chkShowImportMsg->isChecked();
    // Comes last, so the note is shown with all the new settings in place. It runs even when the
    // note settings are unchanged.
    pres.ShowCurrentNote(FHost.HostPage());
}

void mnuConfigClick(TCanvasHost& host) {
    host.ResetPageZoom();
    // The open note is put into the presentation before anything else, because TakeOver may
    // repaint the notes and then shows the current one from the presentation again.
    host.HostPresentation().StoreCurrentNote(host.HostPage(), host.HostPresentation().CurrentNote);
    FloatToolbarNormal();
    // The destructor runs on every way out, Cancel and exceptions included. As the guard is
    // declared before the dialog it is destroyed after it, so the toolbar goes back on top when
    // the dialog is already gone.
    struct TTopmostAgain {
        ~TTopmostAgain() { FloatToolbarTopmost(); }
    } topmostAgain;
    // The recording folder of the defaults is made on first use: a teacher who never chose one
    // must not be stopped by "does not exist" for a folder the program named itself.
    if (Settings.Record.Folder == DefaultSettings().Record.Folder) QDir().mkpath(Settings.Record.Folder);
    // Devices plugged in since the start are offered too.
    host.RefreshCaptureDevices();
    // Created after the device lists were refreshed, because FillFromSettings takes its entries
    // from them. A new dialog for each opening also means the lists start empty.
    TfrmConfig dialog(host);
    dialog.FillFromSettings();
    // On Cancel nothing has been written to Settings, so there is nothing to undo here.
    if (dialog.exec() != QDialog::Accepted) return;
    QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    // Qt keeps override cursors on a stack, so the one set above needs exactly one restore; the
    // guard makes it happen even if TakeOver throws.
    struct TCursorBack {
        ~TCursorBack() { QGuiApplication::restoreOverrideCursor(); }
    } cursorBack;
    dialog.TakeOver();
}
