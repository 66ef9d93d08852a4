#include "widgets/Application.h"
#include "platform/Log.h"

#include "widgets/LangFont.h"
#include "widgets/MsgBox.h"
#include "widgets/StayOnTop.h"

#include <QMessageBox>
#include <QProxyStyle>
#include <exception>

namespace {
// Hints appear 300 ms after the pointer comes to rest on a control.
class THintPauseStyle : public QProxyStyle {
public:
    int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                  QStyleHintReturn* ret) const override {
        if (hint == QStyle::SH_ToolTip_WakeUpDelay) return 300;
        return QProxyStyle::styleHint(hint, option, widget, ret);
    }
};
} // namespace

TChalkonApp::TChalkonApp(int& argc, char** argv) : QApplication(argc, argv) {
    // Making the application object puts the platform's default (compression on) back,
    // whatever was asked before: ask again now that it exists.
    KeepEveryPointerSample();
    setStyle(new THintPauseStyle);
    setApplicationName(QStringLiteral("Chalkon"));
    setApplicationDisplayName(QStringLiteral("Chalkon"));
}

void TChalkonApp::KeepEveryPointerSample() {
    QCoreApplication::setAttribute(Qt::AA_CompressHighFrequencyEvents, false);
    QCoreApplication::setAttribute(Qt::AA_CompressTabletEvents, false);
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

namespace {
std::function<void(const QString&)>& errorBoxRunner() {
    static std::function<void(const QString&)> runner;
    return runner;
}
} // namespace

void TChalkonApp::SetErrorBoxRunner(std::function<void(const QString&)> runner) {
    errorBoxRunner() = std::move(runner);
}

void TChalkonApp::ShowErrorBox(const QString& text) {
    // Every error the teacher is shown is in the log too, with what was going on around it.
    qCWarning(lcUi).noquote() << "Error shown:" << text;
    TMessageBoxShownScope shown;
    if (errorBoxRunner()) {
        errorBoxRunner()(text);
        return;
    }
    TCentredMessageBox box(QMessageBox::Critical, QStringLiteral("Chalkon"), text, QMessageBox::Ok,
                           StayOnTop::DialogParent());
    box.setWindowFlag(Qt::WindowStaysOnTopHint, true);
    ApplyLanguageFont(&box);
    box.exec();
}
