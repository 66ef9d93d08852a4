/*
 * Asks a modal question or shows a notice, and turns the pressed button into a modal result.
 * ShowMsg counts the box as shown and lowers the floating toolbar, then calls the registered
 * runner or, without one, the real Qt box. Two scope objects undo both steps when the call returns
 * or throws. The hooks, the runner and the count are plain globals without locks, so calls belong
 * on the GUI thread, like the widgets.
 */
#include "widgets/MsgBox.h"

#include "base/Lang.h"
#include "widgets/LangFont.h"
#include "widgets/StayOnTop.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>

namespace {

// Both hooks stay empty until SetFloatToolbarHooks runs. They are tested before each call because
// calling an empty std::function throws.
std::function<void()> g_normal;
std::function<void()> g_topmost;
TMsgBoxRunner g_runner;
// A count and not a flag, because boxes can nest: with two open, closing the inner one leaves 1
// and MessageBoxShown() stays true.
int g_boxesShown = 0;

// Puts the floating toolbar back on top however the box ends.
struct TTopmostGuard {
    TTopmostGuard() { FloatToolbarNormal(); }
    ~TTopmostGuard() { FloatToolbarTopmost(); }
    // A copy would raise the toolbar once more when it was destroyed, perhaps while the box is
    // still open.
    TTopmostGuard(const TTopmostGuard&) = delete;
    TTopmostGuard& operator=(const TTopmostGuard&) = delete;
};

int runMessageBox(const QString& text, TMsgDlgType kind, TMsgButtons buttons) {
    QMessageBox::Icon icon = QMessageBox::Information;
    switch (kind) {
    case TMsgDlgType::Warning: icon = QMessageBox::Warning; break;
    case TMsgDlgType::Error: icon = QMessageBox::Critical; break;
    case TMsgDlgType::Information: icon = QMessageBox::Information; break;
    case TMsgDlgType::Confirmation: icon = QMessageBox::Question; break;
    }
    const QString title = MsgBoxTitle(kind);
    // Centred on the screen and above the page, whichever window was clicked last (often the
    // floating ring).
    TCentredMessageBox box(icon, title, text, QMessageBox::NoButton, StayOnTop::DialogParent());
    // Set before exec(), since changing the window flags of a visible widget hides it.
    box.setWindowFlag(Qt::WindowStaysOnTopHint, true);
    QPushButton* yes = nullptr;
    QPushButton* no = nullptr;
    QPushButton* cancel = nullptr;
    QPushButton* ok = nullptr;
    switch (buttons) {
    case TMsgButtons::YesNoCancel:
        yes = box.addButton(LangText(u"Common", 5), QMessageBox::YesRole);
        no = box.addButton(LangText(u"Common", 3), QMessageBox::NoRole);
        cancel = box.addButton(LangText(u"Common", 2), QMessageBox::RejectRole);
        box.setDefaultButton(yes);
        // Escape and the frame's close button count as pressing this button, so both give
        // mrCancel.
        box.setEscapeButton(cancel);
        break;
    case TMsgButtons::YesNo:
        yes = box.addButton(LangText(u"Common", 5), QMessageBox::YesRole);
        no = box.addButton(LangText(u"Common", 3), QMessageBox::NoRole);
        box.setDefaultButton(yes);
        // With no Cancel button, closing the box answers No.
        box.setEscapeButton(no);
        break;
    case TMsgButtons::Ok:
        ok = box.addButton(LangText(u"Common", 1), QMessageBox::AcceptRole);
        box.setDefaultButton(ok);
        box.setEscapeButton(ok);
        break;
    }
    ApplyLanguageFont(&box);
    box.exec();
    const QAbstractButton* pressed = box.clickedButton();
    // The null test matters because buttons that were not added are null too: in an Ok box, a null
    // `pressed` would otherwise equal `yes` and return mrYes.
    if (pressed && pressed == yes) return mrYes;
    if (pressed && pressed == no) return mrNo;
    if (pressed && pressed == ok) return mrOk;
    if (pressed && pressed == cancel) return mrCancel;
    // Closed some other way: the escape button's answer.
    switch (buttons) {
    case TMsgButtons::YesNoCancel: return mrCancel;
    case TMsgButtons::YesNo: return mrNo;
    case TMsgButtons::Ok: return mrOk;
    }
    // Reached only with a value outside the enum, as each named case has returned above.
    return mrCancel;
}

} // namespace

QString MsgBoxTitle(TMsgDlgType kind) {
    // The language table has no texts for these: they follow the language of its texts.
    struct TTitles {
        quint16 Language;
        const char16_t *Warning, *Error, *Information, *Confirm;
    };
    // The strings of a row follow the member order of TTitles. English must stay first, as it is
    // the fallback row.
    static const TTitles titles[] = {
        {1033, u"Warning", u"Error", u"Information", u"Confirm"},
        {1036, u"Avertissement", u"Erreur", u"Information", u"Confirmation"},
        {1040, u"Avviso", u"Errore", u"Informazioni", u"Conferma"},
        {1041, u"警告", u"エラー", u"情報", u"確認"},
        {1042, u"경고", u"오류", u"정보", u"확인"},
        {1046, u"Aviso", u"Erro", u"Informação", u"Confirmação"},
        {2052, u"警告", u"错误", u"信息", u"确认"},
    };
    // A language without a row keeps the English titles: 1036 with Error gives "Erreur", while
    // 1031 gives "Error".
    const TTitles* t = &titles[0];
    for (const TTitles& candidate : titles)
        if (candidate.Language == TextLanguageId()) t = &candidate;
    switch (kind) {
    case TMsgDlgType::Warning: return QString::fromUtf16(t->Warning);
    case TMsgDlgType::Error: return QString::fromUtf16(t->Error);
    case TMsgDlgType::Information: return QString::fromUtf16(t->Information);
    case TMsgDlgType::Confirmation: return QString::fromUtf16(t->Confirm);
    }
    return {};
}

bool MessageBoxShown() { return g_boxesShown > 0; }
TMessageBoxShownScope::TMessageBoxShownScope() { ++g_boxesShown; }
TMessageBoxShownScope::~TMessageBoxShownScope() { --g_boxesShown; }

int ShowMsg(const QString& text, TMsgDlgType kind, TMsgButtons buttons) {
    // Destruction runs in reverse order, so the toolbar is raised again while the box still counts
    // as shown.
    TMessageBoxShownScope shown;
    TTopmostGuard guard;
    // A runner is called inside both scopes, so a test sees the same count and hook calls as with
    // the real box.
    return g_runner ? g_runner(text, kind, buttons) : runMessageBox(text, kind, buttons);
}

void FloatToolbarNormal() {
    if (g_normal) g_normal();
}

void FloatToolbarTopmost() {
    if (g_topmost) g_topmost();
}

void SetFloatToolbarHooks(std::function<void()> normal, std::function<void()> topmost) {
    g_normal = std::move(normal);
    g_topmost = std::move(topmost);
}

// An empty function brings the real box back.
void SetMsgBoxRunner(TMsgBoxRunner runner) {
    g_runner = std::move(runner);
}
