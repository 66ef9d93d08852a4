// Program entry: batch export, the single-instance rule, then the main window.
#include "notes/ExportNotes.h"
#include "platform/CopyDataServer.h"
#include "platform/SingleInstance.h"
#include "shell/Application.h"
#include "shell/Canvas.h"
#include "shell/base/Lang.h"

#include <QStringList>

#include <cstring>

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
    case InstanceRole::NoWindow:
        return 0;
    case InstanceRole::First:
        break;
    }

    TChalkonApp app(argc, argv);
    InstallFontSubstitutes();
    QStringList arguments = QCoreApplication::arguments();
    arguments.removeFirst();

    TCopyDataServer receiver(QStringLiteral("TfrmCanvas"));
    TfrmCanvas canvas(arguments);
    canvas.AttachCopyDataServer(&receiver);
    receiver.listen();
    canvas.show();
    const int rc = app.exec();
    receiver.close();
    Q_UNUSED(rc);
    return 0;
}
