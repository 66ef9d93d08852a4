#pragma once
// Recording a lecture: the record, stop and view-video commands of every toolbar, the
// recording state with the greying it brings, the elapsed-time clock and its label, the
// video preview, the name of the contents file and its header, and every question and
// message on these paths.
//
// Three kinds: an audio lecture (sound) and a video lecture (camera and sound) are captured by
// the main window's TVideoCap into the work folder and packed with the notes into a contents
// file (".kvt") when they stop; a screen lecture is written by the screen-recording library
// straight into a ".wmv" file.
//
// One per main window, made with it; the toolbars reach it through the tool state's hooks:
//
//   Recording = std::make_unique<TRecordingControl>(*this);
//   Tools->Hooks.StartRecording = [this] { Recording->Record(); };
#include "notes/ContentsHeader.h"
#include "notes/Presentation.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <memory>

class QProcess;
class QTimer;
class TCanvasHost;
class TVideoCap;
class TfrmPreviewVideo;

class TRecordingControl : public QObject {
    Q_OBJECT
public:
    explicit TRecordingControl(TCanvasHost& host);
    ~TRecordingControl() override;

    // ---- Commands ----
    // Starts the kind of lecture the settings choose (`Record` `ContentsType`: 0 video, 1 audio,
    // 2 screen, anything else asks). Nothing while a recording runs.
    void Record();
    // Closes the floating record palette and stops what records.
    void Stop();
    // Shows or hides the video preview of a running video lecture.
    void ToggleVideoPreview();
    // The program closes: the capture and the clock stop without saving or asking. The notes
    // and the media stay in the work area and the presentation counts as changed, so the
    // close asks whether to save them.
    void StopForClose();

    // Starting one kind directly (after the question of the record-type dialog).
    void StartAudioLecture();
    void StartVideoLecture();
    void StartScreenLecture();

    // ---- State ----
    TRecordingState State() const;
    // Sets the state and greys buttons and menus for it; nothing when it does not change.
    void SetRecordingState(TRecordingState state);

    // ---- Clock ----
    // Ticks every 10 ms (100 ms while a screen lecture records) on the user-interface thread.
    void StartClock();
    void StopClock();
    // One tick: the lecture's clock follows the media written; the label shows the time.
    void ClockTick();
    bool ClockRunning() const;
    int Ticks = -1;

    // ---- Files ----
    // The ".kvt" or ".wmv" of the recording in progress or last made.
    QString ContentsFileName;
    TContentsHeader ContentsHeader;
    // Asks for the file (with `Record` `Nameing` on) or makes a time-stamp name in the record
    // folder; empty when the user cancelled.
    QString ChooseContentsFile(const QString& extension, const QString& filter);
    // Fills the contents header for a lecture just stopped.
    void FillContentsHeader();

    // ---- Capture ----
    // The capture graph of every lecture in this run, made at the first lecture (or by
    // Capture()) and kept.
    std::unique_ptr<TVideoCap> VideoCap;
    TVideoCap& Capture();

    // ---- Windows ----
    QPointer<TfrmPreviewVideo> frmPreviewVideo;
    // Where the floating ring was before it was parked for the player.
    int ParkedRingLeft = 0;
    void RestoreRingFromPark();

private:
    void StopLecture();
    void StopScreenLecture();
    // The capture stopped by itself (`reason` says why): what was recorded is kept.
    void CaptureFailed(const QString& reason);
    // Clock, capture, preview: everything of a running lecture stops (no saving).
    void EndLectureCapture();
    void ClosePreview();
    // Writes the contents file; on failure tells why and keeps the presentation changed, so
    // that nothing recorded is lost unasked.
    bool SaveContentsFile();
    void OfferPlayback();
    void ParkForPlayer();
    void PlaceRecTimeLabel();

    TCanvasHost& FHost;
    QTimer* FClock = nullptr;
    bool FLabelPlaced = false;
    int FLectureKind = 0; // 1 audio, 2 video while a lecture records
    bool FSaveWasEnabled = true;
    QPointer<QProcess> FPlayer;
};
