// Program entry: batch export, the single-instance rule, then the main window.
#include "platform/CopyDataServer.h"
#include "platform/SingleInstance.h"
#include "shell/Application.h"
#include "shell/Canvas.h"
#include "shell/base/Lang.h"

#include <QStringList>

#include <cstring>

int main(int argc, char** argv) {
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
