#pragma once
// The application object: the one place where an error that stops an operation is caught
// at the event loop and shown in the standard error box, so a failed command never ends
// the program and never leaves the user without a word.
#include <QApplication>

class TChalkonApp : public QApplication {
    Q_OBJECT
public:
    TChalkonApp(int& argc, char** argv);
    bool notify(QObject* receiver, QEvent* event) override;

    // Shows `text` in the standard error box (modal, OK only).
    static void ShowErrorBox(const QString& text);
};
