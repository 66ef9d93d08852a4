/*
 * Runs lecture and screen recordings from the choice of kind to the saved file. A lecture prepares
 * the presentation, captures sound or video into the work folder and, when stopped, writes a
 * contents file with a header; a screen recording is written by the framecast library straight to
 * the chosen file. The recording state lives in the presentation and is changed through
 * SetRecordingState, which also updates the tools and file commands. A timer drives the time
 * label. One capture object serves successive lectures, so each start sets it up again.
 */
#include "record/RecordingControl.h"

#include "base/Lang.h"
#include "base/Profiles.h"
#include "base/Settings.h"
#include "base/SysUtils.h"
#include "base/WorkArea.h"
#include "draw/Page.h"
#include "host/CanvasHost.h"
#include "layout/RecordLayout.h"
#include "notes/Presentation.h"
#include "notes/ProjectHeader.h"
#include "platform/Framecast.h"
#include "record/PreviewVideo.h"
#include "platform/Log.h"
#include "record/SelRecType.h"
#include "record/VideoCap.h"
#include "toolbars/DockedToolbar.h"
#include "toolbars/FloatMain.h"
#include "toolbars/ToolState.h"
#include "widgets/Application.h"
#include "widgets/LangFont.h"
#include "widgets/MsgBox.h"

#include <QAction>
#include <QDesktopServices>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QLabel>
#include <QMenu>
#include <QProcess>
#include <QScreen>
#include <QScrollArea>
#include <QStandardPaths>
#include <QTimer>
#include <QUrl>

#include <stdexcept>

namespace {

// Keeps the floating ring out of the top-most band while a dialog is open, also on errors.
struct TRingAside {
    // The destructor brings the ring back on each way out of the scope, so a dialog needs no
    // clean-up of its own.
    TRingAside() { FloatToolbarNormal(); }
    ~TRingAside() { FloatToolbarTopmost(); }
    TRingAside(const TRingAside&) = delete;
    TRingAside& operator=(const TRingAside&) = delete;
};

int Message(int key, TMsgDlgType kind, TMsgButtons buttons) {
    return ShowMsg(LangText(u"Messages", key), kind, buttons);
}

// Any result other than Yes counts as a refusal, including a box that was simply closed.
bool Confirmed(int key) { return Message(key, TMsgDlgType::Confirmation, TMsgButtons::YesNo) == mrYes; }

// A recording that failed: the message as the language table has it, with the reason on a
// line of its own below, and the reason in the log.
void Failure(int key, const char* what, const QString& reason) {
    // The log line is written before the message box opens, so the reason is recorded even while
    // the box waits for an answer.
    qCWarning(lcRecord).noquote() << what << (reason.isEmpty() ? QStringLiteral("(no reason given)") : reason);
    QString text = LangText(u"Messages", key);
    if (!reason.isEmpty()) text += QLatin1Char('\n') + reason;
    ShowMsg(text, TMsgDlgType::Information, TMsgButtons::Ok);
}

} // namespace

TRecordingControl::TRecordingControl(TCanvasHost& host) : FHost(host) {
    FClock = new QTimer(this);
    FClock->setObjectName(QStringLiteral("tmrRecClock"));
    // During a screen recording the shown time is counted from ticks, so a coarse timer's drift
    // would show up as a wrong time.
    FClock->setTimerType(Qt::PreciseTimer);
    connect(FClock, &QTimer::timeout, this, &TRecordingControl::ClockTick);
}

TRecordingControl::~TRecordingControl() {
    FClock->stop();
    // The preview is a top-level window without a parent, so nothing else would delete it along
    // with this object.
    delete frmPreviewVideo.data();
}

// The presentation holds the one copy of the state, so this class and the presentation cannot
// disagree about it.
TRecordingState TRecordingControl::State() const { return FHost.HostPresentation().RecordingState; }

// ---------------------------------------------------------------------------------------------
// Commands

void TRecordingControl::Record() {
    // The record buttons are grey while something records; a click on one does nothing.
    if (State() == TRecordingState::Lecture || State() == TRecordingState::Screen) return;
    // The stored setting goes straight to a kind: 0 video, 1 audio, 2 screen. Any other value asks
    // the user, and the dialog's tags are numbered differently: 1 audio, 2 video, 3 screen.
    switch (Settings.Record.ContentsType) {
    case 0:
        StartVideoLecture();
        return;
    case 1:
        StartAudioLecture();
        return;
    case 2:
        StartScreenLecture();
        return;
    default:
        break;
    }
    // Tag 0 stands for a cancelled dialog and starts nothing. The inner scope ends before the
    // start methods run, so the ring is back in its band by then.
    int tag = 0;
    {
        TRingAside aside;
        TfrmSelRecType dialog(!FHost.AudioCaptureDevices().isEmpty(), !FHost.VideoCaptureDevices().isEmpty(), FHost.HostWindow());
        if (dialog.exec() == QDialog::Accepted) tag = dialog.CheckedTag();
    }
    switch (tag) {
    case 1:
        StartAudioLecture();
        break;
    case 2:
        StartVideoLecture();
        break;
    case 3:
        StartScreenLecture();
        break;
    default:
        break;
    }
}

void TRecordingControl::Stop() {
    if (FHost.HostFloating()) FHost.HostFloating()->frmFloatRec->hide();
    if (State() == TRecordingState::Lecture)
        StopLecture();
    else if (State() == TRecordingState::Screen)
        StopScreenLecture();
}

void TRecordingControl::ToggleVideoPreview() {
    // Outside a video lecture there is no preview, and the command does nothing.
    if (frmPreviewVideo) frmPreviewVideo->setVisible(!frmPreviewVideo->isVisible());
}

void TRecordingControl::StopForClose() {
    if (State() == TRecordingState::Lecture) {
        // Unlike StopLecture, this writes no contents file and asks nothing, since the window is
        // closing.
        EndLectureCapture();
        SetRecordingState(TRecordingState::Stopped);
        // The lecture's notes and media are still in the work area: the close asks whether
        // to save them instead of dropping them unasked.
        FHost.HostPresentation().ProjectModified = true;
        // SetRecordingState has already restored Save from the state before the lecture, so it
        // must be switched on explicitly now that there is something to save.
        if (FHost.HostPresentation().Hooks.SetSaveEnabled) FHost.HostPresentation().Hooks.SetSaveEnabled(true);
    } else if (State() == TRecordingState::Screen) {
        // The screen recording is a file of its own: finish it so that it stays playable.
        if (FHost.Framecast().EndEnc) FHost.Framecast().EndEnc();
        StopClock();
        SetRecordingState(TRecordingState::Stopped);
    }
}

// ---------------------------------------------------------------------------------------------
// Starting

TVideoCap& TRecordingControl::Capture() {
    // Created at first use and then kept, so settings of an earlier lecture stay in it until a
    // start method overwrites them.
    if (!VideoCap) VideoCap = std::make_unique<TVideoCap>();
    return *VideoCap;
}

namespace {

// The stored device, or the first one when the stored one is gone (unplugged since).
void SelectAudio(TVideoCap& cap) {
    if (!cap.SelectAudioDevice(Settings.Record.AudioDevice)) cap.SelectAudioDevice(0);
}

void SelectVideo(TVideoCap& cap) {
    if (!cap.SelectVideoDevice(Settings.Record.VideoDevice)) cap.SelectVideoDevice(0);
}

} // namespace

void TRecordingControl::StartAudioLecture() {
    if (FHost.AudioCaptureDevices().isEmpty()) {
        Message(141, TMsgDlgType::Information, TMsgButtons::YesNo);
        return;
    }
    // The confirmation is asked only when the option is on, and before a file is chosen, so a
    // refusal leaves the notes and the header untouched.
    if (Settings.Option.Record && !Confirmed(138)) return;
    const QString file = ChooseContentsFile(QStringLiteral("kvt"), QStringLiteral("Chalkon contetns file (*.kvt)"));
    if (file.isEmpty()) return;
    ContentsFileName = file;
    try {
        ContentsHeader.Clear();
        ContentsHeader.ContentType = 1;
        // The starting note and the last object's index are known only now; they go into the
        // header at once and are written to the file when the lecture stops.
        const TPresentation::TLectureStart start = FHost.HostPresentation().PrepareLecture(FHost.HostPage());
        ContentsHeader.StartNote = start.Note;
        ContentsHeader.LastObjectIndex = start.LastObjectIndex;
        TVideoCap& cap = Capture();
        SelectAudio(cap);
        cap.ContentType = 1;
        cap.ProfileFile = ProgramFolder() + QStringLiteral("/Audio Profiles/") + Settings.Record.AudioProfile;
        // Drops the frame callback of an earlier video lecture, because the capture object is
        // reused.
        cap.PreviewFrame = {};
        cap.CaptureFailed = [this](const QString& reason) {
            // Queued, so that CaptureFailed runs from the event loop and does not stop the capture
            // from inside the capture's own callback. With this object as the context, a call
            // still waiting is dropped when the object is destroyed.
            QMetaObject::invokeMethod(this, [this, reason] { CaptureFailed(reason); }, Qt::QueuedConnection);
        };
        cap.SetOutputFileName(WorkFolder + QStringLiteral("$Audio.wma"));
        cap.StartCapture();
        FLectureKind = 1;
        StartClock();
        // The state changes only after the capture has started, so a failed start does not grey
        // the file commands.
        SetRecordingState(TRecordingState::Lecture);
    } catch (const std::exception& e) {
        Failure(139, "The audio lecture cannot start:", QString::fromUtf8(e.what()));
        StopClock();
        SetRecordingState(TRecordingState::Stopped);
    }
}

void TRecordingControl::StartVideoLecture() {
    if (FHost.AudioCaptureDevices().isEmpty()) {
        Message(141, TMsgDlgType::Information, TMsgButtons::YesNo);
        return;
    }
    if (FHost.VideoCaptureDevices().isEmpty()) {
        Message(142, TMsgDlgType::Information, TMsgButtons::YesNo);
        return;
    }
    if (Settings.Option.Record && !Confirmed(140)) return;
    const QString file = ChooseContentsFile(QStringLiteral("kvt"), QStringLiteral("Chalkon contetns file (*.kvt)"));
    if (file.isEmpty()) return;
    ContentsFileName = file;
    TVideoCap& cap = Capture();
    try {
        ContentsHeader.Clear();
        ContentsHeader.ContentType = 2;
        const TPresentation::TLectureStart start = FHost.HostPresentation().PrepareLecture(FHost.HostPage());
        ContentsHeader.StartNote = start.Note;
        ContentsHeader.LastObjectIndex = start.LastObjectIndex;
        SelectVideo(cap);
        const QString profile = ProgramFolder() + QStringLiteral("/Video Profiles/") + Settings.Record.VideoProfile;
        int width = 0, height = 0;
        // The frame size sets both the preview window and the header, so an unreadable profile or
        // a zero size goes to the handler below before any capture starts.
        if (!ReadProfileVideoSize(profile, width, height) || width <= 0 || height <= 0)
            throw TCaptureError("The video profile cannot be read.");
        ContentsHeader.VideoWidth = width;
        ContentsHeader.VideoHeight = height;
        cap.ProfileFile = profile;
        // A preview left from an earlier lecture would have the old profile's size, so a new one
        // is made each time.
        delete frmPreviewVideo.data();
        frmPreviewVideo = new TfrmPreviewVideo(QSize(width, height));
        cap.PreviewFrame = [preview = frmPreviewVideo](const QImage& frame) {
            // The preview can be deleted while the capture object lives on, hence the test before
            // each frame is passed on.
            if (preview) preview->ShowFrame(frame);
        };
        cap.KeepAspect = false;
        SelectAudio(cap);
        cap.SetOutputFileName(WorkFolder + QStringLiteral("$Video.wmv"));
        cap.DvResolutionIndex = 0;
        cap.ContentType = 3;
        // The input is routed only on a device that has a crossbar, and before the capture starts.
        if (cap.HasCrossbar()) cap.RouteCrossbarInput(Settings.Record.InputType);
        cap.CaptureFailed = [this](const QString& reason) {
            QMetaObject::invokeMethod(this, [this, reason] { CaptureFailed(reason); }, Qt::QueuedConnection);
        };
        cap.StartCapture();
        FLectureKind = 2;
        StartClock();
        const QWidget* window = FHost.HostWindow();
        const QPoint at = PreviewVideoPos(Settings.Record.VideoPos, FHost.HostTools().ToolbarPosition,
                                          window->size(), frmPreviewVideo->size(), TDockedToolbar::RowHeight,
                                          TDockedToolbar::ColumnWidth);
        // PreviewVideoPos works relative to the host window, while the preview is a window of its
        // own that is moved in screen coordinates. With the host at (100, 50), an offset of (20,
        // 30) puts it at (120, 80).
        frmPreviewVideo->move(window->geometry().topLeft() + at);
        frmPreviewVideo->show();
        frmPreviewVideo->raise();
        FHost.HostTools().SetViewVideoVisible(true);
        SetRecordingState(TRecordingState::Lecture);
    } catch (const std::exception& e) {
        Failure(137, "The video lecture cannot start:", QString::fromUtf8(e.what()));
        // The failure may come after the preview was made or the clock started; both calls also do
        // no harm when neither exists yet.
        ClosePreview();
        StopClock();
        SetRecordingState(TRecordingState::Stopped);
    }
}

void TRecordingControl::StartScreenLecture() {
    if (FHost.AudioCaptureDevices().isEmpty()) {
        Message(141, TMsgDlgType::Information, TMsgButtons::YesNo);
        return;
    }
    // More than one screen rules out a screen lecture; the dual-screen setting only selects which
    // message explains it.
    if (QGuiApplication::screens().size() > 1) {
        Message(Settings.Position.UseDual ? 101 : 133, TMsgDlgType::Information, TMsgButtons::Ok);
        return;
    }
    if (Settings.Option.Record && !Confirmed(120)) return;
    TFramecastLibrary& framecast = FHost.Framecast();
    // The screen recorder here is the library beside the program, and the encoders it writes
    // with must be there.
    if (!framecast.Loaded() || !EncoderKeyExists()) {
        Message(102, TMsgDlgType::Information, TMsgButtons::Ok);
        return;
    }
    if (!framecast.StartEnc) return;
    try {
        const QString file =
            ChooseContentsFile(QStringLiteral("wmv"), QStringLiteral("Microsoft video file (*.wmv)"));
        // An empty name means that the user cancelled, so nothing is reported and the state stays
        // as it was.
        if (file.isEmpty()) return;
        const TFramecastStart start = framecast.Start(file, Settings.Record.ScreenShareToken);
        if (start.Started) {
            // The file name is taken over only when the recorder has started, so a refusal leaves
            // the previous one in place.
            ContentsFileName = file;
            // This has to come before StartClock, which picks its interval by the state: in any
            // other state the clock would tick every 10 ms, and ClockTick would count seconds ten
            // times too fast.
            SetRecordingState(TRecordingState::Screen);
            StartClock();
        } else {
            // A Wayland desktop that cannot or may not share its screen is named as such: the
            // teacher can do something about either.
            Failure(start.Failure == TFramecastFailure::NoScreenSharing ? 160
                    : start.Failure == TFramecastFailure::Refused       ? 161
                                                                        : 100,
                    "The screen lecture cannot start:", start.Reason);
        }
    } catch (const std::exception& e) {
        // Catches both a recording folder that cannot be created and an exception from the
        // recorder. A start that is merely refused comes back in the result above.
        Failure(100, "The screen lecture cannot start:", QString::fromUtf8(e.what()));
        StopClock();
        SetRecordingState(TRecordingState::Stopped);
    }
}

QString TRecordingControl::ChooseContentsFile(const QString& extension, const QString& filter) {
    QString folder = Settings.Record.Folder;
    if (folder.isEmpty()) folder = DocumentsFolder();
    // This throws instead of returning an empty name, because the callers take an empty name as a
    // cancelled dialog and say nothing.
    if (!QDir().mkpath(folder))
        throw std::runtime_error(QStringLiteral("Cannot create the recording folder \"%1\".")
                                     .arg(QDir::toNativeSeparators(folder))
                                     .toStdString());
    folder = QDir(folder).absolutePath();
    // With naming switched off, the time stamp becomes the file name, and neither the dialog nor
    // the overwrite question appears.
    if (!Settings.Record.Nameing) return folder + QLatin1Char('/') + TimeStampName() + QLatin1Char('.') + extension;
    QString file;
    {
        TRingAside aside;
        QFileDialog dialog(FHost.HostWindow(), QString(), folder, filter);
        dialog.setObjectName(QStringLiteral("dlgSave"));
        ApplyLanguageFont(&dialog);
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        dialog.setDefaultSuffix(extension);
        dialog.setOption(QFileDialog::DontConfirmOverwrite); // the program asks its own question
        if (dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty())
            file = dialog.selectedFiles().first();
    }
    if (file.isEmpty()) return {};
    // "lesson" becomes "lesson.kvt", but "lesson.v2" already has a suffix and is kept. This comes
    // before the existence test, so that the question is about the file that will really be
    // written.
    if (QFileInfo(file).suffix().isEmpty()) file += QLatin1Char('.') + extension;
    if (QFileInfo::exists(file) && !Confirmed(105)) return {};
    return file;
}

// ---------------------------------------------------------------------------------------------
// Stopping

void TRecordingControl::EndLectureCapture() {
    // The clock stops first, since its ticks read the position of the capture that is about to
    // end.
    StopClock();
    try {
        Capture().StopCapture();
    } catch (const std::exception& e) {
        // What was written up to here stays in the file; the notes are saved all the same.
        qCWarning(lcRecord).noquote() << "The lecture's recording did not stop cleanly:" << e.what();
    }
    ClosePreview();
}

void TRecordingControl::ClosePreview() {
    // The callback is detached before its window is deleted. VideoCap is tested directly because
    // Capture() would create an object just to clear it.
    if (VideoCap) VideoCap->PreviewFrame = {};
    delete frmPreviewVideo.data();
    FHost.HostTools().SetViewVideoVisible(false);
}

void TRecordingControl::StopLecture() {
    // The capture must end before FillContentsHeader runs, because the header's duration is that
    // of the recorded media.
    EndLectureCapture();
    if (FHost.HostPresentation().Hooks.ResetZoom) FHost.HostPresentation().Hooks.ResetZoom();
    SetRecordingState(TRecordingState::Stopped);
    FillContentsHeader();
    // After a failed save there is no finished file to play. SaveContentsFile has already told the
    // user and left the project marked as modified.
    if (!SaveContentsFile()) return;
    OfferPlayback();
}

void TRecordingControl::CaptureFailed(const QString& reason) {
    // The report arrives through the event queue, so the user may have stopped the lecture in the
    // meantime; a late or second report must not save again.
    if (State() != TRecordingState::Lecture) return;
    const int kind = FLectureKind;
    EndLectureCapture();
    if (FHost.HostPresentation().Hooks.ResetZoom) FHost.HostPresentation().Hooks.ResetZoom();
    SetRecordingState(TRecordingState::Stopped);
    // Everything recorded up to the failure is kept: the notes and the media written so far.
    FillContentsHeader();
    SaveContentsFile();
    // Kind 2 is a video lecture and takes message 137, an audio lecture takes 139, as when a start
    // fails. The box comes after the save, so nothing waits on the user's answer, and no playback
    // is offered.
    Failure(kind == 2 ? 137 : 139, "The lecture's recording stopped by itself:", reason);
}

void TRecordingControl::FillContentsHeader() {
    // Fills in what is settled at the end of a lecture. The content type, the starting note and
    // the video size were put in by the start method and must not be cleared here.
    TContentsHeader& h = ContentsHeader;
    h.SaveTime = DateTimeToDays(QDateTime::currentDateTime());
    // The content type from the start selects which recording is measured.
    h.Duration = double(GetRecordedDuration(h.ContentType));
    h.Version = GetFileVersionText(ProgramFilePath());
    h.WindowWidth = FHost.HostWindow()->width();
    h.WindowHeight = FHost.HostWindow()->height();
    h.NoteColor = Settings.Note.Color;
    // Only the file name is stored, so the header holds no folder of this computer.
    h.LogoFile = QFileInfo(Settings.Note.LogoFile).fileName();
    h.LogoTrans = Settings.Note.LogoTrans;
    h.LogoPos = Settings.Note.LogoPos;
}

bool TRecordingControl::SaveContentsFile() {
    const QByteArray header = ContentsHeader.ToBytes();
    try {
        FHost.SaveProjectWithProgress(ContentsFileName, &header);
        return true;
    } catch (const std::exception& e) {
        TPresentation& pres = FHost.HostPresentation();
        // The recorded notes exist only in the work area now, so the project is marked as modified
        // and Save enabled for another try.
        pres.ProjectModified = true;
        if (pres.Hooks.SetSaveEnabled) pres.Hooks.SetSaveEnabled(true);
        TChalkonApp::ShowErrorBox(QString::fromUtf8(e.what()));
        return false;
    }
}

void TRecordingControl::OfferPlayback() {
    if (!PlayerKeyExists()) return;
    if (!Confirmed(104)) return;
    const QString player = PlayerProgramPath();
    if (player.isEmpty()) return;
    // The window is parked before the player starts, so it is out of the way when the player
    // appears.
    ParkForPlayer();
    // The player sends the restore message when it ends; should it end without one (or not
    // start at all), the window comes back by itself rather than stay out of sight.
    auto* process = new QProcess(this);
    FPlayer = process;
    process->setProgram(player);
    process->setArguments({ContentsFileName});
    process->setWorkingDirectory(QFileInfo(ContentsFileName).absolutePath());
    auto back = [this, process] {
        // The player's own message may have restored the window already, so it is restored here
        // only if it is still parked.
        if (FHost.ParkedForPlayerNow()) FHost.CanvasRestore();
        process->deleteLater();
    };
    connect(process, &QProcess::finished, this, back);
    connect(process, &QProcess::errorOccurred, this, [back](QProcess::ProcessError error) {
        // A player that could not start sends no finished signal, so this is its only way back. A
        // crash is followed by finished, and handling it here as well would run the clean-up
        // twice.
        if (error == QProcess::FailedToStart) back();
    });
    process->start();
}

void TRecordingControl::ParkForPlayer() {
    if (FHost.HostTools().ToolbarPosition == 5 && FHost.HostFloating()) {
        TfrmFloatMain* ring = FHost.HostFloating()->frmFloatMain;
        ring->ClosePalettes();
        // The position is noted before the ring is moved out of sight, as RestoreRingFromPark
        // needs it. Only x changes, so y needs no saving.
        ParkedRingLeft = ring->x();
        ring->hide();
        ring->move(TCanvasHost::ParkedForPlayer, ring->y());
    }
    FHost.ParkForPlayer();
}

void TRecordingControl::RestoreRingFromPark() {
    if (!FHost.HostFloating()) return;
    TfrmFloatMain* ring = FHost.HostFloating()->frmFloatMain;
    // Relies on ParkForPlayer having stored the left edge; the ring is moved while still hidden,
    // so it does not flash up at the parked place.
    ring->move(ParkedRingLeft, ring->y());
    ring->show();
    FloatToolbarTopmost();
}

void TRecordingControl::StopScreenLecture() {
    try {
        if (FHost.Framecast().EndEnc) FHost.Framecast().EndEnc();
        StopClock();
        // The state is set in the handler below too, so a recorder that fails to finish does not
        // leave the record buttons blocked.
        SetRecordingState(TRecordingState::Stopped);
    } catch (const std::exception& e) {
        SetRecordingState(TRecordingState::Stopped);
        StopClock();
        Failure(100, "The screen lecture cannot be finished:", QString::fromUtf8(e.what()));
        return;
    }
    if (Message(104, TMsgDlgType::Information, TMsgButtons::YesNo) != mrYes) return;
    const QFileInfo file(ContentsFileName);
    // The file is opened detached, so the player outlives this program. Qt's own way of opening it
    // is tried only when xdg-open cannot be launched.
    if (!QProcess::startDetached(QStringLiteral("xdg-open"), {file.absoluteFilePath()}, file.absolutePath()))
        QDesktopServices::openUrl(QUrl::fromLocalFile(file.absoluteFilePath()));
}

// ---------------------------------------------------------------------------------------------
// State

void TRecordingControl::SetRecordingState(TRecordingState state) {
    TPresentation& pres = FHost.HostPresentation();
    // Repeating a state does nothing. Without this, a second Lecture would store the already
    // disabled Save as the state to go back to.
    if (pres.RecordingState == state) return;
    const TRecordingState before = pres.RecordingState;
    pres.RecordingState = state;
    TToolState& tools = FHost.HostTools();
    switch (state) {
    case TRecordingState::Lecture:
        tools.SetRecording(true, false);
        // Read before the file commands are disabled, so that the value is the one from before the
        // lecture.
        FSaveWasEnabled = FHost.SaveCommandEnabled();
        FHost.SetFileCommandsEnabled(false);
        break;
    case TRecordingState::Screen:
        tools.SetRecording(true, true);
        break;
    case TRecordingState::Stopped:
        tools.SetRecording(false, false);
        // Only a lecture disables the file commands, so the end of a screen recording or a failed
        // start leaves them alone. They are enabled as a group first, and Save is then corrected.
        if (before == TRecordingState::Lecture) {
            FHost.SetFileCommandsEnabled(true);
            // Save stays as the presentation had it (nothing to save after an untouched open).
            FHost.SetSaveCommandEnabled(FSaveWasEnabled || pres.ProjectModified);
        }
        break;
    case TRecordingState::None:
        break;
    }
}

// ---------------------------------------------------------------------------------------------
// Clock

void TRecordingControl::StartClock() {
    // A lecture's time is read from the capture and may be polled often; for a screen recording
    // the ticks themselves are counted, ten to the second.
    FClock->setInterval(State() == TRecordingState::Screen ? 100 : 10);
    // ClockTick increments before it looks, so the first tick is number 0.
    Ticks = -1;
    FLabelPlaced = false;
    FClock->start();
}

void TRecordingControl::StopClock() {
    FClock->stop();
    FHost.RecTimeLabel()->hide();
    FLabelPlaced = false;
}

bool TRecordingControl::ClockRunning() const { return FClock->isActive(); }

void TRecordingControl::ClockTick() {
    ++Ticks;
    TPresentation& pres = FHost.HostPresentation();
    auto show = [this](double seconds) {
        const QString text = FormatRecTime(seconds);
        // Lecture ticks come every 10 ms while the text changes far less often, so the label is
        // touched only when it differs.
        if (FHost.RecTimeLabel()->text() != text) FHost.RecTimeLabel()->setText(text);
        if (!FLabelPlaced) PlaceRecTimeLabel();
    };
    switch (State()) {
    case TRecordingState::None:
        // The clock is reset only while nothing has been recorded; after a stop it keeps the last
        // position.
        pres.RecordingClock = 0.0;
        break;
    case TRecordingState::Lecture:
        // The capture counts in units of 100 ns, so a position of 25,000,000 gives 2.5 seconds.
        pres.RecordingClock = double(Capture().CurrentPosition()) * 0.0000001;
        show(pres.RecordingClock);
        break;
    case TRecordingState::Screen:
        // Every tenth tick is a whole second: tick 30 shows 3. Tick 0 is left out, so the label
        // first appears at one second.
        if (Ticks != 0 && Ticks % 10 == 0) show(Ticks / 10);
        break;
    default:
        break;
    }
}

void TRecordingControl::PlaceRecTimeLabel() {
    QLabel* label = FHost.RecTimeLabel();
    // Wide enough for ten hours and more, the time kept against the right edge.
    const QFontMetrics metrics(label->font());
    label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    // The width comes from a fixed sample and not from the current text, so the label does not
    // change size as the digits change.
    label->resize(metrics.horizontalAdvance(QStringLiteral("00:00:00")) + 4, metrics.height() + 2);
    const QPoint onPage = RecTimeLabelPos(FHost.HostPage().PageBitmap.width(), label->width(),
                                          FHost.HostTools().ToolbarPosition, TDockedToolbar::RowHeight,
                                          TDockedToolbar::ColumnWidth);
    const QWidget* view = label->parentWidget();
    // The position is worked out on the page and then converted to the view. In a view 1920 wide
    // with a label 64 wide, an x of 2500 is pulled back to 1856 and one of -20 to 0; a view
    // narrower than the label gives 0.
    QPoint at = FHost.PageToViewport(onPage);
    // A page wider than the screen still shows the time on the screen.
    at.setX(std::clamp(at.x(), 0, std::max(0, view->width() - label->width())));
    label->move(at);
    label->show();
    label->raise();
    // Later ticks change only the text, until StartClock or StopClock clears the flag.
    FLabelPlaced = true;
}
