#pragma once
// The region capture form (`TCaptureRectForm`): freezes the screen (a picture of it is taken
// when the form is made and shown full-screen), lets the teacher drag a rectangle with a
// moving dashed frame and a size hint, and returns the pixels inside that rectangle.
//
//   TCaptureRectForm form;
//   if (form.exec() == QDialog::Accepted && !form.Result.isNull()) use(form.Result);
//
// A left-button release ends it with Accepted (an empty Result for a click without a drag);
// a right-button press ends it with Rejected.
#include <QDialog>
#include <QImage>
#include <QPoint>
#include <QRect>

#include <vector>

class QLabel;
class QTimer;

// The whole virtual desktop as it is on the screen now (every monitor; empty when there is
// no screen).
QImage GrabDesktop(QString* why = nullptr);

class TCaptureRectForm : public QDialog {
    Q_OBJECT
public:
    // `snapshot` stands in for the screen (tests, benchmarks); a null one grabs the desktop.
    explicit TCaptureRectForm(const QImage& snapshot = QImage(), QWidget* parent = nullptr);
    // Why the screen could not be taken (Snapshot is then null).
    QString GrabFailure;

    QImage Snapshot;       // the frozen screen, ARGB32 premultiplied
    QImage Result;         // the region taken; null until then
    QTimer* Timer1;        // 100 ms: the dashes move on
    QLabel* Hint;          // the size hint beside the pointer

    QPoint S, E;           // drag start and end, form coordinates
    QRect R;               // the rectangle as dragged (left, top, right, bottom may be reversed)
    quint8 Phase = 128;    // the frame pattern's start: 128, 32, 8, 2, 128, ...
    bool ShowHint = true;

    // The frame's pixels through S and E with the current phase: red ($0000FF as a Windows
    // colour) or white, walked top, right, bottom, left, each edge without its last point.
    struct TFramePixel {
        QPoint At;
        bool Red;
    };
    std::vector<TFramePixel> FramePixels() const;
    // The next phase after a timer tick.
    static quint8 NextPhase(quint8 phase) { return phase < 4 ? 128 : quint8(phase >> 2); }

protected:
    void showEvent(QShowEvent* e) override;
    void paintEvent(QPaintEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;

private:
    void RepaintFrame(const QPoint& s, const QPoint& e);
    void PlaceHint(const QPoint& pos);
    bool m_pressed = false;
};
