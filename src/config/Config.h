#pragma once
// The configuration dialog `TfrmConfig`: seven pages over the settings (folders, pen widths,
// note colour, background and logo, dual display, recording, volumes, options, about). Its
// values are taken over only on OK; the volume sliders act at once.
#include <QDialog>

#include <array>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QSlider;
class QSpinBox;
class QTabWidget;
class QToolButton;
class TCanvasHost;

class TfrmConfig : public QDialog {
    Q_OBJECT
public:
    explicit TfrmConfig(TCanvasHost& host);

    QTabWidget* pc = nullptr;
    QWidget *tsFolder = nullptr, *tsPen = nullptr, *tsNote = nullptr, *tsDual = nullptr, *tsRec = nullptr,
            *tsVolume = nullptr, *tsOption = nullptr, *tsAbout = nullptr;
    QLineEdit* edtDocFolder = nullptr;
    QToolButton* SpeedButton1 = nullptr;
    std::array<QSpinBox*, 4> udFPenWidth{};
    QComboBox* cbNoteColor = nullptr;
    QLineEdit* edtBGFile = nullptr;
    QPushButton *btnBGFile = nullptr, *btnDelBGFile = nullptr;
    QSlider* tbBGTrans = nullptr;
    QLabel* lblBGTransValue = nullptr;
    QLineEdit* edtLogoFile = nullptr;
    QPushButton *btnLogo = nullptr, *btnDelLogoFile = nullptr;
    std::array<QToolButton*, 9> btnLogoPos{};
    QSlider* tbLogoTrans = nullptr;
    QLabel* lblLogoTransValue = nullptr;
    QPushButton* btnNotePreview = nullptr;
    QCheckBox* chkUseDual = nullptr;
    QComboBox *cbContentsType = nullptr, *cbVideoDevice = nullptr, *cbInputType = nullptr,
              *cbVideoProfile = nullptr, *cbVideoPos = nullptr, *cbAudioDevice = nullptr,
              *cbAudioProfile = nullptr;
    QLineEdit* edtRecFolder = nullptr;
    QToolButton* SpeedButton2 = nullptr;
    QCheckBox *chkRecord = nullptr, *chkConfirmRec = nullptr;
    QSlider *tbSound = nullptr, *tbMic = nullptr;
    QCheckBox* chkConfirmEraser = nullptr;
    QRadioButton *rbTop = nullptr, *rbBottom = nullptr, *rbLeft = nullptr, *rbRight = nullptr,
                 *rbFloating = nullptr;
    QCheckBox* chkToolPos = nullptr;
    QCheckBox* chkShowImportMsg = nullptr;
    QLabel *lblVersion = nullptr, *Label1 = nullptr;
    QToolButton* SpeedButton3 = nullptr;
    QPushButton *btnOk = nullptr, *btnCancel = nullptr;

    // Fills every control from the settings (the dialog's opening).
    void FillFromSettings();
    void btnOkClick();
    void btnNotePreviewClick();
    void Label1Click();
    // The pressed logo position button's tag (1..9), 0 when none is pressed.
    int PressedLogoPosition() const;
    // The checked toolbar position radio button's code (1..5), 0 when none is checked.
    int CheckedToolPosition() const;
    // Takes the confirmed values over into the settings, the notes and the toolbar.
    void TakeOver();

    // Folder and picture choosers; replaceable (tests). Empty result = cancelled.
    static QString BrowseFolder(QWidget* parent, const QString& start);
    static QString BrowsePicture(QWidget* parent, const QString& start);

private:
    void BuildPages();
    // One tab each.
    void BuildFolderPage();
    void BuildPenPage();
    void BuildNotePage();
    void BuildDualPage();
    void BuildRecordPage();
    void BuildVolumePage();
    void BuildOptionPage();
    void BuildAboutPage();
    void FillRecordingPage();
    void FillVolumePage();
    void FillVideoInputs();
    void UpdateToolPosEnabled();

    TCanvasHost& FHost;
};

// The main menu's configuration command: the whole dialog, then the taking over on OK.
void mnuConfigClick(TCanvasHost& host);
