#pragma once
// Windows that float above the full-screen main window: the floating ring and its palettes,
// the navigator, message boxes, and any other tool window the page must never cover.
//
// Two things keep them there:
// - Under a window manager each companion is made transient for the main window whenever it
//   is shown. A borderless window the size of the screen counts as full-screen, and EWMH
//   managers stack the full-screen layer over windows that only ask to stay above; but they
//   keep a transient above its parent, in the parent's layer.
// - Without a window manager nothing restacks windows: whatever raises the main window
//   (a second start, a relay's message, a click that activates it) puts the companions back
//   above it right after.
#include <QMessageBox>

class QWidget;

namespace StayOnTop {

// The window the companions stay above; the main window sets itself once.
void SetMainWindow(QWidget* main);
QWidget* MainWindow();

// Makes `w` a companion until it is destroyed. Companions are raised in the order they were
// added, so a window added later ends above one added earlier.
void Add(QWidget* w);

// A companion placed at an exact point of the screen: the floating ring and its palettes, the
// navigator, the spotlight, the blind, the video preview. On Wayland, whose compositors ignore
// a client's window positions and stacking wishes, these live as children of the full-screen
// main window, where their positions hold and they stay above the page. The main window
// covers the screen from its origin, so their coordinates stay the screen's. On X11 they are
// windows of their own, as Add makes.
void AddFloating(QWidget* w);
bool IsCompanion(const QWidget* w);

// Another program's window that must stay above ours (the on-screen keyboard): made a
// transient of the main window, or of the dialog being shown, and raised with the companions.
void AddForeign(unsigned long window);

// Raises every shown companion above the main window, then any modal dialog, the other
// programs' windows kept above, and any open menu above them.
void RaiseCompanions();

// For a companion that covers much of the screen below the others (the spotlight, the blind):
// a window manager raises the window it is clicked in, which would bury the floating ring
// under the cover at the first drag. After every press on `cover` (or a control on it) the
// companions go back into their order, the cover below those added after it.
void RestackOnPress(QWidget* cover);

// Raises and activates the main window, then its companions.
void RaiseMainWindow();

// The parent a message box or dialog should have: the dialog being shown, if any; else the
// main window while it is on its screen (the box then stays above the page); else none.
QWidget* DialogParent();

} // namespace StayOnTop

// A message box shown in the middle of the main window's screen (the primary screen when there
// is no main window), whichever window the pointer used last.
class TCentredMessageBox : public QMessageBox {
public:
    using QMessageBox::QMessageBox;

protected:
    void showEvent(QShowEvent* e) override;

private:
    bool m_titleRoom = false;
};
