// Program entry: batch export, the single-instance rule, then the main window.
#include "base/Lang.h"
#include "notes/ExportNotes.h"
#include "platform/CopyDataServer.h"
#include "platform/WindowSystem.h"
#include "platform/SingleInstance.h"
#include "shell/Canvas.h"
#include "widgets/Application.h"

#include <QSocketNotifier>
#include <QStringList>

#include <csignal>
#include <cstdio>
#include <cstring>
#include <sys/socket.h>
#include <unistd.h>

namespace {
// A desktop that ends the session sends SIGTERM: leave the event loop so the main window is
// destroyed normally and the settings of this run are written.
int g_signalPipe[2] = {-1, -1};

void onTerminate(int) {
    const char c = 1;
    [[maybe_unused]] ssize_t n = write(g_signalPipe[1], &c, 1);
}

void quitOnTerminate(QObject* context) {
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, g_signalPipe) != 0) return;
    auto* notifier = new QSocketNotifier(g_signalPipe[0], QSocketNotifier::Read, context);
    QObject::connect(notifier, &QSocketNotifier::activated, context, [] { QCoreApplication::exit(0); });
    struct sigaction sa {};
    sa.sa_handler = onTerminate;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    sigaction(SIGTERM, &sa, nullptr);
    sigaction(SIGHUP, &sa, nullptr);
}
} // namespace

int main(int argc, char** argv) {
    // Batch export runs without a display and never meets a running instance.
    if (IsExportNotesCommand(argc, argv)) {
        QStringList args;
        for (int i = 0; i < argc; ++i) args << QString::fromLocal8Bit(argv[i]);
        return RunExportNotes(args);
    }

    // A second start never creates a window: it forwards its argument and ends.
    TSingleInstanceLock instanceLock;
    switch (AcquireSingleInstance(argc, argv, instanceLock)) {
    case InstanceRole::Forwarded:
        return 0;
    case InstanceRole::NoWindow:
        std::fprintf(stderr, "chalkon: another Chalkon is running but does not answer yet\n");
        return 0;
    case InstanceRole::Failed:
        std::fprintf(stderr, "chalkon: cannot start: %s\n", instanceLock.errorString().c_str());
        return 1;
    case InstanceRole::First:
        break;
    }

    ChooseDisplayPlatform(argc, argv);
    TChalkonApp::KeepEveryPointerSample();
    TChalkonApp app(argc, argv);
    InstallFontSubstitutes();
    QStringList arguments = QCoreApplication::arguments();
    arguments.removeFirst();

    TCopyDataServer receiver(QStringLiteral("TfrmCanvas"));
    TfrmCanvas canvas(arguments);
    canvas.AttachCopyDataServer(&receiver);
    receiver.listen();
    quitOnTerminate(&app);
    canvas.show();
    const int rc = app.exec();
    receiver.close();
    Q_UNUSED(rc);
    return 0;
}
