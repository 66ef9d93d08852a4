#pragma once
// The main window's update check: started at the end of the first show, it asks the maker's
// update description (Settings.Update.Url) in the background. Only when a newer version is
// offered does the user hear of it: a Yes/No question; on Yes the progress window (tag 1, with
// its Cancel button) shows the download into the Downloads folder, and a box says where the
// file was saved. Everything else (offline, a bad certificate or description, our version is
// current) is one line in the log. Nothing is installed and no program file is replaced.
#include "platform/UpdateCheck.h"

#include <QObject>
#include <QPointer>

class QTimer;
class QWidget;
class TfrmProgress;

class TWebUpdate : public QObject {
    Q_OBJECT
public:
    // `window` is the main window: the owner of this object and the parent of the progress
    // window. `busy` tells when a question must wait (a project command is running, ...).
    TWebUpdate(QWidget* window, std::function<bool()> busy);
    ~TWebUpdate() override;

    // Starts the check at the configured address (nothing when it is empty). Returns at once.
    void Start();

    TUpdateCheck Check;
    QPointer<TfrmProgress> Progress; // while the package downloads

    // The check's events, as the main window handles them.
    void WebUpdateBeforeFileDownload();
    void WebUpdateFileProgress(const QString& fileName, qint64 size, qint64 position);
    void WebUpdateThreadUpdateDone();

    // The question and the two closing boxes (English: the language files have no update texts).
    static QString QuestionText(const TUpdateOffer& offer);
    static QString SavedText(const QString& path);
    static QString FailedText();

private:
    void AskWhenIdle();
    void Ask();
    void Finished(bool saved, const QString& reasonOrPath);

    QWidget* m_window;
    std::function<bool()> m_busy;
    QTimer* m_askTimer;
    QString m_fileName;
};
