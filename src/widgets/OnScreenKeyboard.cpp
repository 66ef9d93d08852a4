#include "widgets/OnScreenKeyboard.h"

#include "platform/ForeignWindows.h"
#include "widgets/MsgBox.h"
#include "widgets/StayOnTop.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QPainter>
#include <QPixmap>
#include <QProcess>
#include <QStandardPaths>
#include <QTimer>

QStringList OnScreenKeyboardCommand() {
    const QString onboard = QStandardPaths::findExecutable(QStringLiteral("onboard"));
    if (!onboard.isEmpty()) {
        // onboard talks to the session bus; a desktop started without one (a bare X session)
        // gets a private bus for it.
        if (qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS")) {
            const QString runSession = QStandardPaths::findExecutable(QStringLiteral("dbus-run-session"));
            if (!runSession.isEmpty()) return {runSession, onboard};
        }
        return {onboard};
    }
    const QString xvkbd = QStandardPaths::findExecutable(QStringLiteral("xvkbd"));
    if (!xvkbd.isEmpty()) return {xvkbd};
    return {};
}

bool StartOnScreenKeyboard() {
    const QStringList command = OnScreenKeyboardCommand();
    if (command.isEmpty()) {
        ShowMsg(QStringLiteral("No on-screen keyboard is installed. Install the package \"onboard\" "
                               "(or \"xvkbd\") to type with the pen."),
                TMsgDlgType::Information, TMsgButtons::Ok);
        return false;
    }
    if (!QProcess::startDetached(command.first(), command.mid(1))) {
        ShowMsg(QStringLiteral("The on-screen keyboard \"%1\" could not be started.").arg(command.last()),
                TMsgDlgType::Error, TMsgButtons::Ok);
        return false;
    }
    KeepKeyboardAbove();
    return true;
}

void KeepKeyboardAbove(int waitMs) {
    // The keyboard's window appears a moment after the start. A full-screen page would cover
    // it (a window manager stacks full-screen windows over the ones that only ask to stay on
    // top): once it is there it becomes a transient of our window, which keeps it above.
    if (!QtX11Display()) return;
    // Waits for a window that was not there before (a keyboard already running counts too).
    const QList<unsigned long> before = FindClientWindowsByClass(QtX11Display(), KeyboardWindowClasses());
    auto* poll = new QTimer(qApp);
    auto* waited = new QElapsedTimer;
    waited->start();
    QObject::connect(poll, &QTimer::timeout, poll, [poll, waited, waitMs, before] {
        const QList<unsigned long> windows = FindClientWindowsByClass(QtX11Display(), KeyboardWindowClasses());
        bool fresh = false;
        for (unsigned long w : windows) {
            StayOnTop::AddForeign(w);
            fresh = fresh || !before.contains(w);
        }
        if (!windows.isEmpty()) StayOnTop::RaiseCompanions();
        if (fresh || waited->elapsed() > waitMs) {
            poll->stop();
            poll->deleteLater();
            delete waited;
        }
    });
    poll->start(100);
}

QStringList KeyboardWindowClasses() { return {QStringLiteral("onboard"), QStringLiteral("xvkbd")}; }

QIcon OnScreenKeyboardIcon() {
    // A small keyboard: an outlined body with three rows of keys and a space bar.
    QPixmap pm(22, 16);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(0x37, 0x47, 0x4f), 1.2));
    p.setBrush(QColor(0xec, 0xef, 0xf1));
    p.drawRoundedRect(QRectF(0.5, 0.5, 21, 15), 2, 2);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0x37, 0x47, 0x4f));
    for (int row = 0; row < 3; ++row)
        for (int col = 0; col < 6; ++col) p.drawRect(QRectF(2.5 + col * 3, 2.5 + row * 3, 2, 2));
    p.drawRect(QRectF(6, 11.5, 10, 2));
    return QIcon(pm);
}
