#include "shell/Canvas.h"
#include "platform/Log.h"
#include "platform/WindowSystem.h"

#include "base/Lang.h"
#include "base/Settings.h"
#include "base/SysUtils.h"
#include "base/WorkArea.h"
#include "config/Config.h"
#include "config/WebUpdate.h"
#include "gallery/Gallery.h"
#include "import/DirectImport.h"
#include "import/ImportDocument.h"
#include "import/TiffImport.h"
#include "notes/NoteRender.h"
#include "notes/RecordingRecords.h"
#include "noteui/NoteCommands.h"
#include "output/PrintNote.h"
#include "output/SaveNote.h"
#include "platform/CopyDataServer.h"
#include "record/RecordingControl.h"
#include "record/VideoCap.h"
#include "shell/Splash.h"
#include "view/PageView.h"
#include "widgets/Application.h"
#include "widgets/Cursors.h"
#include "widgets/LangFont.h"
#include "widgets/MsgBox.h"
#include "widgets/OnScreenKeyboard.h"
#include "widgets/StayOnTop.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QFileInfo>
#include <QImageReader>
#include <QTreeWidget>
#include <QGuiApplication>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QTabletEvent>
#include <QTimer>
#include <QWheelEvent>
#include <QToolTip>
#include <QUrl>

#include <algorithm>
#include <exception>
#include <utility>

// ---------------------------------------------------------------------------------------------
// TPaintBox

TPaintBox::TPaintBox(QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_OpaquePaintEvent);
    setAttribute(Qt::WA_NoSystemBackground);
    setMouseTracking(true);
}

void TPaintBox::paintEvent(QPaintEvent* e) {
    QPainter painter(this);
    if (OnPaint) OnPaint(painter, e->rect());
}

void TPaintBox::mousePressEvent(QMouseEvent* e) {
    if (OnMouseDown) OnMouseDown(e);
}

void TPaintBox::mouseMoveEvent(QMouseEvent* e) {
    if (OnMouseMove) OnMouseMove(e);
}

void TPaintBox::mouseReleaseEvent(QMouseEvent* e) {
    if (OnMouseUp) OnMouseUp(e);
}

void TPaintBox::tabletEvent(QTabletEvent* e) {
    // Tablet packets feed the pressure reader; the pointer itself still arrives as mouse
    // events synthesised by Qt, so mouse and tablet draw through the same handlers.
    if (OnTablet) OnTablet(e);
    e->ignore();
}

void TPaintBox::dragEnterEvent(QDragEnterEvent* e) {
    if (OnDragOver) OnDragOver(e);
}

void TPaintBox::dragMoveEvent(QDragMoveEvent* e) {
    if (OnDragOver) OnDragOver(e);
}

void TPaintBox::dropEvent(QDropEvent* e) {
    if (OnDragDrop) OnDragDrop(e);
}

// ---------------------------------------------------------------------------------------------
// TfrmCanvas: creation

TfrmCanvas::TfrmCanvas(const QStringList& arguments, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::FramelessWindowHint), m_arguments(arguments) {
    setObjectName(QStringLiteral("TfrmCanvas"));
    setWindowTitle(QStringLiteral("Chalkon 4"));
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Qt::white);
    setPalette(pal);
    // The ring, its palettes, the navigator and the message boxes float above this window.
    StayOnTop::SetMainWindow(this);
    CreateControls();
    CreateMenus();
    Tools = new TToolState(this);
    ConnectPresentation();
    ConnectPenInput();
    ConnectToolbars();
    ConnectSelection();
    ConnectRecordingRecords();
    FormCreate();
}

TfrmCanvas::~TfrmCanvas() { FormDestroy(); }

namespace {

// Turns Ctrl+wheel over the page's viewport into zoom steps (one per notch of 120) at the
// pointer; anything else goes on to the scroll box.
class TWheelZoomFilter : public QObject {
public:
    TWheelZoomFilter(QObject* parent, std::function<void(int, QPoint)> zoom) : QObject(parent), m_zoom(std::move(zoom)) {}

protected:
    bool eventFilter(QObject* watched, QEvent* e) override {
        if (e->type() != QEvent::Wheel) return false;
        auto* wheel = static_cast<QWheelEvent*>(e);
        if (!(wheel->modifiers() & Qt::ControlModifier)) return false;
        m_rest += wheel->angleDelta().y();
        const int steps = m_rest / 120;
        m_rest -= steps * 120;
        auto* viewport = qobject_cast<QWidget*>(watched);
        if (steps != 0 && viewport) m_zoom(steps, wheel->position().toPoint());
        return true;
    }

private:
    std::function<void(int, QPoint)> m_zoom;
    int m_rest = 0;
};

} // namespace

void TfrmCanvas::CreateControls() {
    ScrollBox1 = new QScrollArea(this);
    ScrollBox1->setObjectName(QStringLiteral("ScrollBox1"));
    ScrollBox1->setFrameShape(QFrame::NoFrame);
    ScrollBox1->setWidgetResizable(false);
    ScrollBox1->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    ScrollBox1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    ScrollBox1->horizontalScrollBar()->setTracking(true);
    ScrollBox1->verticalScrollBar()->setTracking(true);

    pb = new TPaintBox(ScrollBox1);
    pb->setObjectName(QStringLiteral("pb"));
    pb->OnPaint = [this](QPainter& p, const QRect& r) { pbPaint(p, r); };
    pb->setAcceptDrops(true);
    pb->OnDragOver = [this](QDragMoveEvent* e) { pbDragOver(e); };
    pb->OnDragDrop = [this](QDropEvent* e) { pbDragDrop(e); };
    ScrollBox1->setWidget(pb);
    new TPageDesk(ScrollBox1, pb);

    lblRecTime = new QLabel(QStringLiteral("0:00:00"), ScrollBox1->viewport());
    lblRecTime->setObjectName(QStringLiteral("lblRecTime"));
    QFont timeFont(QStringLiteral("Tahoma"));
    timeFont.setPixelSize(19);
    timeFont.setBold(true);
    lblRecTime->setFont(timeFont);
    lblRecTime->hide();
    NoteNumber = new TNoteNumberView(ScrollBox1->viewport(), Page, [this] { return PageNumberInfo(); });
    NoteNumber->hide();

    pnlTopBottom = new QWidget(this);
    pnlTopBottom->setObjectName(QStringLiteral("pnlTopBottom"));
    pnlTopBottom->setFixedHeight(45);
    pnlTopBottom->hide();
    pnlLeftRight = new QWidget(this);
    pnlLeftRight->setObjectName(QStringLiteral("pnlLeftRight"));
    pnlLeftRight->setFixedWidth(51);
    pnlLeftRight->hide();

    tmrBtn = new QTimer(this);
    tmrBtn->setObjectName(QStringLiteral("tmrBtn"));
    tmrBtn->setInterval(300);
    tmrBtn->setSingleShot(true);
}

void TfrmCanvas::CreateMenus() {
    auto act = [this](QMenu* menu, const char* name) {
        QAction* a = menu->addAction(QString());
        a->setObjectName(QString::fromLatin1(name));
        return a;
    };
    pm1 = new QMenu(this);
    pm1->setObjectName(QStringLiteral("pm1"));
    mnuNew = act(pm1, "mnuNew");
    mnuOpen = act(pm1, "mnuOpen");
    mnuSave = act(pm1, "mnuSave");
    mnuSaveas = act(pm1, "mnuSaveas");
    pm1->addSeparator();
    mnuSaveNote = act(pm1, "mnuSaveNote");
    mnuPrintNote = act(pm1, "mnuPrintNote");
    pm1->addSeparator();
    mnuTools = pm1->addMenu(QString());
    mnuTools->setObjectName(QStringLiteral("mnuTools"));
    mnuVk = act(mnuTools, "mnuVk");
    mnuSpotlight = act(mnuTools, "mnuSpotlight");
    mnuWarpScreen = act(mnuTools, "mnuWarpScreen");
    mnuPosition = pm1->addMenu(QString());
    mnuPosition->setObjectName(QStringLiteral("mnuPosition"));
    mnuLeft = act(mnuPosition, "mnuLeft");
    mnuRight = act(mnuPosition, "mnuRight");
    mnuTop = act(mnuPosition, "mnuTop");
    mnuBottom = act(mnuPosition, "mnuBottom");
    mnuFloating = act(mnuPosition, "mnuFloating");
    mnuSwapMode = act(pm1, "mnuSwapMode");
    pm1->addSeparator();
    mnuConfig = act(pm1, "mnuConfig");
    pm1->addSeparator();
    mnuClose = act(pm1, "mnuClose");
    connect(mnuClose, &QAction::triggered, this, [this] { RunProjectCommand([this] { mnuCloseClick(); }); });


    mnuPopup = new QMenu(this);
    mnuPopup->setObjectName(QStringLiteral("mnuPopup"));
    mnuCut = act(mnuPopup, "mnuCut");
    mnuCopy = act(mnuPopup, "mnuCopy");
    mnuPaste = act(mnuPopup, "mnuPaste");
    mnuPopup->addSeparator();
    mnuDelete = act(mnuPopup, "mnuDelete");
    mnuPopup->addSeparator();
    mnuSelectAll = act(mnuPopup, "mnuSelectAll");
    // Paint order is creation order: lowering appends again the objects that must come above
    // the selection (TSelection::ChangeOrder).
    mnuBtF = act(mnuPopup, "mnuBtF");
    mnuStB = act(mnuPopup, "mnuStB");
    mnuBF = act(mnuPopup, "mnuBF");
    mnuSB = act(mnuPopup, "mnuSB");
    mnuPopup->addSeparator();
    mnuReset = act(mnuPopup, "mnuReset");
}

void TfrmCanvas::FormCreate() {
    LanguageId = SystemLanguageId();
    SelectLanguage(LanguageId);
    // Qt's own dialogs and buttons speak the system's language too. The pop-up windows made
    // with this one (menus, the docked bar's palettes) and the hints take no font from it:
    // they get the language font themselves.
    InstallQtTranslations(LanguageId);
    QToolTip::setFont(LanguageFont(LanguageId));
    for (QWidget* w : findChildren<QWidget*>())
        if (w->isWindow()) ApplyLanguageFont(w);
    m_firstShow = true;
    // The 300 ms hint pause is a style property here: see TChalkonApp.
}

// ---------------------------------------------------------------------------------------------
// First show

void TfrmCanvas::showEvent(QShowEvent* e) {
    QWidget::showEvent(e);
    if (m_firstShow) {
        // Run after the window is mapped, as the first show of a window does.
        QTimer::singleShot(0, this, [this] {
            if (m_firstShow) FormShowBody();
        });
    }
}

void TfrmCanvas::FormShowBody() {
    std::exception_ptr failure;
    try {
        SetupDefaultPrinter();
        WrapScrollBox();
        int penWidth = 1;
        LoadSettings(penWidth); // a run always starts with the thinnest pen
        TNoteCommands::ProjectFolder(); // the project dialogs start there: make it now
        Tools->SetPenWidth(penWidth);
        Page.Note = Settings.Note;
        Zoom->SetZoomFactor(1.0f);
        ApplyLanguageFont(this);
        // Shared lists: the presentation object is created empty with the window.
        LoadCustomCursors();
        ApplyTexts();
        EnumerateCaptureDevices();

        m_splash = new TfrmSplash();
        m_splash->show();
        QCoreApplication::processEvents();

        CreateFloatingWindows();
        PlaceFloatingToolbar();
        ApplyWindowBounds();
        CreatePageBitmap();
        DockedBar->PlaceAtStartup(Settings.Option.RememberToolPos, Settings.Option.ToolPos);
        m_framecast.Load(QCoreApplication::applicationDirPath());
        NewPresentationAtStart();
        Selection->HitHandle = -1;
        OpenTabletReader();
        QCoreApplication::processEvents();
        RefreshPage(true, false);
    } catch (...) {
        failure = std::current_exception();
    }
    // Whatever happened above, the splash goes, the command line is honoured and the update
    // check starts; then the error, if any, is shown.
    if (m_splash) {
        m_splash->close();
        delete m_splash;
    }
    try {
        RunCommandLine();
    } catch (...) {
        if (!failure) failure = std::current_exception();
    }
    QDir::setCurrent(QCoreApplication::applicationDirPath());
    StartUpdateCheck();
    if (Floating) Floating->frmFloatMain->Starting = false;
    m_firstShow = false;
    if (failure) {
        try {
            std::rethrow_exception(failure);
        } catch (const std::exception& ex) {
            TChalkonApp::ShowErrorBox(QString::fromUtf8(ex.what()));
        } catch (...) {
            TChalkonApp::ShowErrorBox(QStringLiteral("Unknown error"));
        }
    }
}

void TfrmCanvas::PlaceFloatingToolbar() {
    // A ring stored far off-screen (a monitor that is gone) comes back to the right edge.
    const int ringSize = Floating ? Floating->frmFloatMain->width() : FloatingToolbarSize;
    if (Settings.Position.FloatingX < -ringSize || Settings.Position.FloatingY < -ringSize) {
        const QScreen* screen = QGuiApplication::primaryScreen();
        Settings.Position.FloatingX = (screen ? screen->geometry().width() : 1024) - 239;
        Settings.Position.FloatingY = 27;
    }
    if (Floating) Floating->frmFloatMain->move(Settings.Position.FloatingX, Settings.Position.FloatingY);
}

void TfrmCanvas::ApplyWindowBounds() {
    // A Wayland compositor places windows itself and ignores a geometry: the page asks for
    // full screen, and the compositor gives it the whole output.
    const QScreen* primary = QGuiApplication::primaryScreen();
    if (OnWayland()) {
        // The page is made at the output's size now; the compositor's answer to the request
        // comes later and must not find a page of the default window size.
        if (primary) resize(primary->geometry().size());
        setWindowState(windowState() | Qt::WindowFullScreen);
        return;
    }
    if (!primary) return;
    const QRect screen = primary->geometry();
    int width = screen.width();
    if (QGuiApplication::screens().size() > 1 && Settings.Position.UseDual)
        width = primary->virtualGeometry().width();
    setGeometry(0, 0, width, screen.height());
}

void TfrmCanvas::RunCommandLine() {
    if (m_arguments.isEmpty()) return;
    const QString first = m_arguments.first();
    if (first == QLatin1String("--import") && m_arguments.size() > 1) {
        ImportFileDirectly(QFileInfo(m_arguments.at(1)).absoluteFilePath());
        return;
    }
    if (QFileInfo(first).suffix().toUpper() == QLatin1String("KVP")) OpenProjectFile(first);
}

// ---------------------------------------------------------------------------------------------
// Close and destroy

void TfrmCanvas::mnuCloseClick() {
    StopRecording();
    if (ProjectIsModified() && !AskSaveProjectForced()) return;
    m_closeConfirmed = true;
    close();
    // The main window's end is the program's end, whatever other top-level windows (the
    // floating ring, palettes) are still shown.
    QCoreApplication::exit(0);
}

void TfrmCanvas::closeEvent(QCloseEvent* e) {
    // The close command has asked already. A close from anywhere else (the window manager's
    // close, Alt+F4) takes the same road as that command: the save question first, and Cancel
    // keeps the window with the work; going on ends the program, not only this window.
    if (m_closeConfirmed || m_destroyed) {
        e->accept();
        return;
    }
    e->ignore();
    QTimer::singleShot(0, this, [this] { RunProjectCommand([this] { mnuCloseClick(); }); });
}

void TfrmCanvas::FormDestroy() {
    if (m_destroyed) return;
    m_destroyed = true;
    // Exit must always complete: every step is guarded on its own.
    auto guarded = [](auto&& step) {
        try {
            step();
        } catch (const std::exception& e) {
            qCWarning(lcShell) << "A step of closing failed:" << e.what();
        } catch (...) {
            qCWarning(lcShell) << "A step of closing failed";
        }
    };
    // A recording still running ends before the lists and the capture graph go.
    guarded([&] { StopRecording(); });
    guarded([&] { DestroySpotAndBlind(); });
    guarded([&] { ReleasePresentation(); });
    guarded([&] { Page.EndPageGraphics(); });
    guarded([&] { CloseTabletReader(); });
    guarded([&] {
        if (m_penColorApplied) Settings.Pen.Color = Tools->PenColorIndex;
        SaveSettings(CurrentFloatingToolbarPos(), Tools->PenWidth);
    });
    guarded([&] {
        // The message box must not reach for a ring that is gone.
        SetFloatToolbarHooks({}, {});
        Floating.reset();
    });
    guarded([&] { Zoom.reset(); });
    guarded([&] { m_framecast.Unload(); });
    guarded([&] { if (Recording) Recording->VideoCap.reset(); });
    guarded([&] { RestoreDefaultPrinter(); });
}

// ---------------------------------------------------------------------------------------------
// Messages from other programs

void TfrmCanvas::AttachCopyDataServer(TCopyDataServer* server) {
    connect(server, &TCopyDataServer::copyDataReceived, this,
            [this](quint32 code, const QString& path) { HandleCopyData(code, path); },
            Qt::DirectConnection);
}

void TfrmCanvas::HandleCopyData(quint32 code, const QString& path) {
    try {
        switch (code) {
        case COPYDATA_OPEN_FILE:
            // A second start: bring this window forward, then honour a contents file. The
            // path is copied and the open runs after the answer, so the second start ends at
            // once instead of waiting on a save question or an error box here.
            StayOnTop::RaiseMainWindow();
            QueueOpenRequest(path);
            break;
        case COPYDATA_PRINT_JOB:
            PrintJobNotice();
            break;
        case COPYDATA_IMPORT_FILE:
            // After the answer, as an open request: the sender must not wait on the dialog.
            StayOnTop::RaiseMainWindow();
            QTimer::singleShot(0, this, [this, path] { ImportFileDirectly(path); });
            break;
        case WM_CANVAS_RESTORE:
            CanvasRestore();
            break;
        default:
            // Page files go to the import dialog's own receiver; anything else is ignored.
            break;
        }
    } catch (const std::exception& ex) {
        TChalkonApp::ShowErrorBox(QString::fromUtf8(ex.what()));
    }
}

void TfrmCanvas::QueueOpenRequest(const QString& path) {
    // One request waits at most: a newer one takes its place. Each open replaces the
    // presentation on screen, so the file asked for last is the one the teacher wants to see;
    // opening every earlier one first would only stack save questions and error boxes, and a
    // program sending requests without end could never pile them up.
    // A second start without a contents file only brings the window forward: it must not
    // push out a file that is waiting.
    if (QFileInfo(path).suffix().toUpper() != QLatin1String("KVT")) return;
    m_waitingOpen = path;
    if (!m_openRequestTimer) {
        m_openRequestTimer = new QTimer(this);
        m_openRequestTimer->setSingleShot(true);
        connect(m_openRequestTimer, &QTimer::timeout, this, [this] { RunWaitingOpenRequest(); });
    }
    if (!m_openRequestTimer->isActive()) m_openRequestTimer->start(0);
}

void TfrmCanvas::RunWaitingOpenRequest() {
    if (m_waitingOpen.isEmpty()) return;
    // Never inside another command, a question, an error box or a dialog: their event loops
    // deliver the timer too, and an open started there would run under them (and the next
    // request's box inside this one's, without end). Look again a little later.
    if (m_firstShow || m_projectCommandRunning || MessageBoxShown() || QApplication::activeModalWidget()) {
        m_openRequestTimer->start(100);
        return;
    }
    const QString path = std::exchange(m_waitingOpen, QString());
    RunProjectCommand([this, &path] { OpenRequest(path); });
    if (!m_waitingOpen.isEmpty()) m_openRequestTimer->start(0);
}

bool TfrmCanvas::RunProjectCommand(const std::function<void()>& command) {
    if (m_projectCommandRunning) {
        // A menu command while a presentation is being loaded or saved would work on lists
        // that are being rebuilt: refused rather than run later, when it may no longer be
        // what the teacher meant.
        QApplication::beep();
        return false;
    }
    m_projectCommandRunning = true;
    struct TRunning {
        bool& flag;
        ~TRunning() { flag = false; }
    } running{m_projectCommandRunning};
    try {
        command();
    } catch (const std::exception& ex) {
        TChalkonApp::ShowErrorBox(QString::fromUtf8(ex.what()));
    } catch (...) {
        TChalkonApp::ShowErrorBox(QStringLiteral("Unknown error"));
    }
    return true;
}

void TfrmCanvas::OpenRequest(const QString& requested) {
    QString path = requested;
    // The canonical spelling of an existing file (Linux has no short names; this resolves
    // "." and ".." and symbolic links the same way the search for the long name did).
    const QFileInfo info(path);
    if (info.exists() && info.isFile()) path = info.absoluteFilePath();
    if (QFileInfo(path).suffix().toUpper() != QLatin1String("KVT")) return;
    // Cancel at the save question keeps the presentation on screen: nothing is opened.
    if (ProjectIsModified() && !NoteCommands->AskSaveProject(false)) return;
    OpenProjectFile(path);
}

void TfrmCanvas::PrintJobNotice() {
    if (Tools->ScreenMode == ScreenModeWindow) LeaveWindowMode();
    if (m_returnFromDocument) BackFromDocument();
    move(0, y());
    StayOnTop::RaiseMainWindow();
    ShowImportWaiting();
}

void TfrmCanvas::ParkForPlayer() {
    // Hidden first: a window manager places a shown window back onto the screen.
    hide();
    move(ParkedForPlayer, y());
    m_parkedForPlayer = true;
}

void TfrmCanvas::CanvasRestore() {
    if (x() != ParkedForPlayer && !m_parkedForPlayer) return;
    m_parkedForPlayer = false;
    CloseRecordPalette();
    move(0, y());
    show();
    switch (Tools->ToolbarPosition) {
    case 4:
        if (const QScreen* s = QGuiApplication::primaryScreen())
            move(s->geometry().width() - width(), y());
        break;
    case 5:
        RestoreFloatingToolbarFromPark();
        break;
    default:
        move(0, y());
        break;
    }
}

bool TfrmCanvas::event(QEvent* e) {
    // Whatever raised this window (a click without a window manager, a show after window mode
    // or a park), the floating windows go back above it once it is up.
    if (e->type() == QEvent::WindowActivate || e->type() == QEvent::Show)
        QTimer::singleShot(0, this, [] { StayOnTop::RaiseCompanions(); });
    if (e->type() == QEvent::WindowActivate && m_returnFromDocument) {
        // Back from a document opened for printing.
        BackFromDocument();
    }
    return QWidget::event(e);
}

void TfrmCanvas::ParkForDocument() {
    if (Floating) Floating->frmFloatMain->HideWithPalettes();
    m_returnFromDocument = true;
    move(ParkedForDocument, y());
}

void TfrmCanvas::BackFromDocument() {
    m_returnFromDocument = false;
    if (Tools->ToolbarPosition == 5) ShowFloatingToolbarTopmost();
    move(0, y());
}

// ---------------------------------------------------------------------------------------------
// Painting

void TfrmCanvas::pbPaint(QPainter& painter, const QRect& rect) {
    Page.pbPaint(painter, rect, PageNumberInfo(), [this](QPainter& p) { PaintScreenOverlays(p); });
}

// ---------------------------------------------------------------------------------------------
// Pictures dropped from a file manager

namespace {
// The local files a drag carries, in its order.
QStringList DraggedFiles(const QMimeData* mime) {
    QStringList files;
    if (!mime || !mime->hasUrls()) return files;
    for (const QUrl& url : mime->urls())
        if (url.isLocalFile()) files << url.toLocalFile();
    return files;
}
} // namespace

void TfrmCanvas::pbDragOver(QDragMoveEvent* e) {
    // Only a drag that brings at least one picture is welcome; anything else shows the
    // refusing cursor instead of being dropped for nothing.
    const QStringList files = DraggedFiles(e->mimeData());
    const bool welcome = std::any_of(files.begin(), files.end(), [](const QString& f) {
        return CanReadPicture(f) || DirectImportKind(f) == TDirectImportKind::Document;
    });
    if (welcome && Tools->ScreenMode != ScreenModeWindow) {
        e->setDropAction(Qt::CopyAction);
        e->accept();
    } else {
        e->ignore();
    }
}

void TfrmCanvas::pbDragDrop(QDropEvent* e) {
    // A dropped picture goes onto the page where it is dropped (the gallery drags its pictures
    // this way too); a dropped PDF or PostScript document is imported as notes, its pages
    // through the page import dialog. Of several documents the first is imported: the dialog
    // handles one document at a time.
    QStringList readable, unreadable, documents;
    for (const QString& f : DraggedFiles(e->mimeData())) {
        if (DirectImportKind(f) == TDirectImportKind::Document) documents << f;
        else (CanReadPicture(f) ? readable : unreadable) << f;
    }
    if (readable.isEmpty() && documents.isEmpty()) {
        e->ignore();
        return;
    }
    e->setDropAction(Qt::CopyAction);
    e->accept();
    if (!documents.isEmpty()) {
        // After the drop has ended: the source program's drag must not wait on the dialog.
        const QString document = documents.first();
        QTimer::singleShot(0, this, [this, document] { ImportFileDirectly(document); });
    }
    if (readable.isEmpty()) return;
    // The page control's coordinates are page-bitmap pixels: scroll and zoom are in them.
    const QPoint at = e->position().toPoint();
    PlacePictureObjects(readable, &at);
    TNoteCommands::ReportUnreadablePictures(unreadable);
}

void TfrmCanvas::PlacePictureObjects(const QStringList& files, const QPoint* at) {
    // Several pictures dropped at once step down and right, so that each stays in sight.
    constexpr int CascadeStep = 20;
    std::vector<int> ids;
    for (const QString& f : files) {
        // Through the picture tool's path, as a press of that tool would place it.
        Figures->PicturePath = f;
        const int step = CascadeStep * int(ids.size());
        const TDrawObj& placed = at ? Figures->PlacePicture(at->x() + step, at->y() + step, f)
                                    : Figures->PlacePicture(-1, -1, f);
        ids.push_back(placed.Id);
    }
    if (ids.empty()) return;
    // The new pictures come selected with the select tool, ready to be moved or resized.
    Tools->SelectTool(ToolSelect);
    Selection->ClearSelection();
    for (auto it = ids.rbegin(); it != ids.rend(); ++it) Selection->SelectObject(Presentation.Drawing.Object(*it));
    RefreshPage(false, false);
}

// ---------------------------------------------------------------------------------------------
// Texts

void TfrmCanvas::ApplyTexts() {
    const std::pair<QAction*, int> menu[] = {
        {mnuNew, 800},       {mnuOpen, 801},      {mnuSave, 802},      {mnuSaveas, 803},
        {mnuSaveNote, 804},  {mnuPrintNote, 805}, {mnuSpotlight, 8061}, {mnuVk, 8062},
        {mnuWarpScreen, 8063}, {mnuLeft, 8071},   {mnuRight, 8072},    {mnuTop, 8073},
        {mnuBottom, 8074},   {mnuFloating, 8075}, {mnuSwapMode, 808},  {mnuConfig, 810},
        {mnuClose, 811}};
    for (auto [action, key] : menu) action->setText(LangText(u"Menu", key));
    mnuTools->setTitle(LangText(u"Menu", 806));
    mnuPosition->setTitle(LangText(u"Menu", 807));
    const std::pair<QAction*, int> popup[] = {
        {mnuCut, 1300}, {mnuCopy, 1301},      {mnuPaste, 1302}, {mnuDelete, 1303},
        {mnuSelectAll, 1304}, {mnuBtF, 1305}, {mnuStB, 1306}, {mnuBF, 1307}, {mnuSB, 1308}, {mnuReset, 1309}};
    for (auto [action, key] : popup) action->setText(LangText(u"Popup", key));
}

// ---------------------------------------------------------------------------------------------
// Steps filled by the subsystems that own them. Until then each does what a machine without
// that subsystem would: nothing, or the plain default.

void TfrmCanvas::SetupDefaultPrinter() {
    // The printer a teacher prints notes on at first is the one that was the default before
    // the virtual printer took that place.
    PrinterAtStart = QString::fromStdString(GetDefaultPrinterName());
    m_defaultPrinter.Setup();
}
void TfrmCanvas::RestoreDefaultPrinter() { m_defaultPrinter.Restore(); }
// The zoom controller watches the scroll box: scroll events while recording, navigator refresh.
void TfrmCanvas::WrapScrollBox() {
    TZoomHost zh;
    zh.Page = &Page;
    zh.Presentation = &Presentation;
    zh.Tools = Tools;
    zh.ScrollBox = ScrollBox1;
    zh.PageControl = pb;
    zh.RepaintPage = [this] { RefreshPage(true, true); };
    zh.PageResized = [this] {
        PenInput->CancelInput();
        Figures->CancelInput();
        Eraser->CancelInput();
        Selection->CancelDrag();
    };
    zh.ClearSelection = [this] { Selection->ClearSelection(); };
    zh.WindowSize = [this] { return size(); };
    zh.TopBottomHeight = [this] { return pnlTopBottom->height(); };
    zh.LeftRightWidth = [this] { return pnlLeftRight->width(); };
    Zoom = std::make_unique<TZoom>(zh);
    Tools->Hooks.ZoomCommand = [this](int c) { Zoom->ZoomCommand(c); };
    // Ctrl with the wheel zooms around the pointer; the wheel alone scrolls the page.
    ScrollBox1->viewport()->installEventFilter(new TWheelZoomFilter(ScrollBox1->viewport(), [this](int steps, QPoint at) {
        if (Tools->ScreenMode == ScreenModeNote) Zoom->WheelZoom(steps, at);
    }));
    Presentation.Hooks.ResetZoom = [this] { Zoom->ResetZoom(); };
    using Mods = Qt::KeyboardModifiers;
    TPenInputHost& h = PenInput->Host;
    h.ZoomRectDown = [this](int x, int y, Mods) { Zoom->ZoomRectDown(x, y); };
    h.ZoomRectMove = [this](int x, int y, Mods) { Zoom->ZoomRectMove(x, y); };
    h.ZoomRectUp = [this](int x, int y, Mods) { Zoom->ZoomRectUp(x, y); };
    h.NavigatorRefresh = [this] { Zoom->NavigatorRefresh(); };
    h.FloatingHover = [this](int segment) {
        if (Floating) Floating->frmFloatMain->FloatingHover(segment);
    };
}

void TfrmCanvas::PageAreaShown(const QRect&) {
    if (Zoom) Zoom->PageAreaShown();
}
void TfrmCanvas::EnumerateCaptureDevices() {
    RefreshCaptureDevices();
    Recording->Capture();
}
void TfrmCanvas::RefreshCaptureDevices() {
    // Both fail at once when there is no sound server or camera, so the start is not held up.
    AudioDevices = EnumerateAudioCaptureDevices();
    VideoDevices = EnumerateVideoCaptureDevices();
}
void TfrmCanvas::CreateFloatingWindows() {
    Floating = ::CreateFloatingWindows(Tools, pm1);
    Floating->frmFloatMain->OpeningProject = [this] { return Presentation.OpeningProject; };
    Floating->frmFloatNote->CaptureScreen = [this] { RunProjectCommand([this] { CaptureScreen(); }); };
    RegisterFloatToolbarHooks(*Floating, [this] {
        if (Zoom) Zoom->KeepNavigatorOnTop();
    });
}
void TfrmCanvas::OpenTabletReader() {
    Tablet = std::make_unique<TTabletPen>(this);
    Tablet->OpenContext(true);
    PenInput->Host.Tablet = Tablet.get();
}

void TfrmCanvas::CloseTabletReader() {
    if (!Tablet) return;
    PenInput->Host.Tablet = nullptr;
    Tablet->CloseContext();
    Tablet.reset();
}
void TfrmCanvas::StartUpdateCheck() {
    if (!WebUpdate) WebUpdate = new TWebUpdate(this, [this] { return m_firstShow || m_projectCommandRunning; });
    WebUpdate->Start();
}
void TfrmCanvas::StopRecording() {
    if (Recording) Recording->StopForClose();
}
void TfrmCanvas::CloseRecordPalette() {
    if (Floating) Floating->frmFloatRec->hide();
}
void TfrmCanvas::ShowImportWaiting() {
    if (!frmTiffImport) frmTiffImport = new TfrmTiffImport(Presentation, Page, this);
    frmTiffImport->ResetToWaiting();
    if (PictureImport) frmTiffImport->PictureImport = true;
    PictureImport = false;
    frmTiffImport->show();
    frmTiffImport->raise();
    frmTiffImport->activateWindow();
}
void TfrmCanvas::ImportFileDirectly(const QString& path) {
    if (Tools->ScreenMode == ScreenModeWindow) LeaveWindowMode();
    if (m_returnFromDocument) BackFromDocument();
    ShowImportWaiting();
    if (!DirectImport) DirectImport = new TDirectImport(frmTiffImport, this);
    DirectImport->Start(path);
}

void TfrmCanvas::SetToolbarPosition(int position) { DockedBar->SetToolbarPosition(position); }

// ---------------------------------------------------------------------------------------------
// What the features ask of the window

void TfrmCanvas::ResetPageZoom() {
    if (Zoom && Zoom->ZoomFactor() != 1.0f) Zoom->ResetZoom();
}

void TfrmCanvas::SaveProjectWithProgress(const QString& path, const QByteArray* contentsHeader) {
    NoteCommands->SaveProject(path, contentsHeader);
}

QPoint TfrmCanvas::PageToViewport(const QPoint& onPage) const { return pb->mapTo(ScrollBox1->viewport(), onPage); }

void TfrmCanvas::SetFileCommandsEnabled(bool enabled) {
    for (QAction* a : {mnuNew, mnuOpen, mnuSave, mnuSaveas, mnuSaveNote, mnuPrintNote, mnuTools->menuAction(),
                       mnuPosition->menuAction(), mnuConfig})
        a->setEnabled(enabled);
}

bool TfrmCanvas::SaveCommandEnabled() const { return mnuSave->isEnabled(); }

void TfrmCanvas::SetSaveCommandEnabled(bool enabled) { mnuSave->setEnabled(enabled); }

QPoint TfrmCanvas::CurrentFloatingToolbarPos() const {
    if (Floating) {
        // Parked for the player, the ring is out of sight; it belongs where it was.
        if (m_parkedForPlayer && Recording && Tools->ToolbarPosition == 5)
            return {Recording->ParkedRingLeft, Floating->frmFloatMain->y()};
        return Floating->frmFloatMain->pos();
    }
    return {Settings.Position.FloatingX, Settings.Position.FloatingY};
}

void TfrmCanvas::RestoreFloatingToolbarFromPark() {
    if (Recording) Recording->RestoreRingFromPark();
}
void TfrmCanvas::ShowFloatingToolbarTopmost() {
    if (Floating) Floating->frmFloatMain->show();
    FloatToolbarTopmost();
}

// ---------------------------------------------------------------------------------------------
// Presentation

void TfrmCanvas::ConnectPresentation() {
    Page.Screen = this;
    NoteCommands = std::make_unique<TNoteCommands>(this, Presentation, Page);
    TPresentationHooks& h = Presentation.Hooks;
    h.PageReplaced = [this] { PageReplaced(); };
    h.RepaintWholePage = [this] { RefreshPage(false, false); };
    h.SetSaveEnabled = [this](bool enabled) { mnuSave->setEnabled(enabled); };
    h.Busy = [](bool busy) {
        if (busy)
            QGuiApplication::setOverrideCursor(Qt::WaitCursor);
        else
            QGuiApplication::restoreOverrideCursor();
    };
    h.LeaveWindowMode = [this] { LeaveWindowMode(); };
    h.ResetTools = [this] {
        // The colour the teacher chose stays across New and Open, and is the one stored at
        // exit; only the first presentation of a run takes it from the settings.
        if (m_penColorApplied) Settings.Pen.Color = Tools->PenColorIndex;
        Tools->ResetForPresentation(Settings.Pen.Color);
        m_penColorApplied = true;
    };
    h.SelectFreePen = [this] { Tools->SelectTool(ToolFreePen); };
    h.UpdatePagingButtons = [this](bool prev, bool next) {
        Tools->NoteChanged(Presentation.CurrentNote, Presentation.NoteCount(),
                           Presentation.CurrentNoteName);
        Q_UNUSED(prev);
        Q_UNUSED(next);
    };

    NoteCommands->InsertPictureObjects = [this](const QStringList& files) { PlacePictureObjects(files, nullptr); };

    connect(mnuNew, &QAction::triggered, this, [this] { RunProjectCommand([this] { NoteCommands->mnuNewClick(); }); });
    connect(mnuOpen, &QAction::triggered, this, [this] { RunProjectCommand([this] { NoteCommands->mnuOpenClick(); }); });
    connect(mnuSave, &QAction::triggered, this, [this] { RunProjectCommand([this] { NoteCommands->mnuSaveClick(); }); });
    connect(mnuSaveas, &QAction::triggered, this,
            [this] { RunProjectCommand([this] { NoteCommands->mnuSaveasClick(); }); });
    connect(mnuSaveNote, &QAction::triggered, this, [this] { RunProjectCommand([this] { mnuSaveNoteClick(*this); }); });
    connect(mnuPrintNote, &QAction::triggered, this, [this] { RunProjectCommand([this] { mnuPrintNoteClick(*this); }); });
    connect(mnuConfig, &QAction::triggered, this, [this] { RunProjectCommand([this] { mnuConfigClick(*this); }); });
    connect(mnuVk, &QAction::triggered, this, [] { StartOnScreenKeyboard(); });
    CreateSpotAndBlind();
}

void TfrmCanvas::ShowGallery() {
    if (!Gallery) {
        TfrmGallery::THost host;
        host.PlaceCentred = [this](const QString& path) { PlaceGalleryPicture(path); };
        host.SetBackground = [this](const QString& path) { RunProjectCommand([this, &path] { NoteCommands->SetNoteImage(path); }); };
        host.Recording = [this] { return Presentation.LectureRecording(); };
        Gallery = new TfrmGallery(host, this);
        StayOnTop::Add(Gallery);
    }
    if (!Gallery->TreeBuilt()) {
        Gallery->BuildTree();
        // The program's own folder holds its pictures in sub-folders: open it at the first.
        QTreeWidgetItem* first = Gallery->tv1->topLevelItem(0);
        first->setExpanded(true);
        if (TfrmGallery::PictureFiles(TfrmGallery::ClipartFolder()).isEmpty() && first->childCount() > 0)
            first = first->child(0);
        Gallery->tv1->setCurrentItem(first);
        Gallery->tv1Click(first);
    }
    // Where it covers neither the docked toolbar nor the floating ring, on the screen: beside
    // a docked bar on the left or right, else on the side away from the ring (the right edge
    // when there is none), and below a ring in the upper half.
    Gallery->adjustSize();
    const QRect area = screen() ? screen()->availableGeometry() : geometry();
    // Before its first showing the window manager has not framed it yet: allow for a title bar.
    const QSize frame = Gallery->frameGeometry().size() == Gallery->size() ? QSize(8, 32) : QSize();
    const QSize size = (Gallery->frameGeometry().size() + frame).boundedTo(area.size());
    const int position = Tools->ToolbarPosition;
    const QWidget* ring = position == 5 && Floating ? Floating->frmFloatMain : nullptr;
    const int margin = position == 3 || position == 4 ? pnlLeftRight->width() + 5 : 5;
    const bool atLeft = position == 4 || (ring && ring->geometry().center().x() > area.center().x());
    const int x = atLeft ? area.left() + margin : area.right() - size.width() - margin;
    int y = area.top() + (area.height() - size.height()) / 2;
    if (ring && ring->geometry().center().y() < area.center().y()) y = area.bottom() - size.height() - 5;
    else if (ring) y = area.top() + 5;
    Gallery->move(x, std::max(area.top(), y));
    Gallery->show();
    Gallery->raise();
    Tools->ReselectFigureTool();
    FloatToolbarTopmost();
}

void TfrmCanvas::PlaceGalleryPicture(const QString& path) {
    try {
        RequireWorkArea();
    } catch (const std::exception& ex) {
        TChalkonApp::ShowErrorBox(QString::fromUtf8(ex.what()));
        return;
    }
    QImageReader reader(path);
    reader.setAutoTransform(true);
    QSize picture = reader.size();
    if (!picture.isValid()) picture = reader.read().size();
    if (!picture.isValid()) {
        TNoteCommands::ReportUnreadablePictures({path});
        return;
    }
    if (reader.transformation() & QImageIOHandler::TransformationRotate90) picture.transpose();
    // Centred on the window when it fits, else at the top-left corner.
    const QPoint at(width() > picture.width() ? (width() - picture.width()) / 2 : 0,
                    height() > picture.height() ? (height() - picture.height()) / 2 : 0);
    Tools->SelectTool(ToolImage);
    PlacePictureObjects({path}, &at);
}

void TfrmCanvas::ConnectPenInput() {
    TPenInputHost host(Presentation, Page);
    host.Tools = [this] { return PenToolsOf(*Tools); };
    host.ScrollPosition = [this] { return ScrollPosition(); };
    host.UpdateScreen = [this](const QRect& r, bool now) { UpdatePageArea(r, now); };
    host.OpenPopupMenu = [this](const QPoint& g) { mnuPopup->popup(g); };
    host.SetCursor = [this](const QCursor& c) { pb->setCursor(c); };
    PenInput = std::make_unique<TPenInput>(host);
    pb->OnMouseDown = [this](QMouseEvent* e) {
        // Nothing is drawn on a page whose notes could not be kept: say so instead.
        try {
            RequireWorkArea();
        } catch (const std::exception& ex) {
            TChalkonApp::ShowErrorBox(QString::fromUtf8(ex.what()));
            return;
        }
        PenInput->pbMouseDown(e);
    };
    pb->OnMouseMove = [this](QMouseEvent* e) { PenInput->pbMouseMove(e); };
    pb->OnMouseUp = [this](QMouseEvent* e) { PenInput->pbMouseUp(e); };
    pb->OnTablet = [this](QTabletEvent* e) { PenInput->TabletEvent(e); };

    TFigureInputHost fh(Presentation, Page);
    fh.Input = PenInput.get();
    fh.Tools = [this] { return PenToolsOf(*Tools); };
    fh.ScrollPosition = [this] { return ScrollPosition(); };
    fh.UpdateScreen = [this](const QRect& r, bool now) { UpdatePageArea(r, now); };
    fh.WindowSize = [this] { return size(); };
    fh.NavigatorRefresh = [this] {
        if (Zoom) Zoom->NavigatorRefresh();
    };
    fh.CentringArea = [this] {
        const QScreen* s = screen();
        if (!s) return rect();
        return Settings.Position.UseDual ? s->virtualGeometry() : s->geometry();
    };
    Figures = std::make_unique<TFigureInput>(fh);

    TEraserInputHost eh(Presentation, Page);
    eh.ScrollPosition = [this] { return ScrollPosition(); };
    eh.UpdateScreen = [this](const QRect& r, bool now) { UpdatePageArea(r, now); };
    eh.RefreshPage = [this](bool repaint, bool now) { RefreshPage(repaint, now); };
    Eraser = std::make_unique<TEraserInput>(eh);

    using Mods = Qt::KeyboardModifiers;
    TPenInputHost& h = PenInput->Host;
    h.PlaceImage = [this](int x, int y, Mods) { Figures->PlaceImage(x, y); };
    h.FigureDown = [this](int x, int y, Mods) { Figures->FigureDown(x, y); };
    h.FigureMove = [this](int x, int y, Mods) { Figures->FigureMove(x, y); };
    h.FigureUp = [this](int x, int y, Mods) { Figures->FigureUp(x, y); };
    h.EraseObjectDown = [this](int x, int y, Mods) { Eraser->EraseObjectDown(x, y); };
    h.EraseRegionDown = [this](int x, int y, Mods) { Eraser->EraseRegionDown(x, y); };
    h.EraseRegionMove = [this](int x, int y, Mods) { Eraser->EraseRegionMove(x, y); };
    h.EraseRegionUp = [this](int x, int y, Mods) { Eraser->EraseRegionUp(x, y); };
    // The eraser palette asks before erasing everything; the hook only erases.
    Tools->Hooks.EraseAllObjects = [this] { Eraser->EraseAll(); };
}

// What is drawn over the page copy on the screen only, never into PageBitmap.
void TfrmCanvas::PaintScreenOverlays(QPainter& p) {
    PenInput->PaintPreview(p);
    Figures->PaintOverlay(p);
    Eraser->PaintOverlay(p);
    if (Tools->CurrentTool != ToolMoveAll) Selection->PaintSelectionFrame(p);
}

void TfrmCanvas::ConnectToolbars() {
    DockedBar = new TDockedToolbar(pnlTopBottom, pnlLeftRight, Tools, tmrBtn, this);
    DockedBar->PositionMenu = {mnuBottom, mnuTop, mnuLeft, mnuRight, mnuFloating};
    DockedBar->MainMenu = pm1;
    DockedBar->ConnectPositionMenu();

    TToolHooks& h = Tools->Hooks;
    h.RepaintPage = [this] { RefreshPage(false, false); };
    h.NewNote = [this](int kind) { NoteCommands->NewNote(kind); };
    h.PreviousNote = [this] { NoteCommands->btnPrevMouseUp(); };
    h.NextNote = [this] { NoteCommands->btnNextMouseUp(); };
    h.ShowNoteList = [this] { NoteCommands->btnPaperListClick(); };
    h.LoadImages = [this] { NoteCommands->InsertPictures(); };
    h.ShowClipart = [this] { ShowGallery(); };
    h.ImportOffice = [this] { ImportDocument(*this); };
    Recording = std::make_unique<TRecordingControl>(*this);
    h.StartRecording = [this] { RunProjectCommand([this] { Recording->Record(); }); };
    h.StopRecording = [this] { RunProjectCommand([this] { Recording->Stop(); }); };
    h.ToggleVideoPreview = [this] { Recording->ToggleVideoPreview(); };
    h.EnterWindowMode = [this](int kind) { EnterWindowMode(kind); };
    h.LeaveWindowMode = [this] { LeaveWindowMode(); };
    connect(mnuSwapMode, &QAction::triggered, this, [this] { ToggleWindowMode(); });
    h.ToolbarPlaced = [this](int position) {
        Settings.Option.ToolPos = position;
        LayoutScrollBox();
        PageReplaced();
        RefreshPage(false, false);
    };
    connect(mnuPopup, &QMenu::aboutToShow, this, [this] { mnuPopupPopup(); });
}

void TfrmCanvas::ConnectSelection() {
    TSelectionHost sh(Presentation, Page);
    sh.CurrentTool = [this] { return int(Tools->CurrentTool); };
    sh.UpdateScreen = [this](const QRect& r, bool now) { UpdatePageArea(r, now); };
    sh.RefreshPage = [this](bool repaint, bool now) { RefreshPage(repaint, now); };
    sh.SetCursor = [this](const QCursor& c) { pb->setCursor(c); };
    sh.OpenPopupMenu = [this](const QPoint& g) { mnuPopup->popup(g); };
    sh.SelectTool = [this](quint8 t) { Tools->SelectTool(t); };
    sh.EndPress = [this] { PenInput->PenIsDown = false; };
    Selection = std::make_unique<TSelectionInput>(sh);

    using Mods = Qt::KeyboardModifiers;
    TPenInputHost& h = PenInput->Host;
    h.SelectDown = [this](int x, int y, Mods m) { Selection->SelectDown(x, y, m); };
    h.SelectMove = [this](int x, int y, Mods m) { Selection->SelectMove(x, y, m); };
    h.SelectUp = [this](int x, int y, Mods m) { Selection->SelectUp(x, y, m); };
    h.MoveAllDown = [this](int x, int y, Mods m) { Selection->MoveAllDown(x, y, m); };
    h.MoveAllMove = [this](int x, int y, Mods m) { Selection->MoveAllMove(x, y, m); };
    h.MoveAllUp = [this](int x, int y, Mods m) { Selection->MoveAllUp(x, y, m); };
    h.HoverHandles = [this](int x, int y, Mods m) { return Selection->HoverHandles(x, y, m); };

    Tools->Hooks.ClearSelection = [this] { return Selection->ClearSelection(); };
    Presentation.Hooks.ClearSelection = [this] { Selection->ClearSelection(); };
    Presentation.Hooks.ClearClipboard = [this] {
        Selection->Sel.EmptyClipboard();
        Selection->Sel.PasteCount = 0;
    };
    Eraser->Host.ClearSelection = [this] { Selection->ClearSelection(); };

    const std::pair<QAction*, void (TSelectionInput::*)()> commands[] = {
        {mnuCut, &TSelectionInput::mnuCutClick},       {mnuCopy, &TSelectionInput::mnuCopyClick},
        {mnuPaste, &TSelectionInput::mnuPasteClick},   {mnuDelete, &TSelectionInput::mnuDeleteClick},
        {mnuSelectAll, &TSelectionInput::mnuSelectAllClick},
        {mnuBtF, &TSelectionInput::mnuBtFClick},       {mnuBF, &TSelectionInput::mnuBFClick},
        {mnuStB, &TSelectionInput::mnuStBClick},       {mnuSB, &TSelectionInput::mnuSBClick},
        {mnuReset, &TSelectionInput::mnuResetClick}};
    for (auto [action, handler] : commands)
        connect(action, &QAction::triggered, this, [this, handler] { (Selection.get()->*handler)(); });
}

void TfrmCanvas::mnuPopupPopup() {
    Selection->mnuPopupPopup(
        {mnuCut, mnuCopy, mnuPaste, mnuDelete, mnuSelectAll, mnuBtF, mnuBF, mnuReset, mnuStB, mnuSB});
}

void TfrmCanvas::resizeEvent(QResizeEvent* e) {
    QWidget::resizeEvent(e);
    LayoutScrollBox();
    if (Tools) NoteNumber->Sync();
}

void TfrmCanvas::LayoutScrollBox() {
    // The page's scroll area ends where a docked bar begins: no part of the page and no scroll
    // bar is under the bar, whichever edge it is docked at.
    QRect area = rect();
    if (!pnlTopBottom->isHidden()) {
        const QRect row = pnlTopBottom->geometry();
        if (row.top() <= 0) area.setTop(row.bottom() + 1);
        else area.setBottom(row.top() - 1);
    } else if (!pnlLeftRight->isHidden()) {
        const QRect column = pnlLeftRight->geometry();
        if (column.left() <= 0) area.setLeft(column.right() + 1);
        else area.setRight(column.left() - 1);
    }
    ScrollBox1->setGeometry(area);
}

void TfrmCanvas::CreatePageBitmap() {
    Page.CreatePageBitmap(size());
    Presentation.WindowSize = size();
    PageReplaced();
}

// The page control always has the size of PageBitmap; the scroll box shows part of it.
namespace {
// How long the window must have shown a note before its neighbours are painted ahead.
constexpr int CacheAheadDelayMs = 300;
} // namespace

void TfrmCanvas::PageReplaced() {
    PenInput->CancelInput();
    Figures->CancelInput();
    Eraser->CancelInput();
    if (Selection) Selection->CancelDrag();
    pb->resize(Page.PageBitmap.size());
    // Each bar only where the page goes beyond the view on its axis, zoomed or not: a page
    // from a wider screen needs its horizontal bar at 100 % too, a smaller one needs none.
    ScrollBox1->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    ScrollBox1->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    ScrollBox1->verticalScrollBar()->setValue(0);
    NoteNumber->Sync();
    // A new note is shown: its neighbours are painted ahead once the window is idle.
    if (!m_cacheAheadTimer) {
        m_cacheAheadTimer = new QTimer(this);
        m_cacheAheadTimer->setSingleShot(true);
        connect(m_cacheAheadTimer, &QTimer::timeout, this, [this] { CacheNotesAhead(); });
    }
    m_cacheAheadTimer->start(CacheAheadDelayMs);
}

void TfrmCanvas::CacheNotesAhead() {
    // Never while the teacher is drawing or a long operation runs: try again a little later.
    if (QGuiApplication::mouseButtons() != Qt::NoButton || QGuiApplication::overrideCursor() ||
        Presentation.OpeningProject) {
        m_cacheAheadTimer->start(CacheAheadDelayMs);
        return;
    }
    for (int n : Presentation.NotesToCacheAhead()) {
        bool painted = false;
        try {
            painted = Presentation.CacheNote(Page, n);
        } catch (const std::exception& e) {
            // A cache is only a help: the note is painted when shown instead.
            qCDebug(lcShell) << "Note" << n << "not cached ahead:" << e.what();
        }
        if (painted) {
            // One note per turn: input waiting meanwhile is handled before the next one.
            m_cacheAheadTimer->start(0);
            return;
        }
    }
}

void TfrmCanvas::NewPresentationAtStart() {
    Presentation.NewPresentation(Page);
    Page.WorkFolder = WorkFolder;
}

void TfrmCanvas::OpenProjectFile(const QString& path) { NoteCommands->OpenProject(path); }
bool TfrmCanvas::ProjectIsModified() const { return Presentation.ProjectModified; }
bool TfrmCanvas::AskSaveProjectForced() { return NoteCommands->AskSaveProject(true); }

void TfrmCanvas::ReleasePresentation() {
    // The selection and the clipboard point into the lists: they go first.
    Selection->ClearSelection();
    Selection->Sel.EmptyClipboard();
    Presentation.Drawing.Clear();
    ClearRecordingRecords(Presentation);
    Presentation.NoteList.clear();
    Presentation.NoteCacheList.clear();
}

void TfrmCanvas::RefreshPage(bool repaint, bool updateNow) {
    Page.RefreshPage(repaint, updateNow, Presentation.Drawing, Presentation.CurrentNote);
}

void TfrmCanvas::UpdatePageArea(const QRect& rect, bool immediately) {
    NoteNumber->Sync();
    if (immediately)
        pb->repaint(rect);
    else
        pb->update(rect);
}

QPoint TfrmCanvas::ScrollPosition() const {
    return {ScrollBox1->horizontalScrollBar()->value(), ScrollBox1->verticalScrollBar()->value()};
}

QSize TfrmCanvas::ViewSize() const { return ScrollBox1->size(); }

TPageNumberInfo TfrmCanvas::PageNumberInfo() const {
    TPageNumberInfo info;
    info.CurrentNote = Presentation.CurrentNote;
    info.NoteCount = Presentation.NoteCount();
    info.WindowSize = size();
    info.ToolbarPosition = Tools->ToolbarPosition;
    info.TopPanelHeight = pnlTopBottom->isVisible() && info.ToolbarPosition == 2 ? pnlTopBottom->height() : 0;
    info.SidePanelWidth = pnlLeftRight->isVisible() && info.ToolbarPosition == 4 ? pnlLeftRight->width() : 0;
    info.OnPageControl = false;
    info.VerticalBar = ScrollBox1->verticalScrollBar()->isVisible() ? 1 : 0;
    return info;
}
