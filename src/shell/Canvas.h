#pragma once
// The main window: a borderless full-screen page with its scroll box, the paint box `pb`
// that receives all page input, the docked toolbar panels and the two pop-up menus.
// It owns the presentation state and routes events; the logic lives in the layers below.
#include "draw/Page.h"
#include "host/CanvasHost.h"
#include "input/EraserInput.h"
#include "input/FigureInput.h"
#include "input/PenInput.h"
#include "input/SelectionInput.h"
#include "input/Tablet.h"
#include "notes/Presentation.h"
#include "platform/CaptureDevices.h"
#include "platform/DefaultPrinter.h"
#include "platform/Framecast.h"
#include "toolbars/DockedToolbar.h"
#include "toolbars/FloatMain.h"
#include "toolbars/ToolState.h"
#include "view/Zoom.h"

#include <QImage>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>

class QAction;
class QLabel;
class QMenu;
class QScrollArea;
class QTimer;
class TCopyDataServer;
class TfrmGallery;
class TfrmSplash;
class TfrmSpot;
class TfrmWarp;
struct TCoverHost;
class TfrmTiffImport;
class TDirectImport;
class TfrmWinMode;
class TNoteCommands;
class TNoteNumberView;
class TRecordingControl;
class TWebUpdate;

// The page control. Its client coordinates are page-bitmap pixels; it forwards its events to
// the main window's handlers (`pbPaint`, `pbMouseDown`, ...).
class TPaintBox : public QWidget {
    Q_OBJECT
public:
    explicit TPaintBox(QWidget* parent);
    std::function<void(QPainter&, const QRect&)> OnPaint;
    std::function<void(QMouseEvent*)> OnMouseDown, OnMouseMove, OnMouseUp;
    std::function<void(QTabletEvent*)> OnTablet;
    // Files dragged from a file manager: OnDragOver decides on entering and moving (accept or
    // ignore the event), OnDragDrop takes the drop.
    std::function<void(QDragMoveEvent*)> OnDragOver;
    std::function<void(QDropEvent*)> OnDragDrop;

protected:
    void paintEvent(QPaintEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void tabletEvent(QTabletEvent* e) override;
    void dragEnterEvent(QDragEnterEvent* e) override;
    void dragMoveEvent(QDragMoveEvent* e) override;
    void dropEvent(QDropEvent* e) override;
};

class TfrmCanvas : public QWidget, public TPageScreen, public TCanvasHost {
    Q_OBJECT
public:
    // Codes of the copy-data protocol and the outside restore message.
    static constexpr quint32 COPYDATA_OPEN_FILE = 1;
    static constexpr quint32 COPYDATA_PAGE_FILE = 2;
    static constexpr quint32 COPYDATA_PRINT_JOB = 3;
    static constexpr quint32 COPYDATA_IMPORT_FILE = 4;
    static constexpr quint32 WM_CANVAS_RESTORE = 0x467;

    explicit TfrmCanvas(const QStringList& arguments, QWidget* parent = nullptr);
    // A PDF, PostScript or picture file straight into the page import dialog (no printing).
    void ImportFileDirectly(const QString& path);
    // The page import dialog, shown waiting for a document's pages.
    void ShowImportWaiting();
    ~TfrmCanvas() override;

    // Controls, named as the rest of the program knows them.
    QScrollArea* ScrollBox1 = nullptr;
    TPaintBox* pb = nullptr;
    QLabel* lblRecTime = nullptr;
    TNoteNumberView* NoteNumber = nullptr; // over the viewport, fixed on the screen
    QWidget* pnlTopBottom = nullptr;
    QWidget* pnlLeftRight = nullptr;
    QMenu* pm1 = nullptr;
    QMenu* mnuPopup = nullptr;
    QTimer* tmrBtn = nullptr;

    QAction *mnuNew = nullptr, *mnuOpen = nullptr, *mnuSave = nullptr, *mnuSaveas = nullptr,
            *mnuSaveNote = nullptr, *mnuPrintNote = nullptr, *mnuConfig = nullptr,
            *mnuClose = nullptr, *mnuSwapMode = nullptr;
    QMenu *mnuTools = nullptr, *mnuPosition = nullptr;
    QAction *mnuVk = nullptr, *mnuSpotlight = nullptr, *mnuWarpScreen = nullptr;
    QAction *mnuLeft = nullptr, *mnuRight = nullptr, *mnuTop = nullptr, *mnuBottom = nullptr,
            *mnuFloating = nullptr;
    QAction *mnuCut = nullptr, *mnuCopy = nullptr, *mnuPaste = nullptr, *mnuDelete = nullptr,
            *mnuSelectAll = nullptr, *mnuBtF = nullptr, *mnuBF = nullptr, *mnuReset = nullptr,
            *mnuStB = nullptr, *mnuSB = nullptr;

    // Tool state every toolbar shows; the page input reads it.
    TToolState* Tools = nullptr;
    TDockedToolbar* DockedBar = nullptr;
    std::unique_ptr<TFloatingToolbar> Floating;
    std::unique_ptr<TZoom> Zoom;
    std::unique_ptr<TTabletPen> Tablet;
    std::unique_ptr<TPenInput> PenInput;
    std::unique_ptr<TFigureInput> Figures;
    std::unique_ptr<TEraserInput> Eraser;
    std::unique_ptr<TSelectionInput> Selection;
    TWebUpdate* WebUpdate = nullptr; // the update check, a child object made at the first show

    // The floating ring's outer size; a ring stored further off-screen than this is reset.
    static constexpr int FloatingToolbarSize = 239;

    // The page of the current note and the whole presentation.
    TPage Page;
    TPresentation Presentation;
    std::unique_ptr<TNoteCommands> NoteCommands;
    // The page import dialog, made on the first print job and kept.
    QPointer<TfrmTiffImport> frmTiffImport;
    TDirectImport* DirectImport = nullptr;

    // The capture devices, filled at start-up; device indexes in the settings are positions
    // here. RefreshCaptureDevices lists them again (the configuration dialog, on opening).
    QList<TCaptureDevice> AudioDevices, VideoDevices;
    void RefreshCaptureDevices() override;
    // The recording commands, state and clock, and the capture graph of every lecture in this
    // run (made with the device lists).
    std::unique_ptr<TRecordingControl> Recording;
    // The screen-recording library, loaded at the first show.
    TFramecastLibrary& Framecast() override { return m_framecast; }

    // Lifecycle.
    void FormCreate();
    void FormShowBody(); // the first-show sequence; runs once
    void FormDestroy();
    bool FirstShowPending() const { return m_firstShow; }

    // Commands and messages.
    void mnuCloseClick();
    void HandleCopyData(quint32 code, const QString& path);
    void OpenRequest(const QString& path);
    void PrintJobNotice();
    void CanvasRestore() override;

    // Project commands (New, Open, Save, Save as, Close, a forwarded contents file) run one at
    // a time: true while one runs, its questions and error box included.
    bool ProjectCommandRunning() const { return m_projectCommandRunning; }

    // Receives copy-data messages for the "TfrmCanvas" class (owned by main()).
    void AttachCopyDataServer(TCopyDataServer* server);

    // The document import: the window steps aside while the document is open in its own
    // program, and comes back when activated or when the print job arrives. Where the window
    // is parked: TCanvasHost::ParkedForDocument and ParkedForPlayer.
    void ParkForDocument() override;
    void BackFromDocument() override;
    bool ParkedForDocumentNow() const { return m_returnFromDocument; }
    // Out of sight while the lecture player runs. A window manager keeps part of a window
    // moved off the screen in view, so a parked window is also hidden, and whether it is
    // parked is remembered rather than read back from its position.
    void ParkForPlayer() override;
    bool ParkedForPlayerNow() const override { return m_parkedForPlayer; }
    // A picture printed by the program itself is on its way: the next page import fits it
    // to the window's height.
    bool PictureImport = false;

    // Texts of the menus from the language table.
    void ApplyTexts();

    // The clipart gallery: made on first use and kept for the run.
    TfrmGallery* Gallery = nullptr;
    void ShowGallery();
    // A gallery picture double-clicked: placed centred on the current note and selected.
    void PlaceGalleryPicture(const QString& path);
    // The user's default printer when the window first appeared (before the virtual printer
    // became the default): where printing notes starts.
    QString PrinterAtStart;
    // Moves the docked or floating toolbar to a position code (1 bottom .. 5 floating).
    void SetToolbarPosition(int position) override;

    // The spotlight and the screen blind of the Tools menu, made with the window and only
    // shown and hidden afterwards; one of them at a time.
    TfrmSpot* frmSpot = nullptr;
    TfrmWarp* frmWarp = nullptr;
    void mnuSpotlightClick();
    void mnuWarpScreenClick();
    void CloseSpotAndBlind();
    // The whole screen, without our windows, becomes a new note after the current one.
    void CaptureScreen();
    // Regions of the frozen screen go onto the current note, one after the other while the
    // teacher answers Yes; No ends with the notes, the last region selected.
    void CaptureRegions();
    // How long the desktop gets to repaint after our windows step aside, before the screen
    // is taken.
    int CaptureWaitMs = 500;
    // The frozen screen of the region capture; the desktop itself unless set.
    std::function<QImage()> CaptureSnapshot;
    // Window mode: the overlay over the desktop (null in note mode). Entering hides this window
    // and shows the overlay of the kind; leaving closes it and brings the notes back.
    QPointer<TfrmWinMode> frmWinMode;
    void EnterWindowMode(int kind);
    void LeaveWindowMode();
    // The main menu's window-mode item and the mode buttons: switch with the shown row's kind.
    void ToggleWindowMode();

    // Optionally repaints the current note, then shows the visible part of the page.
    void RefreshPage(bool repaint, bool updateNow);

    // TCanvasHost: what the features ask of this window.
    QWidget* HostWindow() override { return this; }
    TPresentation& HostPresentation() override { return Presentation; }
    TPage& HostPage() override { return Page; }
    TToolState& HostTools() override { return *Tools; }
    TFloatingToolbar* HostFloating() override { return Floating.get(); }
    void ResetPageZoom() override;
    void SetPictureImport(bool on) override { PictureImport = on; }
    void SaveProjectWithProgress(const QString& path, const QByteArray* contentsHeader) override;
    QLabel* RecTimeLabel() override { return lblRecTime; }
    QPoint PageToViewport(const QPoint& onPage) const override;
    void SetFileCommandsEnabled(bool enabled) override;
    bool SaveCommandEnabled() const override;
    void SetSaveCommandEnabled(bool enabled) override;
    const QList<TCaptureDevice>& AudioCaptureDevices() const override { return AudioDevices; }
    const QList<TCaptureDevice>& VideoCaptureDevices() const override { return VideoDevices; }
    QString PrinterWhenStarted() const override { return PrinterAtStart; }

    // TPageScreen
    void UpdatePageArea(const QRect& rect, bool immediately) override;
    QPoint ScrollPosition() const override;
    QSize ViewSize() const override;
    void PageAreaShown(const QRect& rect) override;

protected:
    void showEvent(QShowEvent* e) override;
    void closeEvent(QCloseEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    bool event(QEvent* e) override;

private:
    void CreateControls();
    void LayoutScrollBox();
    void CreateMenus();
    void ConnectPresentation();
    void ConnectPenInput();
    void ConnectToolbars();
    void ConnectSelection();
    void ConnectRecordingRecords(); // RecordingHooks.cpp: the lecture timeline
    void mnuPopupPopup();
    void PaintScreenOverlays(QPainter& p);
    void PageReplaced();
    TPageNumberInfo PageNumberInfo() const;
    void pbPaint(QPainter& painter, const QRect& rect);
    // Picture files dropped on the page or inserted as objects.
    void pbDragOver(QDragMoveEvent* e);
    void pbDragDrop(QDropEvent* e);
    // Places the pictures (top-left of the first at `at`, each further one a little lower
    // right; centred when `at` is null), then selects them with the select tool.
    void PlacePictureObjects(const QStringList& files, const QPoint* at);

    // Start-up steps owned by subsystems that come later; each one fills its own step.
    void SetupDefaultPrinter();      // the virtual printer becomes the default
    void RestoreDefaultPrinter();
    void WrapScrollBox();             // zoom: scroll events and navigator refresh
    void EnumerateCaptureDevices();   // recording: device lists and the capture graph
    void CreateFloatingWindows();     // the floating ring and its palettes
    void PlaceFloatingToolbar();
    void OpenTabletReader();
    void StartUpdateCheck();
    void StopRecording();
    void CreateSpotAndBlind();
    void DestroySpotAndBlind();
    TCoverHost CoverHost() const;

    void ApplyWindowBounds();
    void CreatePageBitmap();
    void RunCommandLine();

    // The presentation: notes, objects and the project archive.
    void NewPresentationAtStart();
    void OpenProjectFile(const QString& path);
    bool ProjectIsModified() const;
    bool AskSaveProjectForced();
    void ReleasePresentation();

    void CloseTabletReader();
    QPoint CurrentFloatingToolbarPos() const;
    void CloseRecordPalette();
    void RestoreFloatingToolbarFromPark();
    void ShowFloatingToolbarTopmost();

    // Runs a project command unless another one is running (then it is refused: false). An
    // error that stops it is shown before the next command may start.
    bool RunProjectCommand(const std::function<void()>& command);
    // A forwarded contents file waits here until nothing else is running or being asked.
    void QueueOpenRequest(const QString& path);
    void RunWaitingOpenRequest();

    QStringList m_arguments;
    bool m_projectCommandRunning = false;
    QString m_waitingOpen; // the contents file whose open waits (empty: none)
    QTimer* m_openRequestTimer = nullptr;
    // Paints the neighbouring notes into their caches while nothing else happens, one note
    // per turn of the event loop, so that turning to them is a load (see CacheNotesAhead).
    QTimer* m_cacheAheadTimer = nullptr;
    void CacheNotesAhead();
    bool m_firstShow = false;
    TDefaultPrinterSwitch m_defaultPrinter; // the default printer before this run
    bool m_destroyed = false;
    bool m_closeConfirmed = false; // the close command went through: the window may close
    QPointer<TfrmSplash> m_splash;
    TFramecastLibrary m_framecast;
    bool m_returnFromDocument = false;
    bool m_parkedForPlayer = false;
    bool m_penColorApplied = false; // the stored pen colour was applied to the tools
    // What window mode puts back: the gallery, and this window's place beside a floating ring.
    bool m_galleryBeforeWindowMode = false;
    QPoint m_posBeforeWindowMode;
};
