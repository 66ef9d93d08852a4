#pragma once
// The record-type dialog: asked at every start when the settings leave the kind of lecture
// open. Audio is checked at first; buttons for kinds the machine cannot record are disabled.
#include <QDialog>

class QGroupBox;
class QPushButton;
class QRadioButton;

class TfrmSelRecType : public QDialog {
    Q_OBJECT
public:
    // `hasAudio`, `hasVideo`: whether a sound input and a camera were found. Every kind needs
    // sound, so without it all three are disabled; without a camera only video is.
    TfrmSelRecType(bool hasAudio, bool hasVideo, QWidget* parent = nullptr);

    QGroupBox* gbSelRecType = nullptr;
    QRadioButton *rbAudio = nullptr, *rbVideo = nullptr, *rbScreen = nullptr; // tags 1, 2, 3
    QPushButton *btnOk = nullptr, *btnCancel = nullptr;

    // The tag of the checked button (1 audio, 2 video, 3 screen); 0 when none is.
    int CheckedTag() const;
    static int Tag(const QRadioButton* b);
};
