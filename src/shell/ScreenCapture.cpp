// The main window's screen tools: the spotlight and the blind of the Tools menu, the screen
// capture into a new note and the region capture onto the current note.
#include "shell/Canvas.h"

#include "base/Lang.h"
#include "base/SysUtils.h"
#include "base/WorkArea.h"
#include "desktop/CaptureSelection.h"
#include "desktop/SpotBlind.h"
#include "desktop/WinMode.h"
#include "widgets/MsgBox.h"
#include "widgets/StayOnTop.h"

#include <QApplication>
#include <QEventLoop>
#include <QFile>
#include <QMenu>
#include <QPointer>
#include <QTimer>

#include <exception>
#include <stdexcept>

namespace {

// Lets the desktop redraw (and the compositor catch up) while waiting.
void Pause(int ms) {
    if (ms <= 0) {
        QCoreApplication::processEvents();
        return;
    }
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec(QEventLoop::ExcludeUserInputEvents);
}

// Every window of ours that is on the screen steps aside while the screen is taken, and
// comes back afterwards (menus and hints do not: they were closed).
class THiddenWindows {
public:
    THiddenWindows() {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            if (!w->isVisible()) continue;
            const Qt::WindowType type = w->windowType();
            w->hide();
            if (type == Qt::Popup || type == Qt::ToolTip || qobject_cast<QMenu*>(w)) continue;
            m_windows << w;
        }
    }
    ~THiddenWindows() { ShowAgain(); }
    void ShowAgain() {
        // The main window first: the companions go above it.
        for (const QPointer<QWidget>& w : m_windows)
            if (w && w == StayOnTop::MainWindow()) w->show();
        for (const QPointer<QWidget>& w : m_windows)
            if (w && w != StayOnTop::MainWindow()) w->show();
        if (!m_windows.isEmpty()) StayOnTop::RaiseCompanions();
        m_windows.clear();
    }

private:
    QList<QPointer<QWidget>> m_windows;
};

struct TWaitCursor {
    TWaitCursor() { QGuiApplication::setOverrideCursor(Qt::WaitCursor); }
    ~TWaitCursor() { QGuiApplication::restoreOverrideCursor(); }
};

} // namespace

// ---------------------------------------------------------------------------------------------
// Spotlight and blind

void TfrmCanvas::CreateSpotAndBlind() {
    frmSpot = new TfrmSpot();
    frmWarp = new TfrmWarp();
    auto closeRingPalette = [this] {
        if (Tools->ToolbarPosition == 5 && Floating && Floating->frmFloatMain->AnyPaletteOpen()) {
            Floating->frmFloatMain->ClosePalettes();
            Floating->frmFloatMain->SetActiveSegment(0);
        }
    };
    frmSpot->OnPointerMove = closeRingPalette;
    frmWarp->OnPointerMove = closeRingPalette;
    auto enableItems = [this] {
        mnuSpotlight->setEnabled(true);
        mnuWarpScreen->setEnabled(true);
    };
    frmSpot->OnClosed = enableItems;
    frmWarp->OnClosed = enableItems;
    // The floating ring's menu is this same menu: its items follow.
    connect(mnuSpotlight, &QAction::triggered, this, [this] { mnuSpotlightClick(); });
    connect(mnuWarpScreen, &QAction::triggered, this, [this] { mnuWarpScreenClick(); });
    Presentation.Hooks.CloseSpotAndBlind = [this] { CloseSpotAndBlind(); };
}

void TfrmCanvas::DestroySpotAndBlind() {
    Presentation.Hooks.CloseSpotAndBlind = {};
    delete frmSpot;
    frmSpot = nullptr;
    delete frmWarp;
    frmWarp = nullptr;
}

TCoverHost TfrmCanvas::CoverHost() const {
    TCoverHost host;
    host.Main = geometry();
    host.ToolbarPosition = Tools->ToolbarPosition;
    host.TopBottomHeight = pnlTopBottom->height();
    host.LeftRightWidth = pnlLeftRight->width();
    host.LeftRightLeft = pnlLeftRight->x();
    return host;
}

void TfrmCanvas::mnuSpotlightClick() {
    if (!frmSpot) return;
    frmSpot->Place(CoverPlacement(CoverHost()));
    frmSpot->show();
    frmSpot->raise();
    StayOnTop::RaiseCompanions();
    mnuSpotlight->setEnabled(false);
    mnuWarpScreen->setEnabled(false);
}

void TfrmCanvas::mnuWarpScreenClick() {
    if (!frmWarp) return;
    const TCoverHost host = CoverHost();
    frmWarp->ToolbarPosition = host.ToolbarPosition;
    frmWarp->TopBottomHeight = host.TopBottomHeight;
    frmWarp->Place(CoverPlacement(host));
    frmWarp->show();
    frmWarp->raise();
    StayOnTop::RaiseCompanions();
    mnuSpotlight->setEnabled(false);
    mnuWarpScreen->setEnabled(false);
}

void TfrmCanvas::CloseSpotAndBlind() {
    if (frmSpot && frmSpot->isVisible()) frmSpot->close();
    if (frmWarp && frmWarp->isVisible()) frmWarp->close();
}

// ---------------------------------------------------------------------------------------------
// Captures

void TfrmCanvas::CaptureScreen() {
    TWaitCursor wait;
    pm1->hide();
    CloseSpotAndBlind();
    QImage screen;
    QString why;
    {
        THiddenWindows hidden;
        // The desktop repaints what our windows covered before it is taken.
        Pause(CaptureWaitMs);
        screen = GrabDesktop(&why);
    }
    const bool windowMode = Tools->ScreenMode == ScreenModeWindow;
    std::exception_ptr failure;
    try {
        if (screen.isNull())
            throw std::runtime_error(why.isEmpty() ? std::string("The screen could not be captured.") : why.toStdString());
        Presentation.NewScreenNote(Page, screen);
        Presentation.SetModified();
    } catch (...) {
        failure = std::current_exception();
    }
    if (windowMode) LeaveWindowMode();
    Tools->SelectTool(ToolFreePen);
    RefreshPage(false, false);
    if (failure) std::rethrow_exception(failure);
}

void TfrmCanvas::CaptureRegions() {
    pm1->hide();
    CloseSpotAndBlind();
    // From the window-mode strip the overlay steps aside for the frozen screen (its hook lets
    // go of the pointer, or it would take the clicks meant for the capture and its question).
    const QPointer<TfrmWinMode> overlay = Tools->ScreenMode == ScreenModeWindow ? frmWinMode : nullptr;
    if (overlay) overlay->SuspendForCapture();
    int lastId = -1;
    bool backToNotes = true; // No: the notes come back
    // Whatever ends the capture without the notes (Cancel, nothing dragged, an error) brings
    // the overlay back as it was, with its ink.
    struct TResume {
        QPointer<TfrmWinMode> overlay;
        bool armed = true;
        ~TResume() {
            if (armed && overlay) overlay->ResumeAfterCapture();
        }
    } resume{overlay};
    {
        THiddenWindows hidden;
        Pause(CaptureWaitMs > 0 ? 100 : 0);
        for (;;) {
            QImage region;
            {
                TCaptureRectForm form(CaptureSnapshot ? CaptureSnapshot() : QImage());
                // Never a black screen to choose from: say why there is none.
                if (form.Snapshot.isNull())
                    throw std::runtime_error(form.GrabFailure.isEmpty() ? std::string("The screen could not be captured.")
                                                                        : form.GrabFailure.toStdString());
                if (form.exec() == QDialog::Accepted) region = form.Result;
            }
            // The right button, Escape, or a click without a drag: nothing to place, and in
            // window mode the teacher goes on there, as after Cancel.
            if (region.isNull()) {
                backToNotes = !overlay;
                break;
            }
            const int answer =
                ShowMsg(LangText(u"Messages", 135), TMsgDlgType::Confirmation, TMsgButtons::YesNoCancel);
            if (answer != mrYes && answer != mrNo) {
                // Cancel drops this region; in window mode the teacher goes on there.
                backToNotes = !overlay;
                break;
            }
            const QString file = TempFolder + QStringLiteral("SelCap_") + TimeStampName() + QStringLiteral(".bmp");
            if (!region.convertToFormat(QImage::Format_RGB32).save(file, "BMP"))
                throw std::runtime_error(QString("Cannot create file \"%1\"").arg(file).toStdString());
            Figures->PicturePath = file;
            lastId = Figures->PlacePicture(-1, -1, file).Id;
            if (overlay) overlay->RegionCaptureInserted = true;
            QFile::remove(file); // the work folder holds the picture's copy
            if (answer == mrNo) break;
            Pause(CaptureWaitMs > 0 ? 100 : 0); // Yes: the next region
        }
    }
    if (overlay && !backToNotes) return; // the overlay comes back (resume); the notes stay hidden
    resume.armed = false;
    if (overlay && Tools->ScreenMode == ScreenModeWindow) LeaveWindowMode();
    if (lastId >= 0) {
        // The last region comes selected, ready to be moved or resized.
        Tools->SelectTool(ToolSelect);
        Selection->ClearSelection();
        Selection->SelectObject(Presentation.Drawing.Object(lastId));
    } else if (backToNotes) {
        Tools->SelectTool(ToolFreePen);
    }
    RefreshPage(false, false);
}
