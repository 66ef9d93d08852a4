#pragma once
// The application object: the one place where an error that stops an operation is caught
// at the event loop and shown in the standard error box, so a failed command never ends
// the program and never leaves the user without a word.
#include <QApplication>

#include <functional>

class TChalkonApp : public QApplication {
    Q_OBJECT
public:
    TChalkonApp(int& argc, char** argv);
    // Ink needs every pointer sample: Qt must not merge the mouse and tablet moves that pile
    // up while the program is busy (a merged run of moves shows as a straight chord in a fast
    // stroke). Called before the application object exists and again by its constructor.
    static void KeepEveryPointerSample();
    bool notify(QObject* receiver, QEvent* event) override;

    // Shows `text` in the standard error box (modal, OK only).
    static void ShowErrorBox(const QString& text);
    // Tests replace the modal box with a function that records the text.
    static void SetErrorBoxRunner(std::function<void(const QString&)> runner);
};
