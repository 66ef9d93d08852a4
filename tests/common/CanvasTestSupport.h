#pragma once
// Helpers of the tests that drive the real main window: showing it, answering its message
// boxes and dialogs, pictures and strokes.
#include "shell/Canvas.h"
#include "widgets/Application.h"
#include "widgets/MsgBox.h"

#include <QColor>
#include <QImage>
#include <QString>
#include <QStringList>
#include <QTest>

#include <deque>

namespace canvastest {

// The offscreen platform says, for every shaped or raised window, that it cannot do that; tests
// that do not look at those notes keep them out of their output. Once per test program.
inline bool QuietOffscreenPlatformNotes() {
    static const bool installed = [] {
        static QtMessageHandler previous = qInstallMessageHandler(
            [](QtMsgType type, const QMessageLogContext& context, const QString& text) {
                if (text.startsWith(QLatin1String("This plugin does not support"))) return;
                if (previous) previous(type, context, text);
            });
        return true;
    }();
    return installed;
}

inline void showAndSettle(TfrmCanvas& canvas) {
    canvas.show();
    QTRY_VERIFY_WITH_TIMEOUT(!canvas.FirstShowPending(), 5000);
}

// Answers the program's message boxes in turn (Cancel when no answer is left) and keeps
// their texts.
struct MsgAnswers {
    QStringList texts;
    std::deque<int> answers;
    MsgAnswers() {
        SetMsgBoxRunner([this](const QString& text, TMsgDlgType, TMsgButtons) {
            texts << text;
            if (answers.empty()) return mrCancel;
            const int a = answers.front();
            answers.pop_front();
            return a;
        });
    }
    ~MsgAnswers() { SetMsgBoxRunner({}); }
};

struct ErrorBoxes {
    QStringList texts;
    ErrorBoxes() { TChalkonApp::SetErrorBoxRunner([this](const QString& t) { texts << t; }); }
    ~ErrorBoxes() { TChalkonApp::SetErrorBoxRunner({}); }
};

inline QString writePicture(const QString& path, QSize size, QColor colour) {
    QImage img(size, QImage::Format_RGB32);
    img.fill(colour);
    img.save(path);
    return path;
}

inline bool near(QColor a, QColor b, int tolerance = 8) {
    return std::abs(a.red() - b.red()) < tolerance && std::abs(a.green() - b.green()) < tolerance &&
           std::abs(a.blue() - b.blue()) < tolerance;
}

} // namespace canvastest

#include <QApplication>
#include <QMouseEvent>
#include <QTimer>

#include <functional>

namespace canvastest {

// A stroke drawn with the pen through the page control.
inline void drawStroke(QWidget* pb, QPoint from, QPoint to) {
    QTest::mousePress(pb, Qt::LeftButton, {}, from);
    for (int i = 1; i <= 10; ++i) {
        const QPointF p = from + (to - from) * i / 10.0;
        QMouseEvent move(QEvent::MouseMove, p, pb->mapToGlobal(p), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(pb, &move);
    }
    QTest::mouseRelease(pb, Qt::LeftButton, {}, to);
}

// Runs `fill` on the next dialog of type T once it is up; `fill` decides what to press.
template <class T>
void whenDialog(std::function<void(T*)> fill) {
    auto* timer = new QTimer;
    timer->setInterval(10);
    QObject::connect(timer, &QTimer::timeout, [timer, fill] {
        // The visible dialog of that type (another modal window left by an earlier step, such
        // as a progress window, must not hide it).
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* d = qobject_cast<T*>(w); d && d->isVisible()) {
                timer->stop();
                timer->deleteLater();
                fill(d);
                return;
            }
    });
    timer->start();
}

} // namespace canvastest
