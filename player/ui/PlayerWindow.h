#pragma once
// The player window: a lecture replayed in step with its sound, or a plain project shown as
// slides.
//
// Lecture: the teacher's page scaled to fit, a video lecture's camera picture in an inset the
// viewer can drag aside, and the controls below (play/pause, previous/next note, the seek bar
// with the note turns marked, the speed, full screen, the time). Space plays and pauses, F11
// switches full screen, Esc leaves it.
//
// Project: the notes one after the other (previous/next, the arrow and page keys, Space).
#include <QImage>
#include <QList>
#include <QString>
#include <QWidget>

#include <memory>

class QComboBox;
class QLabel;
class QTimer;
class QToolButton;
class TAudioOut;
class TLecture;
class TReplay;
class TSeekBar;

// The page: the current frame scaled to fit, centred on a dark surround.
class TPageView : public QWidget {
    Q_OBJECT
public:
    explicit TPageView(QWidget* parent = nullptr);
    // `frame` stays owned by the replay; `changed` is in the frame's pixels.
    void SetFrame(const QImage* frame, const QRect& changed);
    // Where the frame lands in the widget.
    QRect Target() const;
    QRect ToWidget(const QRect& frameRect) const;
    // The painted frame at widget point `p` (for tests and the camera inset's placement).
    const QImage* Frame() const { return FFrame; }

protected:
    void paintEvent(QPaintEvent* e) override;

private:
    const QImage* FFrame = nullptr;
};

// A video lecture's camera picture; dragged with the mouse anywhere over the page.
class TCameraInset : public QWidget {
    Q_OBJECT
public:
    explicit TCameraInset(QWidget* parent);
    void SetPicture(const QImage& picture);
    const QImage& Picture() const { return FPicture; }

signals:
    // The viewer dragged it: from now on it stays where it was put.
    void Moved();

protected:
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;

private:
    QImage FPicture;
    QPoint FGrab;
    bool FDragging = false;
};

class TfrmPlayer : public QWidget {
    Q_OBJECT
public:
    // Opens the file; throws std::runtime_error with a readable sentence when it cannot.
    explicit TfrmPlayer(const QString& path);
    ~TfrmPlayer() override;

    bool IsLecture() const;
    bool Playing() const;
    double Position() const { return FShown; } // the time of the frame on screen
    int CurrentNote() const;
    const TLecture& Lecture() const { return *FLecture; }
    const TAudioOut* Sound() const { return FSound.get(); }

    void Play();
    void Pause();
    void TogglePlay();
    void SeekTo(double seconds);
    void NextNote();
    void PreviousNote();
    void SetSpeed(double speed);
    void ToggleFullScreen();

    // The controls (public for the tests that click them).
    TPageView* PageView = nullptr;
    TCameraInset* Camera = nullptr;
    QToolButton* btnPlay = nullptr;
    QToolButton* btnPrev = nullptr;
    QToolButton* btnNext = nullptr;
    QToolButton* btnFullScreen = nullptr;
    TSeekBar* SeekBar = nullptr;
    QComboBox* cbSpeed = nullptr;
    QLabel* lblTime = nullptr;
    QWidget* Controls = nullptr;

protected:
    void keyPressEvent(QKeyEvent* e) override;
    void closeEvent(QCloseEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;

private:
    void Tick();
    void ShowTime(double t);
    void ShowNote(int n);
    void UpdateLabels();
    void PlaceCamera();
    QList<double> MarkTimes() const;
    int MarkIndexAt(double t) const;

    std::unique_ptr<TLecture> FLecture;
    std::unique_ptr<TReplay> FReplay;
    std::unique_ptr<TAudioOut> FSound;
    QTimer* FTimer = nullptr;
    double FShown = 0.0;
    int FNote = 1; // the slide shown (plain project)
    bool FCameraMoved = false;
};

// The player program's window life: the window for `path`, or a message box and exit code 1
// when it cannot be opened. Tells a waiting Chalkon to come back when the player ends.
int RunPlayer(const QString& path);
