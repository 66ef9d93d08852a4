#include "record/RecordingControl.h"

#include "base/Lang.h"
#include "base/Profiles.h"
#include "base/Settings.h"
#include "base/SysUtils.h"
#include "base/WorkArea.h"
#include "notes/ProjectHeader.h"
#include "notes/ui/NoteCommands.h"
#include "record/PreviewVideo.h"
#include "record/RecordLog.h"
#include "record/RecordLayout.h"
#include "record/SelRecType.h"
#include "record/VideoCap.h"
#include "shell/Application.h"
#include "shell/Canvas.h"
#include "shell/LangFont.h"
#include "shell/MsgBox.h"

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
    TRingAside() { FloatToolbarNormal(); }
    ~TRingAside() { FloatToolbarTopmost(); }
    TRingAside(const TRingAside&) = delete;
    TRingAside& operator=(const TRingAside&) = delete;
};

int Message(int key, TMsgDlgType kind, TMsgButtons buttons) {
    return ShowMsg(LangText(u"Messages", key), kind, buttons);
}

bool Confirmed(int key) { return Message(key, TMsgDlgType::Confirmation, TMsgButtons::YesNo) == mrYes; }

// A recording that failed: the message as the language table has it, with the reason on a
// line of its own below, and the reason in the log.
void Failure(int key, const char* what, const QString& reason) {
    qCWarning(lcRecord).noquote() << what << (reason.isEmpty() ? QStringLiteral("(no reason given)") : reason);
    QString text = LangText(u"Messages", key);
    if (!reason.isEmpty()) text += QLatin1Char('\n') + reason;
    ShowMsg(text, TMsgDlgType::Information, TMsgButtons::Ok);
}

} // namespace

TRecordingControl::TRecordingControl(TfrmCanvas& canvas) : FCanvas(canvas) {
    FClock = new QTimer(this);
    FClock->setObjectName(QStringLiteral("tmrRecClock"));
    FClock->setTimerType(Qt::PreciseTimer);
    connect(FClock, &QTimer::timeout, this, &TRecordingControl::ClockTick);
}

TRecordingControl::~TRecordingControl() {
    FClock->stop();
    delete frmPreviewVideo.data();
}

int TRecordingControl::State() const { return FCanvas.Presentation.RecordingState; }

// ---------------------------------------------------------------------------------------------
// Commands

void TRecordingControl::Record() {
    // The record buttons are grey while something records; a click on one does nothing.
    if (State() == StateLecture || State() == StateScreen) return;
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
    int tag = 0;
    {
        TRingAside aside;
        TfrmSelRecType dialog(!FCanvas.AudioDevices.isEmpty(), !FCanvas.VideoDevices.isEmpty(), &FCanvas);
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
    if (FCanvas.Floating) FCanvas.Floating->frmFloatRec->hide();
    if (State() == StateLecture)
        StopLecture();
    else if (State() == StateScreen)
        StopScreenLecture();
}

void TRecordingControl::ToggleVideoPreview() {
    if (frmPreviewVideo) frmPreviewVideo->setVisible(!frmPreviewVideo->isVisible());
}

void TRecordingControl::StopForClose() {
    if (State() == StateLecture) {
        EndLectureCapture();
        SetRecordingState(StateStopped);
        // The lecture's notes and media are still in the work area: the close asks whether
        // to save them instead of dropping them unasked.
        FCanvas.Presentation.ProjectModified = true;
        if (FCanvas.Presentation.Hooks.SetSaveEnabled) FCanvas.Presentation.Hooks.SetSaveEnabled(true);
    } else if (State() == StateScreen) {
        // The screen recording is a file of its own: finish it so that it stays playable.
        if (FCanvas.Framecast().EndEnc) FCanvas.Framecast().EndEnc();
        StopClock();
        SetRecordingState(StateStopped);
    }
}

// ---------------------------------------------------------------------------------------------
// Starting

namespace {

TVideoCap& CaptureOf(TfrmCanvas& canvas) {
    if (!canvas.VideoCap) canvas.VideoCap = std::make_unique<TVideoCap>();
    return *canvas.VideoCap;
}

// The stored device, or the first one when the stored one is gone (unplugged since).
void SelectAudio(TVideoCap& cap) {
    if (!cap.SelectAudioDevice(Settings.Record.AudioDevice)) cap.SelectAudioDevice(0);
}

void SelectVideo(TVideoCap& cap) {
    if (!cap.SelectVideoDevice(Settings.Record.VideoDevice)) cap.SelectVideoDevice(0);
}

} // namespace

void TRecordingControl::StartAudioLecture() {
    if (FCanvas.AudioDevices.isEmpty()) {
        Message(141, TMsgDlgType::Information, TMsgButtons::YesNo);
        return;
    }
    if (Settings.Option.Record && !Confirmed(138)) return;
    const QString file = ChooseContentsFile(QStringLiteral("kvt"), QStringLiteral("Chalkon contetns file (*.kvt)"));
    if (file.isEmpty()) return;
    ContentsFileName = file;
    try {
        ContentsHeader.Clear();
        ContentsHeader.ContentType = 1;
        const TPresentation::TLectureStart start = FCanvas.Presentation.PrepareLecture(FCanvas.Page);
        ContentsHeader.StartNote = start.Note;
        ContentsHeader.LastObjectIndex = start.LastObjectIndex;
        TVideoCap& cap = CaptureOf(FCanvas);
        SelectAudio(cap);
        cap.ContentType = 1;
        cap.ProfileFile = ProgramFolder() + QStringLiteral("/Audio Profiles/") + Settings.Record.AudioProfile;
        cap.PreviewFrame = {};
        cap.CaptureFailed = [this](const QString& reason) {
            QMetaObject::invokeMethod(this, [this, reason] { CaptureFailed(reason); }, Qt::QueuedConnection);
        };
        cap.SetOutputFileName(WorkFolder + QStringLiteral("$Audio.wma"));
        cap.StartCapture();
        FLectureKind = 1;
        StartClock();
        SetRecordingState(StateLecture);
    } catch (const std::exception& e) {
        Failure(139, "The audio lecture cannot start:", QString::fromUtf8(e.what()));
        StopClock();
        SetRecordingState(StateStopped);
    }
}

void TRecordingControl::StartVideoLecture() {
    if (FCanvas.AudioDevices.isEmpty()) {
        Message(141, TMsgDlgType::Information, TMsgButtons::YesNo);
        return;
    }
    if (FCanvas.VideoDevices.isEmpty()) {
        Message(142, TMsgDlgType::Information, TMsgButtons::YesNo);
        return;
    }
    if (Settings.Option.Record && !Confirmed(140)) return;
    const QString file = ChooseContentsFile(QStringLiteral("kvt"), QStringLiteral("Chalkon contetns file (*.kvt)"));
    if (file.isEmpty()) return;
    ContentsFileName = file;
    TVideoCap& cap = CaptureOf(FCanvas);
    try {
        ContentsHeader.Clear();
        ContentsHeader.ContentType = 2;
        const TPresentation::TLectureStart start = FCanvas.Presentation.PrepareLecture(FCanvas.Page);
        ContentsHeader.StartNote = start.Note;
        ContentsHeader.LastObjectIndex = start.LastObjectIndex;
        SelectVideo(cap);
        const QString profile = ProgramFolder() + QStringLiteral("/Video Profiles/") + Settings.Record.VideoProfile;
        int width = 0, height = 0;
        if (!ReadProfileVideoSize(profile, width, height) || width <= 0 || height <= 0)
            throw TCaptureError("The video profile cannot be read.");
        ContentsHeader.VideoWidth = width;
        ContentsHeader.VideoHeight = height;
        cap.ProfileFile = profile;
        delete frmPreviewVideo.data();
        frmPreviewVideo = new TfrmPreviewVideo(QSize(width, height));
        cap.PreviewFrame = [preview = frmPreviewVideo](const QImage& frame) {
            if (preview) preview->ShowFrame(frame);
        };
        cap.KeepAspect = false;
        SelectAudio(cap);
        cap.SetOutputFileName(WorkFolder + QStringLiteral("$Video.wmv"));
        cap.DvResolutionIndex = 0;
        cap.ContentType = 3;
        if (cap.HasCrossbar()) cap.RouteCrossbarInput(Settings.Record.InputType);
        cap.CaptureFailed = [this](const QString& reason) {
            QMetaObject::invokeMethod(this, [this, reason] { CaptureFailed(reason); }, Qt::QueuedConnection);
        };
        cap.StartCapture();
        FLectureKind = 2;
        StartClock();
        const TfrmCanvas& c = FCanvas;
        const QPoint at = PreviewVideoPos(Settings.Record.VideoPos, c.Tools->ToolbarPosition, c.size(),
                                          frmPreviewVideo->size(), TDockedToolbar::RowHeight,
                                          TDockedToolbar::ColumnWidth);
        frmPreviewVideo->move(c.geometry().topLeft() + at);
        frmPreviewVideo->show();
        frmPreviewVideo->raise();
        FCanvas.Tools->SetViewVideoVisible(true);
        SetRecordingState(StateLecture);
    } catch (const std::exception& e) {
        Failure(137, "The video lecture cannot start:", QString::fromUtf8(e.what()));
        ClosePreview();
        StopClock();
        SetRecordingState(StateStopped);
    }
}

void TRecordingControl::StartScreenLecture() {
    if (FCanvas.AudioDevices.isEmpty()) {
        Message(141, TMsgDlgType::Information, TMsgButtons::YesNo);
        return;
    }
    if (QGuiApplication::screens().size() > 1) {
        Message(Settings.Position.UseDual ? 101 : 133, TMsgDlgType::Information, TMsgButtons::Ok);
        return;
    }
    if (Settings.Option.Record && !Confirmed(120)) return;
    TFramecastLibrary& framecast = FCanvas.Framecast();
    // The screen recorder here is the library beside the program.
    if (!framecast.Loaded()) {
        Message(102, TMsgDlgType::Information, TMsgButtons::Ok);
        return;
    }
    if (!framecast.StartEnc) return;
    try {
        const QString file =
            ChooseContentsFile(QStringLiteral("wmv"), QStringLiteral("Microsoft video file (*.wmv)"));
        if (file.isEmpty()) return;
        if (framecast.StartEnc(QFile::encodeName(file).constData(), 0)) {
            ContentsFileName = file;
            SetRecordingState(StateScreen);
            StartClock();
        } else {
            Failure(100, "The screen lecture cannot start:", framecast.LastErrorText());
        }
    } catch (const std::exception& e) {
        Failure(100, "The screen lecture cannot start:", QString::fromUtf8(e.what()));
        StopClock();
        SetRecordingState(StateStopped);
    }
}

QString TRecordingControl::ChooseContentsFile(const QString& extension, const QString& filter) {
    QString folder = Settings.Record.Folder;
    if (folder.isEmpty()) folder = DocumentsFolder();
    if (!QDir().mkpath(folder))
        throw std::runtime_error(QStringLiteral("Cannot create the recording folder \"%1\".")
                                     .arg(QDir::toNativeSeparators(folder))
                                     .toStdString());
    folder = QDir(folder).absolutePath();
    if (!Settings.Record.Nameing) return folder + QLatin1Char('/') + TimeStampName() + QLatin1Char('.') + extension;
    QString file;
    {
        TRingAside aside;
        QFileDialog dialog(&FCanvas, QString(), folder, filter);
        dialog.setObjectName(QStringLiteral("dlgSave"));
        ApplyLanguageFont(&dialog);
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        dialog.setDefaultSuffix(extension);
        dialog.setOption(QFileDialog::DontConfirmOverwrite); // the program asks its own question
        if (dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty())
            file = dialog.selectedFiles().first();
    }
    if (file.isEmpty()) return {};
    if (QFileInfo(file).suffix().isEmpty()) file += QLatin1Char('.') + extension;
    if (QFileInfo::exists(file) && !Confirmed(105)) return {};
    return file;
}

// ---------------------------------------------------------------------------------------------
// Stopping

void TRecordingControl::EndLectureCapture() {
    StopClock();
    try {
        CaptureOf(FCanvas).StopCapture();
    } catch (const std::exception& e) {
        // What was written up to here stays in the file; the notes are saved all the same.
        qCWarning(lcRecord).noquote() << "The lecture's recording did not stop cleanly:" << e.what();
    }
    ClosePreview();
}

void TRecordingControl::ClosePreview() {
    if (FCanvas.VideoCap) FCanvas.VideoCap->PreviewFrame = {};
    delete frmPreviewVideo.data();
    FCanvas.Tools->SetViewVideoVisible(false);
}

void TRecordingControl::StopLecture() {
    EndLectureCapture();
    if (FCanvas.Presentation.Hooks.ResetZoom) FCanvas.Presentation.Hooks.ResetZoom();
    SetRecordingState(StateStopped);
    FillContentsHeader();
    if (!SaveContentsFile()) return;
    OfferPlayback();
}

void TRecordingControl::CaptureFailed(const QString& reason) {
    if (State() != StateLecture) return;
    const int kind = FLectureKind;
    EndLectureCapture();
    if (FCanvas.Presentation.Hooks.ResetZoom) FCanvas.Presentation.Hooks.ResetZoom();
    SetRecordingState(StateStopped);
    // Everything recorded up to the failure is kept: the notes and the media written so far.
    FillContentsHeader();
    SaveContentsFile();
    Failure(kind == 2 ? 137 : 139, "The lecture's recording stopped by itself:", reason);
}

void TRecordingControl::FillContentsHeader() {
    TContentsHeader& h = ContentsHeader;
    h.SaveTime = DateTimeToDays(QDateTime::currentDateTime());
    h.Duration = double(GetRecordedDuration(h.ContentType));
    h.Version = GetFileVersionText(ProgramFilePath());
    h.WindowWidth = FCanvas.width();
    h.WindowHeight = FCanvas.height();
    h.NoteColor = Settings.Note.Color;
    h.LogoFile = QFileInfo(Settings.Note.LogoFile).fileName();
    h.LogoTrans = Settings.Note.LogoTrans;
    h.LogoPos = Settings.Note.LogoPos;
}

bool TRecordingControl::SaveContentsFile() {
    const QByteArray header = ContentsHeader.ToBytes();
    try {
        FCanvas.NoteCommands->SaveProject(ContentsFileName, &header);
        return true;
    } catch (const std::exception& e) {
        TPresentation& pres = FCanvas.Presentation;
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
    ParkForPlayer();
    // The player sends the restore message when it ends; should it end without one (or not
    // start at all), the window comes back by itself rather than stay out of sight.
    auto* process = new QProcess(this);
    FPlayer = process;
    process->setProgram(player);
    process->setArguments({ContentsFileName});
    process->setWorkingDirectory(QFileInfo(ContentsFileName).absolutePath());
    auto back = [this, process] {
        if (FCanvas.ParkedForPlayerNow()) FCanvas.CanvasRestore();
        process->deleteLater();
    };
    connect(process, &QProcess::finished, this, back);
    connect(process, &QProcess::errorOccurred, this, [back](QProcess::ProcessError error) {
        if (error == QProcess::FailedToStart) back();
    });
    process->start();
}

void TRecordingControl::ParkForPlayer() {
    if (FCanvas.Tools->ToolbarPosition == 5 && FCanvas.Floating) {
        TfrmFloatMain* ring = FCanvas.Floating->frmFloatMain;
        ring->ClosePalettes();
        ParkedRingLeft = ring->x();
        ring->hide();
        ring->move(TfrmCanvas::ParkedForPlayer, ring->y());
    }
    FCanvas.ParkForPlayer();
}

void TRecordingControl::RestoreRingFromPark() {
    if (!FCanvas.Floating) return;
    TfrmFloatMain* ring = FCanvas.Floating->frmFloatMain;
    ring->move(ParkedRingLeft, ring->y());
    ring->show();
    FloatToolbarTopmost();
}

void TRecordingControl::StopScreenLecture() {
    try {
        if (FCanvas.Framecast().EndEnc) FCanvas.Framecast().EndEnc();
        StopClock();
        SetRecordingState(StateStopped);
    } catch (const std::exception& e) {
        SetRecordingState(StateStopped);
        StopClock();
        Failure(100, "The screen lecture cannot be finished:", QString::fromUtf8(e.what()));
        return;
    }
    if (Message(104, TMsgDlgType::Information, TMsgButtons::YesNo) != mrYes) return;
    const QFileInfo file(ContentsFileName);
    if (!QProcess::startDetached(QStringLiteral("xdg-open"), {file.absoluteFilePath()}, file.absolutePath()))
        QDesktopServices::openUrl(QUrl::fromLocalFile(file.absoluteFilePath()));
}

// ---------------------------------------------------------------------------------------------
// State

void TRecordingControl::SetRecordingState(int state) {
    TPresentation& pres = FCanvas.Presentation;
    if (pres.RecordingState == state) return;
    const int before = pres.RecordingState;
    pres.RecordingState = state;
    TfrmCanvas& c = FCanvas;
    // The file commands of the main menu (the ring's menu is the same one).
    const QList<QAction*> fileCommands = {c.mnuNew,       c.mnuOpen,
                                          c.mnuSave,      c.mnuSaveas,
                                          c.mnuSaveNote,  c.mnuPrintNote,
                                          c.mnuTools->menuAction(), c.mnuPosition->menuAction(),
                                          c.mnuConfig};
    switch (state) {
    case StateLecture:
        c.Tools->SetRecording(true, false);
        FSaveWasEnabled = c.mnuSave->isEnabled();
        for (QAction* a : fileCommands) a->setEnabled(false);
        break;
    case StateScreen:
        c.Tools->SetRecording(true, true);
        break;
    case StateStopped:
        c.Tools->SetRecording(false, false);
        if (before == StateLecture) {
            for (QAction* a : fileCommands) a->setEnabled(true);
            // Save stays as the presentation had it (nothing to save after an untouched open).
            c.mnuSave->setEnabled(FSaveWasEnabled || pres.ProjectModified);
        }
        break;
    default:
        break;
    }
}

// ---------------------------------------------------------------------------------------------
// Clock

void TRecordingControl::StartClock() {
    FClock->setInterval(State() == StateScreen ? 100 : 10);
    Ticks = -1;
    FLabelPlaced = false;
    FClock->start();
}

void TRecordingControl::StopClock() {
    FClock->stop();
    FCanvas.lblRecTime->hide();
    FLabelPlaced = false;
}

bool TRecordingControl::ClockRunning() const { return FClock->isActive(); }

void TRecordingControl::ClockTick() {
    ++Ticks;
    TPresentation& pres = FCanvas.Presentation;
    auto show = [this](double seconds) {
        const QString text = FormatRecTime(seconds);
        if (FCanvas.lblRecTime->text() != text) FCanvas.lblRecTime->setText(text);
        if (!FLabelPlaced) PlaceRecTimeLabel();
    };
    switch (State()) {
    case StateNone:
        pres.RecordingClock = 0.0;
        break;
    case StateLecture:
        pres.RecordingClock = double(CaptureOf(FCanvas).CurrentPosition()) * 0.0000001;
        show(pres.RecordingClock);
        break;
    case StateScreen:
        if (Ticks != 0 && Ticks % 10 == 0) show(Ticks / 10);
        break;
    default:
        break;
    }
}

void TRecordingControl::PlaceRecTimeLabel() {
    QLabel* label = FCanvas.lblRecTime;
    // Wide enough for ten hours and more, the time kept against the right edge.
    const QFontMetrics metrics(label->font());
    label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    label->resize(metrics.horizontalAdvance(QStringLiteral("00:00:00")) + 4, metrics.height() + 2);
    const QPoint onPage = RecTimeLabelPos(FCanvas.Page.PageBitmap.width(), label->width(),
                                          FCanvas.Tools->ToolbarPosition, TDockedToolbar::RowHeight,
                                          TDockedToolbar::ColumnWidth);
    QWidget* view = FCanvas.ScrollBox1->viewport();
    QPoint at = FCanvas.pb->mapTo(view, onPage);
    // A page wider than the screen still shows the time on the screen.
    at.setX(std::clamp(at.x(), 0, std::max(0, view->width() - label->width())));
    label->move(at);
    label->show();
    label->raise();
    FLabelPlaced = true;
}
