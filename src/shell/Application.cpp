/*
 * Names the application and wraps event delivery: an exception from a handler ends that event
 * only, and its text is shown.
 */
#include "shell/Application.h"

#include <QMessageBox>
#include <exception>

TChalkonApp::TChalkonApp(int& argc, char** argv) : QApplication(argc, argv) {
    setApplicationName(QStringLiteral("Chalkon"));
    setApplicationDisplayName(QStringLiteral("Chalkon"));
}

bool TChalkonApp::notify(QObject* receiver, QEvent* event) {
    try {
        return QApplication::notify(receiver, event);
    } catch (const std::exception& e) {
        ShowErrorBox(QString::fromUtf8(e.what()));
    } catch (...) {
        ShowErrorBox(QStringLiteral("Unknown error"));
    }
    return false;
}

void TChalkonApp::ShowErrorBox(const QString& text) {
    QMessageBox box(QMessageBox::Critical, QStringLiteral("Chalkon"), text, QMessageBox::Ok);
    box.setWindowFlag(Qt::WindowStaysOnTopHint, true);
    // Runs a nested event loop, so `notify` is entered again while the box is open.
    box.exec();
}
