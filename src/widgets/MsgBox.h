#pragma once
// The program's message box and the hooks that keep the floating toolbar out of its way.
#include <QString>

#include <functional>

enum class TMsgDlgType { Warning, Error, Information, Confirmation };
enum class TMsgButtons { YesNoCancel, YesNo, Ok };

// Modal results, numbered as the rest of the program knows them.
inline constexpr int mrOk = 1;
inline constexpr int mrCancel = 2;
inline constexpr int mrYes = 6;
inline constexpr int mrNo = 7;

// Shows a modal message box with `text` and returns the modal result of the button pressed
// (closing the box counts as Cancel, or as No/OK where there is no Cancel button). The
// floating toolbar leaves the topmost band first and returns afterwards, also on errors.
// The button captions come from the language table (`Common` 1, 2, 3, 5).
int ShowMsg(const QString& text, TMsgDlgType kind, TMsgButtons buttons);
// The box's title for its kind ("Warning", "Error", "Information", "Confirm"), in the language
// of the texts.
QString MsgBoxTitle(TMsgDlgType kind);

// Whether a message box (a question or the error box) is shown right now. Work that must not
// start inside one (an open request from a second start) waits until it is answered.
bool MessageBoxShown();
// Counts a box as shown for its lifetime; ShowMsg and the error box hold one.
class TMessageBoxShownScope {
public:
    TMessageBoxShownScope();
    ~TMessageBoxShownScope();
    TMessageBoxShownScope(const TMessageBoxShownScope&) = delete;
    TMessageBoxShownScope& operator=(const TMessageBoxShownScope&) = delete;
};

// Take the floating toolbar out of the topmost band / put it back (and the navigator, when
// zoomed). The toolbar layer registers what they do; before that they do nothing.
void FloatToolbarNormal();
void FloatToolbarTopmost();
void SetFloatToolbarHooks(std::function<void()> normal, std::function<void()> topmost);

// Tests replace the modal box with a function that answers it.
using TMsgBoxRunner = std::function<int(const QString& text, TMsgDlgType kind, TMsgButtons buttons)>;
void SetMsgBoxRunner(TMsgBoxRunner runner);
