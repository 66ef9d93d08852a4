#include "widgets/OnScreenKeyboard.h"

#include "widgets/MsgBox.h"

#include <QPainter>
#include <QPixmap>
#include <QProcess>
#include <QStandardPaths>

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
    return true;
}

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
