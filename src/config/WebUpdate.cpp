#include "config/WebUpdate.h"
#include "platform/Log.h"

#include "base/Settings.h"
#include "widgets/MsgBox.h"
#include "widgets/Progress.h"

#include <QApplication>
#include <QDir>
#include <QProgressBar>
#include <QTimer>
#include <QWidget>

#include <climits>

namespace {

// How often a waiting question looks again whether the user is free.
constexpr int kAskRetryMs = 500;

} // namespace

TWebUpdate::TWebUpdate(QWidget* window, std::function<bool()> busy)
    : QObject(window), m_window(window), m_busy(std::move(busy)) {
    m_askTimer = new QTimer(this);
    m_askTimer->setSingleShot(true);
    m_askTimer->setInterval(kAskRetryMs);
    connect(m_askTimer, &QTimer::timeout, this, &TWebUpdate::AskWhenIdle);

    connect(&Check, &TUpdateCheck::Offered, this, &TWebUpdate::AskWhenIdle);
    connect(&Check, &TUpdateCheck::UpToDate, this, [](const QString& offered) {
        qCInfo(lcConfig).noquote() << "Update check: version" << offered << "offered," << ProgramVersion()
                          << "running: nothing to do";
    });
    connect(&Check, &TUpdateCheck::DownloadStarted, this, [this](const QString& fileName) { m_fileName = fileName; });
    connect(&Check, &TUpdateCheck::Progress, this,
            [this](qint64 received, qint64 total) { WebUpdateFileProgress(m_fileName, total, received); });
    connect(&Check, &TUpdateCheck::Saved, this, [this](const QString& path) { Finished(true, path); });
    connect(&Check, &TUpdateCheck::Failed, this, [this](const QString& reason) {
        if (Progress) {
            Finished(false, reason);
            return;
        }
        // Before any question: the user has not asked for anything, so nothing is shown.
        qCInfo(lcConfig).noquote() << "Update check failed:" << reason;
    });
    connect(&Check, &TUpdateCheck::Cancelled, this, [this] {
        qCInfo(lcConfig).noquote() << "Update download cancelled: nothing saved";
        WebUpdateThreadUpdateDone();
    });
}

TWebUpdate::~TWebUpdate() {
    // Quietly: the check's own destruction stops the transfer and removes a partial file.
    disconnect(&Check, nullptr, this, nullptr);
    if (Progress) delete Progress.data();
}

void TWebUpdate::Start() {
    const QString address = UpdateAddress(Settings.Update.Url);
    if (address.isEmpty()) return; // switched off
    Check.Check(QUrl(address));
}

QString TWebUpdate::QuestionText(const TUpdateOffer& offer) {
    QString text = QStringLiteral("A new version of Chalkon (%1) is available.\nDo you want to download it?").arg(offer.Version);
    if (!offer.Notes.isEmpty()) text += QStringLiteral("\n\n") + offer.Notes;
    return text;
}

QString TWebUpdate::SavedText(const QString& path) {
    return QStringLiteral("The new version has been saved as:\n%1").arg(QDir::toNativeSeparators(path));
}

QString TWebUpdate::FailedText() {
    return QStringLiteral("The new version could not be downloaded. Nothing has been saved.");
}

void TWebUpdate::AskWhenIdle() {
    if (Check.State() != TUpdateCheck::TState::Offered) return;
    // Never in the middle of something: a stroke being drawn, another question, a dialog, a
    // project being opened or saved. The offer waits until the user is free.
    const bool busy = (m_busy && m_busy()) || MessageBoxShown() || QApplication::activeModalWidget() ||
                      QApplication::mouseButtons() != Qt::NoButton;
    if (busy) {
        m_askTimer->start();
        return;
    }
    Ask();
}

void TWebUpdate::Ask() {
    const QPointer<TWebUpdate> self(this);
    const int answer = ShowMsg(QuestionText(Check.Offer()), TMsgDlgType::Confirmation, TMsgButtons::YesNo);
    if (!self) return; // the program closed meanwhile
    if (answer != mrYes) {
        qCInfo(lcConfig).noquote() << "Update check: version" << Check.Offer().Version << "offered, not wanted";
        return;
    }
    WebUpdateBeforeFileDownload();
    Check.Download();
}

void TWebUpdate::WebUpdateBeforeFileDownload() {
    QDir::setCurrent(QCoreApplication::applicationDirPath());
    if (!Progress) {
        Progress = new TfrmProgress(m_window, 1);
        // Escape (or the window manager's close) stops the download as the Cancel button does.
        connect(Progress, &QDialog::rejected, this, [this] { Check.Cancel(); });
    }
    Progress->Tag = 1; // the update's texts and its Cancel button
    Progress->OnCancel = [this] { Check.Cancel(); };
    Progress->ProgressBar->setRange(0, 0); // busy until the size is known
    Progress->show();
}

void TWebUpdate::WebUpdateFileProgress(const QString& fileName, qint64 size, qint64 position) {
    Q_UNUSED(fileName);
    if (!Progress) return;
    QProgressBar* bar = Progress->ProgressBar;
    if (size <= 0) {
        bar->setRange(0, 0);
        return;
    }
    // The bar counts in int: files beyond 2 GiB are shown in coarser steps.
    int shift = 0;
    while ((size >> shift) > INT_MAX) ++shift;
    bar->setRange(0, int(size >> shift));
    bar->setValue(int(std::min(position, size) >> shift));
}

void TWebUpdate::WebUpdateThreadUpdateDone() {
    if (!Progress) return;
    // Later, not now: this may run inside the progress window's own Cancel button.
    Progress->hide();
    Progress->deleteLater();
    Progress = nullptr;
}

void TWebUpdate::Finished(bool saved, const QString& reasonOrPath) {
    WebUpdateThreadUpdateDone();
    if (saved) {
        qCInfo(lcConfig).noquote() << "Update: version" << Check.Offer().Version << "saved as" << reasonOrPath;
        ShowMsg(SavedText(reasonOrPath), TMsgDlgType::Information, TMsgButtons::Ok);
    } else {
        // The user asked for the download and watched it: say that it did not work.
        qCWarning(lcConfig).noquote() << "Update download failed:" << reasonOrPath;
        ShowMsg(FailedText(), TMsgDlgType::Warning, TMsgButtons::Ok);
    }
}
