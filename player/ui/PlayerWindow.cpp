/*
 * Shows a lecture in step with its sound, or a plain project as slides. While a lecture plays, a
 * timer passes the sound's position to ShowTime, which brings page, seek bar, camera picture and
 * labels to that moment; seeking moves the sound and then uses the same function. FShown is the
 * time on screen, from which note steps and arrow keys start. A plain project has no FSound, so
 * ShowNote and FNote take over. RunPlayer owns the window while the event loop runs.
 */
#include "ui/PlayerWindow.h"

#include "media/AudioOut.h"
#include "media/MediaReader.h"
#include "platform/CopyDataWire.h"
#include "replay/Replay.h"
#include "ui/SeekBar.h"

#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMessageBox>
#include <QPainter>
#include <QScreen>
#include <QStyle>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace {

// The screen's refresh: the page is asked for a new frame this often while playing.
constexpr int kFrameIntervalMs = 16;

// Rounds down and takes negative times as 0; the hours appear from 3600 s on. 65.2 gives "1:05",
// 3725.9 gives "1:02:05".
QString ClockText(double seconds) {
    const int s = int(std::floor(std::max(0.0, seconds)));
    if (s >= 3600)
        return QStringLiteral("%1:%2:%3")
            .arg(s / 3600)
            .arg(s / 60 % 60, 2, 10, QLatin1Char('0'))
            .arg(s % 60, 2, 10, QLatin1Char('0'));
    return QStringLiteral("%1:%2").arg(s / 60).arg(s % 60, 2, 10, QLatin1Char('0'));
}

QToolButton* MakeButton(QWidget* parent, QStyle::StandardPixmap icon, const QString& tip) {
    auto* b = new QToolButton(parent);
    b->setIcon(parent->style()->standardIcon(icon));
    b->setText(tip);
    b->setToolTip(tip);
    b->setAutoRaise(true);
    b->setIconSize(QSize(24, 24));
    // Keys belong to the window (Space plays and pauses): no button takes the focus.
    b->setFocusPolicy(Qt::NoFocus);
    return b;
}

} // namespace

// ---------------------------------------------------------------- page

TPageView::TPageView(QWidget* parent) : QWidget(parent) {
    // Qt no longer clears the background, so paintEvent must cover every exposed pixel, the
    // surround included.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setMinimumSize(160, 120);
}

// The largest centred rectangle with the frame's proportions, or the whole widget without a frame.
// An 800x600 frame in a 1000x600 widget lands at x 100, y 0, unscaled.
QRect TPageView::Target() const {
    if (!FFrame || FFrame->isNull()) return rect();
    QSize s = FFrame->size();
    s.scale(size(), Qt::KeepAspectRatio);
    return QRect(QPoint((width() - s.width()) / 2, (height() - s.height()) / 2), s);
}

QRect TPageView::ToWidget(const QRect& frameRect) const {
    if (!FFrame || FFrame->isNull()) return rect();
    const QRect t = Target();
    const double sx = double(t.width()) / FFrame->width();
    const double sy = double(t.height()) / FFrame->height();
    const QRectF r(t.x() + frameRect.x() * sx, t.y() + frameRect.y() * sy, frameRect.width() * sx,
                   frameRect.height() * sy);
    // Rounds outward, so pixels touched only in part are repainted too: at half scale, frame
    // columns 3 to 5 cover 1.5 to 3.0 and give widget columns 1 and 2.
    return r.toAlignedRect();
}

void TPageView::SetFrame(const QImage* frame, const QRect& changed) {
    // The replay may redraw the same image in place, so an equal address means that only `changed`
    // differs. Another address, or none, repaints everything.
    const bool whole = frame != FFrame || !frame || changed.contains(frame->rect());
    FFrame = frame;
    if (whole) {
        update();
    } else if (!changed.isEmpty()) {
        // Smooth scaling reaches a pixel beyond the changed ones.
        update(ToWidget(changed).adjusted(-2, -2, 2, 2));
    }
}

void TPageView::paintEvent(QPaintEvent* e) {
    QPainter p(this);
    const QRect t = Target();
    const QRect exposed = e->rect();
    const QColor surround(40, 40, 40);
    if (!FFrame || FFrame->isNull()) {
        p.fillRect(exposed, surround);
        return;
    }
    const QRegion outside = QRegion(exposed) - QRegion(t);
    for (const QRect& r : outside) p.fillRect(r, surround);
    const QRect inside = exposed & t;
    if (inside.isEmpty()) return;
    // Only the exposed part of the frame is scaled: a stroke's few pixels cost a few pixels.
    const double sx = double(FFrame->width()) / t.width();
    const double sy = double(FFrame->height()) / t.height();
    // The reverse of ToWidget, kept in fractions so that a partial repaint lines up with its
    // surroundings. A 1600 pixel wide frame shown 800 wide from x 100 has sx 2: widget x 150 reads
    // from frame column 100.
    const QRectF source((inside.x() - t.x()) * sx, (inside.y() - t.y()) * sy, inside.width() * sx,
                        inside.height() * sy);
    // At one to one the pixels are copied without smoothing.
    p.setRenderHint(QPainter::SmoothPixmapTransform, t.size() != FFrame->size());
    p.drawImage(QRectF(inside), *FFrame, source);
}

// ---------------------------------------------------------------- camera

TCameraInset::TCameraInset(QWidget* parent) : QWidget(parent) {
    setCursor(Qt::SizeAllCursor);
    setToolTip(QStringLiteral("Drag the camera picture where it hides nothing"));
}

void TCameraInset::SetPicture(const QImage& picture) {
    FPicture = picture;
    update();
}

void TCameraInset::paintEvent(QPaintEvent*) {
    QPainter p(this);
    if (FPicture.isNull()) {
        p.fillRect(rect(), Qt::black);
    } else {
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        p.drawImage(rect(), FPicture);
    }
    p.setPen(QColor(220, 220, 220));
    // An outline one pixel wide reaches one pixel past its rectangle's size; without the -1 the
    // right and bottom edges would be cut off.
    p.drawRect(rect().adjusted(0, 0, -1, -1));
}

void TCameraInset::mousePressEvent(QMouseEvent* e) {
    if (e->button() != Qt::LeftButton) return;
    FDragging = true;
    // The grabbed point in the inset's own coordinates; mouseMoveEvent keeps it under the pointer.
    FGrab = e->position().toPoint();
    raise();
}

void TCameraInset::mouseMoveEvent(QMouseEvent* e) {
    if (!FDragging || !parentWidget()) return;
    // With the pointer at (300, 200) in the parent and a grab at (20, 10), the corner goes to
    // (280, 190).
    QPoint to = mapToParent(e->position().toPoint()) - FGrab;
    const QRect room = parentWidget()->rect();
    // The inner max keeps the upper bound from falling below 0 when the inset is larger than its
    // parent, which std::clamp does not allow.
    to.setX(std::clamp(to.x(), 0, std::max(0, room.width() - width())));
    to.setY(std::clamp(to.y(), 0, std::max(0, room.height() - height())));
    move(to);
    // Sent for drags only, not for the moves PlaceCamera makes, so the window can tell the
    // viewer's choice from its own placing.
    emit Moved();
}

void TCameraInset::mouseReleaseEvent(QMouseEvent*) { FDragging = false; }

// ---------------------------------------------------------------- window

TfrmPlayer::TfrmPlayer(const QString& path) {
    FLecture = TLecture::Open(path, MediaLength);
    if (!FLecture) throw std::runtime_error("The file cannot be opened.");
    // FLecture is declared before FReplay and FSound, so both are destroyed before the lecture
    // they were built from.
    FReplay = std::make_unique<TReplay>(*FLecture);
    // Stays null for a plain project; the methods that can run without a sound test it first.
    if (IsLecture()) FSound = std::make_unique<TAudioOut>(FLecture->MediaPath(), FLecture->Duration());

    setWindowTitle(QStringLiteral("Chalkon Player - ") + QFileInfo(path).fileName());
    setFocusPolicy(Qt::StrongFocus);
    // RunPlayer keeps the window on the stack, so Qt must not delete it on closing.
    setAttribute(Qt::WA_DeleteOnClose, false);

    PageView = new TPageView(this);
    Controls = new QWidget(this);
    btnPrev = MakeButton(Controls, QStyle::SP_MediaSkipBackward, QStringLiteral("Previous note"));
    btnPlay = MakeButton(Controls, QStyle::SP_MediaPlay, QStringLiteral("Play"));
    btnNext = MakeButton(Controls, QStyle::SP_MediaSkipForward, QStringLiteral("Next note"));
    SeekBar = new TSeekBar(Controls);
    lblTime = new QLabel(Controls);
    // Room for the longest usual text, so the seek bar does not change its width as the time
    // grows.
    lblTime->setMinimumWidth(lblTime->fontMetrics().horizontalAdvance(QStringLiteral("00:00:00 / 00:00:00")));
    lblTime->setAlignment(Qt::AlignCenter);
    cbSpeed = new QComboBox(Controls);
    cbSpeed->setFocusPolicy(Qt::NoFocus);
    cbSpeed->setToolTip(QStringLiteral("Speed"));
    for (double s : {0.5, 0.75, 1.0, 1.25, 1.5, 2.0}) cbSpeed->addItem(QString::number(s) + QLatin1Char('x'), s);
    // Index 2 is 1.0x. It is chosen before the signal is connected, so SetSpeed is not called
    // here.
    cbSpeed->setCurrentIndex(2);
    btnFullScreen = MakeButton(Controls, QStyle::SP_TitleBarMaxButton, QStringLiteral("Full screen"));

    auto* row = new QHBoxLayout(Controls);
    row->setContentsMargins(6, 2, 6, 2);
    row->addWidget(btnPrev);
    row->addWidget(btnPlay);
    row->addWidget(btnNext);
    row->addWidget(SeekBar, 1);
    row->addWidget(lblTime);
    row->addWidget(cbSpeed);
    row->addWidget(btnFullScreen);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(PageView, 1);
    column->addWidget(Controls);

    connect(btnPlay, &QToolButton::clicked, this, &TfrmPlayer::TogglePlay);
    connect(btnPrev, &QToolButton::clicked, this, &TfrmPlayer::PreviousNote);
    connect(btnNext, &QToolButton::clicked, this, &TfrmPlayer::NextNote);
    connect(btnFullScreen, &QToolButton::clicked, this, &TfrmPlayer::ToggleFullScreen);
    connect(SeekBar, &TSeekBar::Seeked, this, &TfrmPlayer::SeekTo);
    connect(cbSpeed, &QComboBox::currentIndexChanged, this,
            [this](int i) { SetSpeed(cbSpeed->itemData(i).toDouble()); });

    FTimer = new QTimer(this);
    FTimer->setInterval(kFrameIntervalMs);
    FTimer->setTimerType(Qt::PreciseTimer);
    connect(FTimer, &QTimer::timeout, this, &TfrmPlayer::Tick);

    if (IsLecture()) {
        SeekBar->SetDuration(FLecture->Duration());
        SeekBar->SetMarks(MarkTimes());
        if (FLecture->ContentType() == 2 && FSound->HasVideo()) {
            // A child of the page view, so its position is in the same coordinates as
            // PageView->Target().
            Camera = new TCameraInset(PageView);
            connect(Camera, &TCameraInset::Moved, this, [this] { FCameraMoved = true; });
            PlaceCamera();
            Camera->show();
        }
        ShowTime(0.0);
    } else {
        // A plain project: slides, no clock.
        btnPlay->hide();
        SeekBar->hide();
        cbSpeed->hide();
        // Index 3 follows the three playback buttons: the stretch takes the hidden seek bar's room
        // and keeps the label and the full screen button at the right.
        row->insertStretch(3, 1);
        ShowNote(1);
    }

    // A first size that shows the page whole on the screen the window opens on.
    QSize view = FLecture->ViewSize();
    if (view.isEmpty()) view = QSize(1024, 768);
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        // Room for the controls and the window manager's frame below the page.
        const QSize room = screen->availableSize() * 0.9 - QSize(0, Controls->sizeHint().height() + 40);
        // A page that fits keeps its size, unless it is smaller than 320x240. With room for
        // 1728x900, a 1600x1200 page is first bounded to 1600x900 and then scaled to 1200x900.
        view.scale(room.boundedTo(view).expandedTo(QSize(320, 240)), Qt::KeepAspectRatio);
    }
    resize(view.width(), view.height() + Controls->sizeHint().height());
}

TfrmPlayer::~TfrmPlayer() {
    // Tick uses FSound without a test, so the timer must stop before the sound is released.
    FTimer->stop();
    // The sound stops before the window's parts go.
    FSound.reset();
}

bool TfrmPlayer::IsLecture() const { return FLecture->IsLecture(); }

bool TfrmPlayer::Playing() const { return FSound && FSound->Playing(); }

int TfrmPlayer::CurrentNote() const { return IsLecture() ? FReplay->CurrentNote() : FNote; }

QList<double> TfrmPlayer::MarkTimes() const {
    QList<double> times;
    for (const TLecture::TNoteMark& m : FLecture->NoteTurns()) times << m.Time;
    return times;
}

// The last mark not later than `t`, with 1 ms of tolerance so that a seek to a mark counts as
// being on it. With marks 0, 12.5 and 40, both 12.4995 and 39 give 1. Before the first mark the
// result is 0, without marks -1.
int TfrmPlayer::MarkIndexAt(double t) const {
    const QList<double> marks = MarkTimes();
    int index = marks.isEmpty() ? -1 : 0;
    for (int i = 0; i < marks.size(); ++i)
        if (marks[i] <= t + 1e-3) index = i;
    return index;
}

void TfrmPlayer::Play() {
    if (!FSound || FSound->Playing()) return;
    // At the end, Play starts the lecture again, as a viewer expects.
    if (FShown >= FLecture->Duration() - 0.05) SeekTo(0.0);
    // The rewind above comes first: started at the end, the first Tick would pause again at once.
    FSound->Play();
    FTimer->start();
    btnPlay->setIcon(style()->standardIcon(QStyle::SP_MediaPause));
    btnPlay->setText(QStringLiteral("Pause"));
    btnPlay->setToolTip(btnPlay->text());
}

void TfrmPlayer::Pause() {
    if (!FSound) return;
    FSound->Pause();
    FTimer->stop();
    // The sound may have moved on since the last Tick, so the page is brought to where it stopped.
    ShowTime(FSound->Position());
    btnPlay->setIcon(style()->standardIcon(QStyle::SP_MediaPlay));
    btnPlay->setText(QStringLiteral("Play"));
    btnPlay->setToolTip(btnPlay->text());
}

void TfrmPlayer::TogglePlay() {
    if (Playing())
        Pause();
    else
        Play();
}

void TfrmPlayer::SeekTo(double seconds) {
    if (!FSound) return;
    // Callers may pass times outside the lecture: Left at 3 s asks for -2 and gets 0.
    seconds = std::clamp(seconds, 0.0, FLecture->Duration());
    FSound->Seek(seconds);
    ShowTime(seconds);
    // Paused, the camera's picture of the new moment is read a moment later: fetch it then.
    if (Camera && !Playing())
        QTimer::singleShot(150, this, [this] {
            // Playing may have started during the wait, and then Tick does this work. FShown is
            // used instead of `seconds` because another seek may have followed.
            if (!Playing()) ShowTime(FShown);
        });
}

void TfrmPlayer::NextNote() {
    if (!IsLecture()) {
        ShowNote(std::min(FLecture->NoteCount(), FNote + 1));
        return;
    }
    const QList<double> marks = MarkTimes();
    const int i = MarkIndexAt(FShown);
    // On the last note nothing happens.
    if (i + 1 < marks.size()) SeekTo(marks[i + 1]);
}

void TfrmPlayer::PreviousNote() {
    if (!IsLecture()) {
        ShowNote(std::max(1, FNote - 1));
        return;
    }
    // The note before the one on screen, from its beginning.
    const QList<double> marks = MarkTimes();
    const int i = MarkIndexAt(FShown);
    // With marks 0, 12.5 and 40, a viewer at 20 s is at index 1 and goes to 0, not to 12.5. On the
    // first note, it starts again.
    if (i >= 0) SeekTo(marks[std::max(0, i - 1)]);
}

void TfrmPlayer::SetSpeed(double speed) {
    if (FSound) FSound->SetSpeed(speed);
    const int i = cbSpeed->findData(speed);
    // Changing the index calls SetSpeed again through the signal; the second call finds the index
    // already set and ends there. A speed missing from the list reaches the sound but leaves the
    // box as it was.
    if (i >= 0 && i != cbSpeed->currentIndex()) cbSpeed->setCurrentIndex(i);
}

void TfrmPlayer::ToggleFullScreen() {
    if (isFullScreen()) {
        showNormal();
        btnFullScreen->setIcon(style()->standardIcon(QStyle::SP_TitleBarMaxButton));
    } else {
        showFullScreen();
        btnFullScreen->setIcon(style()->standardIcon(QStyle::SP_TitleBarNormalButton));
    }
    setFocus();
}

// Runs only from FTimer, which Play starts after checking that there is a sound.
void TfrmPlayer::Tick() {
    double t = FSound->Position();
    const double end = FLecture->Duration();
    ShowTime(t);
    if (t >= end - 1e-6) Pause(); // the lecture ends on its last frame
}

void TfrmPlayer::ShowTime(double t) {
    t = std::clamp(t, 0.0, FLecture->Duration());
    // Must stay a reference: PageView keeps this address to paint from later, and a local copy
    // would be gone by then.
    const QImage& frame = FReplay->Frame(t);
    PageView->SetFrame(&frame, FReplay->ChangedRect());
    FShown = t;
    SeekBar->SetPosition(t);
    if (Camera) {
        const QImage picture = FSound->PictureAt(t);
        // Without a picture for this moment the inset keeps the last one.
        if (!picture.isNull()) {
            const bool newShape = picture.size() != Camera->Picture().size();
            Camera->SetPicture(picture);
            // Follows SetPicture, because PlaceCamera takes the proportions from the stored
            // picture. The first picture always counts as a new shape.
            if (newShape) PlaceCamera();
        }
    }
    UpdateLabels();
}

void TfrmPlayer::ShowNote(int n) {
    // The inner max keeps the range valid for a project without notes, where `n` becomes 1.
    n = std::clamp(n, 1, std::max(1, FLecture->NoteCount()));
    const QImage& frame = FReplay->NoteFrame(n);
    // Giving the whole rectangle as changed repaints the page even if the replay reuses one image
    // for all notes.
    PageView->SetFrame(&frame, frame.rect());
    PageView->update();
    FNote = n;
    UpdateLabels();
}

void TfrmPlayer::UpdateLabels() {
    QString text;
    if (IsLecture()) {
        text = ClockText(FShown) + QStringLiteral(" / ") + ClockText(FLecture->Duration());
        const QList<double> marks = MarkTimes();
        const int i = MarkIndexAt(FShown);
        // At index 0 the button is off, but Page Up still returns to the first mark.
        btnPrev->setEnabled(i > 0);
        btnNext->setEnabled(i + 1 < marks.size());
    } else {
        text = QStringLiteral("%1 / %2").arg(FNote).arg(FLecture->NoteCount());
        btnPrev->setEnabled(FNote > 1);
        btnNext->setEnabled(FNote < FLecture->NoteCount());
    }
    // This runs for each frame while the text changes about once a second, so an equal text is not
    // set again.
    if (lblTime->text() != text) lblTime->setText(text);
}

void TfrmPlayer::PlaceCamera() {
    if (!Camera) return;
    // A quarter of the page's width, in the picture's own proportions, over the page itself
    // rather than the surround.
    QSize size(4, 3);
    if (!Camera->Picture().isNull()) size = Camera->Picture().size();
    const QRect page = PageView->Target();
    const int w = std::max(120, page.width() / 4);
    // The width decides, as the height limit is four times as large: on a page 1200 wide, a
    // 640x480 picture becomes 300x225.
    size.scale(w, w * 4, Qt::KeepAspectRatio);
    Camera->resize(size);
    if (!FCameraMoved) {
        // The top right corner until the viewer moves it: the teacher writes from the top left.
        Camera->move(page.right() + 1 - size.width() - 12, page.top() + 12);
    }
    // The limit is the whole view, not the page, so an inset dragged onto the surround may stay
    // there.
    const QRect room = PageView->rect();
    Camera->move(std::clamp(Camera->x(), 0, std::max(0, room.width() - Camera->width())),
                 std::clamp(Camera->y(), 0, std::max(0, room.height() - Camera->height())));
}

void TfrmPlayer::keyPressEvent(QKeyEvent* e) {
    // Returns for every Ctrl combination, so Ctrl+Space or Ctrl+Right does not act as the plain
    // key.
    if (e->modifiers() & Qt::ControlModifier) {
        if (e->key() == Qt::Key_Q || e->key() == Qt::Key_W) close();
        else QWidget::keyPressEvent(e);
        return;
    }
    switch (e->key()) {
    case Qt::Key_Space:
        if (IsLecture())
            TogglePlay();
        else
            NextNote();
        break;
    case Qt::Key_F11:
        ToggleFullScreen();
        break;
    case Qt::Key_Escape:
        if (isFullScreen()) ToggleFullScreen();
        break;
    case Qt::Key_PageDown:
        NextNote();
        break;
    case Qt::Key_PageUp:
        PreviousNote();
        break;
    case Qt::Key_Right:
        if (IsLecture())
            SeekTo(FShown + 5.0);
        else
            NextNote();
        break;
    case Qt::Key_Left:
        if (IsLecture())
            SeekTo(FShown - 5.0);
        else
            PreviousNote();
        break;
    case Qt::Key_Home:
        if (IsLecture())
            SeekTo(0.0);
        else
            ShowNote(1);
        break;
    case Qt::Key_End:
        if (IsLecture())
            SeekTo(FLecture->Duration());
        else
            ShowNote(FLecture->NoteCount());
        break;
    default:
        QWidget::keyPressEvent(e);
    }
}

void TfrmPlayer::closeEvent(QCloseEvent* e) {
    // Not the window's own Pause(), which would also draw another frame and change the button.
    if (FSound) FSound->Pause();
    FTimer->stop();
    e->accept();
}

void TfrmPlayer::resizeEvent(QResizeEvent* e) {
    QWidget::resizeEvent(e);
    if (Camera) {
        // Keep the inset's size in step with the page, and inside it.
        QTimer::singleShot(0, this, [this] { PlaceCamera(); });
    }
}

int RunPlayer(const QString& path) {
    int code = 0;
    // The window lives inside this block, so it is destroyed and its sound released before the
    // waiting program is called back below.
    try {
        TfrmPlayer window(path);
        window.show();
        window.activateWindow();
        window.setFocus();
        // Opened to be watched (the teacher's "play" after a lecture, a double click on the
        // file): a lecture starts playing at once; Space pauses it.
        if (window.IsLecture()) window.Play();
        code = QApplication::exec() == 0 ? 0 : 1;
    } catch (const std::exception& e) {
        QMessageBox box(QMessageBox::Critical, QStringLiteral("Chalkon Player"),
                        QStringLiteral("\"%1\" cannot be played.").arg(QFileInfo(path).fileName()),
                        QMessageBox::Ok);
        box.setInformativeText(QString::fromUtf8(e.what()));
        box.exec();
        code = 1;
    }
    // A Chalkon that handed this lecture over waits out of sight: bring it back. Nobody
    // listening is fine.
    SendCopyData(kCanvasClassName, COPYDATA_CANVAS_RESTORE, std::string(), 5000);
    return code;
}
