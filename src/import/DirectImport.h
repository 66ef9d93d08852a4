#pragma once
// Importing a file without printing it: a PDF or PostScript file dropped onto the page or
// given to `chalkon --import FILE` is rendered by Ghostscript exactly as the virtual printer
// renders a print job, and a picture file becomes a one-page document; either way the result
// goes into the page import dialog, as a print job's pages would.
//
// Documents of other programs (a word processor's, a spreadsheet's) still take the printing
// route: only their own program can lay them out.
#include <QObject>
#include <QPointer>
#include <QString>

#include "platform/GhostscriptRun.h"

#include <functional>
#include <memory>

class QSocketNotifier;
class QTimer;
class TfrmTiffImport;

enum class TDirectImportKind {
    Document,    // PDF or PostScript (told by the file's first bytes, not by its name)
    Picture,     // anything the program reads as a picture
    Unsupported, // everything else: print it from its own program instead
};
TDirectImportKind DirectImportKind(const QString& path);

// Ghostscript runs exactly as for the virtual printer (platform/GhostscriptRun.h): confined to
// a private folder of its own inside the import folder, at 164 dpi, at most 200 pages.
constexpr int kDirectImportSeconds = kGhostscriptSeconds;

class TDirectImport : public QObject {
public:
    // `dialog` is shown waiting by the caller; this object fills it with the pages, or with
    // the reason there are none. Closing the dialog while Ghostscript runs stops it.
    TDirectImport(TfrmTiffImport* dialog, QObject* parent = nullptr);
    ~TDirectImport() override;

    // Starts importing `path`. Returns at once: Ghostscript runs as its own process, so the
    // window stays responsive however long a document takes; its end is noticed by the event
    // loop, and its time and size bounds are kept every 100 ms.
    void Start(const QString& path);
    bool IsRunning() const;
    // Stops a rendering in progress and removes its half file; nothing is reported.
    void Stop();

    // Replaceable for tests of the time limit only; the program uses kDirectImportSeconds.
    int TimeLimitSeconds = kDirectImportSeconds;

private:
    void Check();
    void Finished();
    void Fail(const QString& text);
    void Cleanup();

    QPointer<TfrmTiffImport> m_dialog;
    std::unique_ptr<TGhostscriptRun> m_gs;
    QSocketNotifier* m_ended = nullptr;
    QTimer* m_watch = nullptr;
    QString m_source;
};
