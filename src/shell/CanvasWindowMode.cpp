// Window mode as the main window drives it: entering hides the notes and lays the overlay over
// the desktop; leaving closes it and brings the notes back as they were.
#include "desktop/WinMode.h"
#include "gallery/Gallery.h"
#include "platform/Log.h"
#include "shell/Canvas.h"
#include "widgets/MsgBox.h"

#include <QApplication>
#include <QTimer>

void TfrmCanvas::ToggleWindowMode() {
    const int row = (Tools->ToolbarPosition == 3 || Tools->ToolbarPosition == 4) ? 1 : 0;
    Tools->SwapScreenMode(row);
}

void TfrmCanvas::EnterWindowMode(int kind) {
    QString why;
    if (!WindowModeAvailable(&why)) {
        // No way to see through the overlay: a grey screen would hide the desktop it is for.
        Tools->NoteModeEntered();
        ShowMsg(why, TMsgDlgType::Warning, TMsgButtons::Ok);
        return;
    }
    // The spotlight and the blind belong to the notes: the desktop is worked on bare.
    CloseSpotAndBlind();
    Tools->ScreenMode = ScreenModeWindow;
    if (Zoom && Zoom->ZoomFactor() != 1.0f) Zoom->ZoomCommand(4);
    if (Tools->ToolbarPosition == 5) {
        m_posBeforeWindowMode = pos();
        if (Tools->Hooks.HideFloatingToolbar) Tools->Hooks.HideFloatingToolbar();
    }
    m_galleryBeforeWindowMode = Gallery && Gallery->isVisible();
    if (m_galleryBeforeWindowMode) Gallery->close();

    if (frmWinMode) {
        frmWinMode->CloseForLeave();
        delete frmWinMode.data();
    }
    auto* overlay = new TfrmWinMode(kind, Tools->PenColor, Tools->PenWidth);
    frmWinMode = overlay;
    overlay->OnRestore = [this] { Tools->SwapScreenMode(0); };
    overlay->OnPenColor = [this](TColor c) { Tools->SetPenColor(c); };
    overlay->OnPenWidth = [this](int w) { Tools->SetPenWidth(w); };
    // After the button's own handling has ended: a capture may close the overlay.
    overlay->OnScreenCapture = [this] { QTimer::singleShot(0, this, [this] { CaptureScreen(); }); };
    overlay->OnRegionCapture = [this] { QTimer::singleShot(0, this, [this] { CaptureRegions(); }); };
    // The overlay comes up before this window goes: with no window shown for a moment the
    // application would count as closed.
    overlay->ShowOverlay();
    hide();
}

void TfrmCanvas::LeaveWindowMode() {
    try {
        if (Zoom && Zoom->ZoomFactor() != 1.0f) Zoom->ZoomCommand(4);
        const bool objectHandedOver = frmWinMode && frmWinMode->RegionCaptureInserted;
        // This window first, then the overlay goes (see EnterWindowMode).
        show();
        if (Tools->ToolbarPosition == 5) {
            if (Tools->Hooks.ShowFloatingToolbar) Tools->Hooks.ShowFloatingToolbar();
            move(m_posBeforeWindowMode);
        } else {
            raise();
            activateWindow();
        }
        if (frmWinMode) {
            frmWinMode->CloseForLeave();
            frmWinMode->deleteLater();
            frmWinMode = nullptr;
        }
        if (m_galleryBeforeWindowMode && Gallery) Gallery->show();
        m_galleryBeforeWindowMode = false;
        Tools->NoteModeEntered(objectHandedOver);
        const int count = Presentation.Drawing.ObjectCount();
        if (objectHandedOver && count > 0) Selection->SelectObject(Presentation.Drawing.Object(count - 1));
        QApplication::processEvents();
        RefreshPage(false, false);
    } catch (const std::exception& e) {
        // Nothing may keep the notes from coming back.
        qCWarning(lcDesktop) << "Leaving window mode:" << e.what();
        Tools->ScreenMode = ScreenModeNote;
    } catch (...) {
        qCWarning(lcDesktop) << "Leaving window mode failed";
        Tools->ScreenMode = ScreenModeNote;
    }
}
