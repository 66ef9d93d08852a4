#pragma once
// What the features (recording, import, output, configuration) may ask of the main window.
// They include this header, never the main window's own: the main window implements it, so a
// feature depends on a dozen calls rather than on every member of the window, and nothing
// includes its way back up to the shell.
#include "platform/CaptureDevices.h"

#include <QByteArray>
#include <QList>
#include <QPoint>
#include <QString>

class QLabel;
class QWidget;
class TFloatingToolbar;
class TFramecastLibrary;
class TPage;
class TPresentation;
class TToolState;

class TCanvasHost {
public:
    // Where a parked window (or the floating ring with it) is moved: far off every screen.
    static constexpr int ParkedForDocument = -10000;
    static constexpr int ParkedForPlayer = -20000;

    // ---- The presentation and its tools ----
    // The main window: the parent of the features' dialogs and message boxes.
    virtual QWidget* HostWindow() = 0;
    virtual TPresentation& HostPresentation() = 0;
    // The page of the current note.
    virtual TPage& HostPage() = 0;
    virtual TToolState& HostTools() = 0;
    // The floating ring and its palettes; null until the window first showed.
    virtual TFloatingToolbar* HostFloating() = 0;
    // Moves the docked or floating toolbar to a position code (1 bottom .. 5 floating).
    virtual void SetToolbarPosition(int position) = 0;
    // Back to 100 % when the page is zoomed.
    virtual void ResetPageZoom() = 0;

    // ---- Park and restore ----
    // The window steps aside while a document is open in its own program, and comes back
    // when activated or when the print job arrives.
    virtual void ParkForDocument() = 0;
    virtual void BackFromDocument() = 0;
    // Out of sight while the lecture player runs; CanvasRestore brings it back.
    virtual void ParkForPlayer() = 0;
    virtual bool ParkedForPlayerNow() const = 0;
    virtual void CanvasRestore() = 0;
    // A picture printed by the program itself is on its way: the next page import fits it
    // to the window's height.
    virtual void SetPictureImport(bool on) = 0;

    // ---- The progress window ----
    // Saves the presentation as a project (with a lecture's contents header when given),
    // showing the archive's progress window; errors propagate as exceptions.
    virtual void SaveProjectWithProgress(const QString& path, const QByteArray* contentsHeader) = 0;

    // ---- The recording clock ----
    // The label that shows a lecture's elapsed time, a child of the page's viewport.
    virtual QLabel* RecTimeLabel() = 0;
    // A point of the page in the viewport's coordinates (the label's parent).
    virtual QPoint PageToViewport(const QPoint& onPage) const = 0;

    // ---- Menu states ----
    // The file commands of the main menu (the ring's menu is the same one), which a lecture
    // greys while it records: New, Open, Save, Save as, the note picture and print commands,
    // the Tools and Position submenus and the configuration.
    virtual void SetFileCommandsEnabled(bool enabled) = 0;
    virtual bool SaveCommandEnabled() const = 0;
    virtual void SetSaveCommandEnabled(bool enabled) = 0;

    // ---- Devices ----
    // The capture devices listed at start-up (device indexes in the settings are positions
    // here); RefreshCaptureDevices lists them again.
    virtual const QList<TCaptureDevice>& AudioCaptureDevices() const = 0;
    virtual const QList<TCaptureDevice>& VideoCaptureDevices() const = 0;
    virtual void RefreshCaptureDevices() = 0;
    // The screen-recording library, loaded at the first show.
    virtual TFramecastLibrary& Framecast() = 0;
    // The user's default printer when the window first appeared (before the virtual printer
    // became the default): where printing notes starts.
    virtual QString PrinterWhenStarted() const = 0;

protected:
    ~TCanvasHost() = default;
};
