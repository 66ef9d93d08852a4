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

#include <functional>

class QProcess;
class QTimer;
class TfrmTiffImport;

enum class TDirectImportKind {
    Document,    // PDF or PostScript (told by the file's first bytes, not by its name)
    Picture,     // anything the program reads as a picture
    Unsupported, // everything else: print it from its own program instead
};
TDirectImportKind DirectImportKind(const QString& path);

// The Ghostscript call shared with the virtual printer's output: 24-bit colour TIFF at
// 164 dpi (an A4 page is 1356 pixels wide, fit for a 1920-wide note), at most 200 pages.
QStringList GhostscriptTiffArguments(const QString& input, const QString& output);
constexpr int kDirectImportDpi = 164;
constexpr int kDirectImportMaxPages = 200;
constexpr int kDirectImportSeconds = 120;

class TDirectImport : public QObject {
public:
    // `dialog` is shown waiting by the caller; this object fills it with the pages, or with
    // the reason there are none. Closing the dialog while Ghostscript runs stops it.
    TDirectImport(TfrmTiffImport* dialog, QObject* parent = nullptr);
    ~TDirectImport() override;

    // Starts importing `path`. Returns at once: Ghostscript runs as its own process, so the
    // window stays responsive however long a document takes.
    void Start(const QString& path);
    bool IsRunning() const;
    // Stops a rendering in progress and removes its half file; nothing is reported.
    void Stop();

    // Replaceable for tests of the time limit only; the program uses kDirectImportSeconds.
    int TimeLimitSeconds = kDirectImportSeconds;

private:
    void Finished();
    void Fail(const QString& text);
    void Cleanup();

    QPointer<TfrmTiffImport> m_dialog;
    QProcess* m_gs = nullptr;
    QTimer* m_limit = nullptr;
    bool m_timedOut = false;
    QString m_source, m_part, m_final;
};
