/*
 * Takes one picture of the whole desktop and returns it as premultiplied ARGB, or a null image
 * when that fails. Under X11 it reads the root window directly. Under Wayland it sends a request
 * over D-Bus, waits for the portal's Response signal, loads the file named there and deletes it.
 * The signal is connected before the request is sent, and the function does not return until an
 * answer, an error or the time limit ends the wait.
 */
#include "platform/ScreenPicture.h"

#include "platform/Log.h"
#include "platform/SessionKind.h"
#include "platform/WindowSystem.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusReply>
#include <QDBusObjectPath>
#include <QEventLoop>
#include <QFile>
#include <QGuiApplication>
#include <QPixmap>
#include <QRandomGenerator>
#include <QScreen>
#include <QTimer>
#include <QUrl>
#include <QVariantMap>

namespace {

const QString kPortalService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString kPortalPath = QStringLiteral("/org/freedesktop/portal/desktop");

// Receives the portal request's one Response signal.
class TPortalResponse : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    bool Answered = false;
    // Starts with a failing code, so that only a received answer can set the 0 that means success.
    uint Code = 2;
    QVariantMap Results;

signals:
    void answered();

public slots:
    // The values are stored before the signal goes out, because that signal ends the wait and the
    // caller reads them next.
    void Response(uint code, const QVariantMap& results) {
        Answered = true;
        Code = code;
        Results = results;
        emit answered();
    }
};

QImage GrabX11() {
    QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen) return {};
    // The virtual geometry spans all screens of the desktop: two of 1920x1080 side by side give
    // one picture of 3840x1080.
    const QRect all = screen->virtualGeometry();
    // Window 0 is the root window: what every program shows, composited.
    return screen->grabWindow(0, all.x(), all.y(), all.width(), all.height())
        .toImage()
        .convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

} // namespace

QImage GrabScreenThroughPortal(QString* why, int timeoutMs) {
    auto fail = [why](const QString& reason) {
        qCWarning(lcPlatform).noquote() << "Screen picture:" << reason;
        if (why) *why = reason;
        return QImage();
    };
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return fail(QStringLiteral("The screen could not be captured: this desktop has no session bus, "
                                   "through which Wayland desktops hand out screen pictures."));
    // The request's object path is known before the call, so its answer cannot be missed.
    const QString token = QStringLiteral("chalkon%1").arg(QRandomGenerator::global()->generate());
    // The portal builds the path from the caller's unique bus name without its colon and with
    // underscores for dots: ":1.42" becomes "1_42", and the path ends in "request/1_42/" and the
    // token.
    QString sender = bus.baseService().mid(1);
    sender.replace(QLatin1Char('.'), QLatin1Char('_'));
    const QString requestPath = QStringLiteral("/org/freedesktop/portal/desktop/request/%1/%2").arg(sender, token);
    TPortalResponse response;
    bus.connect(kPortalService, requestPath, QStringLiteral("org.freedesktop.portal.Request"),
                QStringLiteral("Response"), &response, SLOT(Response(uint, QVariantMap)));

    QDBusMessage call = QDBusMessage::createMethodCall(kPortalService, kPortalPath,
                                                       QStringLiteral("org.freedesktop.portal.Screenshot"),
                                                       QStringLiteral("Screenshot"));
    QVariantMap options;
    // Must be the token used in requestPath, or the answer would come on a path nobody listens to.
    options.insert(QStringLiteral("handle_token"), token);
    options.insert(QStringLiteral("interactive"), false);
    call << QString() << options;
    // The reply only says that the request was accepted; the picture comes with Response. These
    // ten seconds are therefore apart from timeoutMs, which bounds the wait for the answer.
    const QDBusMessage reply = bus.call(call, QDBus::Block, 10000);
    if (reply.type() == QDBusMessage::ErrorMessage) {
        bus.disconnect(kPortalService, requestPath, QStringLiteral("org.freedesktop.portal.Request"),
                       QStringLiteral("Response"), &response, SLOT(Response(uint, QVariantMap)));
        return fail(QStringLiteral("The screen could not be captured: this desktop offers no screenshot "
                                   "portal (%1). Install xdg-desktop-portal with the portal of your "
                                   "desktop (GNOME, KDE or wlr).")
                        .arg(reply.errorMessage()));
    }
    // If the answer is already in, its signal has been emitted and would not end a loop started
    // now.
    if (!response.Answered) {
        QEventLoop wait;
        QObject::connect(&response, &TPortalResponse::answered, &wait, &QEventLoop::quit);
        QTimer::singleShot(timeoutMs, &wait, &QEventLoop::quit);
        // Clicks and keys are held back, so the user cannot start something else in the window
        // while this function is still on the stack. Timers and D-Bus messages still get through.
        wait.exec(QEventLoop::ExcludeUserInputEvents);
    }
    bus.disconnect(kPortalService, requestPath, QStringLiteral("org.freedesktop.portal.Request"),
                   QStringLiteral("Response"), &response, SLOT(Response(uint, QVariantMap)));
    // Comes before the tests of Code, whose starting value would make a timeout look like a failed
    // screenshot.
    if (!response.Answered) return fail(QStringLiteral("The screen could not be captured: the desktop did not answer."));
    if (response.Code == 1)
        return fail(QStringLiteral("The screen could not be captured: the desktop's permission to take "
                                   "screen pictures was refused."));
    if (response.Code != 0) return fail(QStringLiteral("The screen could not be captured: the desktop's screenshot failed."));
    const QUrl uri(response.Results.value(QStringLiteral("uri")).toString());
    const QString file = uri.toLocalFile();
    // The picture is read into memory here, so the file can go right after, also when it could not
    // be read. An address that is not a local file gives an empty name, a null picture and nothing
    // to remove.
    QImage picture(file);
    // The portal saves the picture where the desktop keeps screenshots; it was taken for the
    // note, not as a file the teacher asked for.
    if (!file.isEmpty()) QFile::remove(file);
    if (picture.isNull()) return fail(QStringLiteral("The screen could not be captured: the desktop's picture could not be read."));
    return picture.convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

QImage GrabScreenPicture(QString* why) {
    // On a Wayland session even a program on XWayland sees only XWayland's own windows in the
    // root window (black elsewhere): the portal is the way there too.
    if (WindowSystem() == TWindowSystem::Wayland || SessionKind() == TSessionKind::Wayland)
        return GrabScreenThroughPortal(why);
    QImage picture = GrabX11();
    // `why` is written on failure only; after a success it keeps what the caller had in it.
    if (picture.isNull() && why) *why = QStringLiteral("The screen could not be captured.");
    return picture;
}

#include "ScreenPicture.moc"
