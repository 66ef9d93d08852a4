/*
 * Turns a dropped or named file into page files for the import dialog. Start tells the kind from
 * the file's content: a picture is converted to a TIFF before Start returns, while a PDF or
 * PostScript file goes to a Ghostscript process that outlasts the call. The end of that process is
 * noticed by a socket notifier or by a timer, both of which lead through Check to Finished.
 * Finished takes what it needs from the run, lets Cleanup destroy it, and only then hands the
 * pages or the reason for failure to the dialog. The dialog is tested before each use, since it
 * may be gone by then.
 */
#include "import/DirectImport.h"

#include "import/ImportFolder.h"
#include "import/TiffImport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QImageWriter>
#include <QSocketNotifier>
#include <QTemporaryFile>
#include <QTimer>

#include <cstdio>

TDirectImportKind DirectImportKind(const QString& path) {
    QFile f(path);
    if (!QFileInfo(path).isFile() || !f.open(QIODevice::ReadOnly)) return TDirectImportKind::Unsupported;
    // A PDF may carry a few bytes of junk before its header; readers accept it in the first KB.
    const QByteArray head = f.read(1024);
    // "%!" must be the very first bytes, while "%PDF-" may stand anywhere in the 1024 bytes read:
    // ten stray bytes before it still make a Document.
    if (head.startsWith("%!") || head.contains("%PDF-")) return TDirectImportKind::Document;
    QImageReader reader(path);
    // The suffix is ignored, so a PNG named "a.jpg" still counts as a picture.
    reader.setDecideFormatFromContent(true);
    return reader.canRead() ? TDirectImportKind::Picture : TDirectImportKind::Unsupported;
}

namespace {
// A new empty file in the import folder, kept (not removed on close); empty on failure.
QString NewFileIn(const QString& folder, const QString& pattern) {
    QTemporaryFile f(folder + QLatin1Char('/') + pattern);
    // The object dies on return; without this the file would go with it and the unique name would
    // no longer be reserved.
    f.setAutoRemove(false);
    if (!f.open()) return {};
    return f.fileName();
}

bool EnsureImportFolder(QString& error) {
    const QString folder = ImportedFolder();
    if (!QDir().mkpath(folder)) {
        error = QStringLiteral("The folder \"%1\" cannot be made.").arg(QDir::toNativeSeparators(folder));
        return false;
    }
    // Owner only, so other accounts cannot read the pages; the execute bit is what lets the owner
    // enter a folder.
    QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    return true;
}
} // namespace

TDirectImport::TDirectImport(TfrmTiffImport* dialog, QObject* parent) : QObject(parent), m_dialog(dialog) {
    // The teacher closed the dialog: the document is not wanted any more.
    if (dialog) connect(dialog, &QDialog::finished, this, [this] { Stop(); });
}

TDirectImport::~TDirectImport() { Stop(); }

// Speaks of Ghostscript only: a picture import is over when Start returns.
bool TDirectImport::IsRunning() const { return m_gs && m_gs->End() == TGhostscriptEnd::Running; }

void TDirectImport::Stop() {
    // Quietly: a stopped rendering is not a failure to report.
    Cleanup();
}

void TDirectImport::Start(const QString& path) {
    // One object carries at most one rendering; without this the notifier and timer of an earlier
    // run would be overwritten while still armed.
    Stop();
    m_source = QFileInfo(path).absoluteFilePath();
    QString error;
    if (!EnsureImportFolder(error)) return Fail(error);
    const QString name = QFileInfo(path).fileName();

    switch (DirectImportKind(path)) {
    case TDirectImportKind::Unsupported:
        return Fail(QStringLiteral("\"%1\" is neither a PDF or PostScript document nor a picture. Open it in its "
                                   "own program and print it to the printer \"Chalkon Vitual Printer\".")
                        .arg(name));
    case TDirectImportKind::Picture: {
        QImageReader reader(path);
        reader.setAutoTransform(true);
        // Four bytes a pixel, in megabytes; the 1 makes up for the division rounding down.
        // 60,000,000 pixels give 228 + 1 = 229 MB.
        reader.setAllocationLimit(int(kMaxImportPagePixels * 4 / (1024 * 1024)) + 1);
        const QImage picture = reader.read();
        if (picture.isNull())
            return Fail(QStringLiteral("The picture \"%1\" cannot be read: %2").arg(name, reader.errorString()));
        const QString out = NewFileIn(ImportedFolder(), QStringLiteral(".picture-XXXXXX.tif"));
        QImageWriter writer(out, "tiff");
        // The empty name is tested first, so nothing is written when no file could be made; a
        // failed write takes its reserved file away again.
        if (out.isEmpty() || !writer.write(picture.convertToFormat(QImage::Format_RGB888))) {
            if (!out.isEmpty()) QFile::remove(out);
            return Fail(QStringLiteral("The picture \"%1\" cannot be prepared for importing.").arg(name));
        }
        // A picture fills the note's height whatever its shape, as one printed by the program does.
        if (m_dialog) {
            // Must be set before the file is handed over, because PageFileReceived already uses it
            // to judge whether the page fits a note.
            m_dialog->PictureImport = true;
            m_dialog->PageFileReceived(out);
        }
        return;
    }
    case TDirectImportKind::Document:
        break;
    }

    // Asked only here, so pictures can be imported without Ghostscript.
    if (FindGhostscript().empty())
        return Fail(QStringLiteral("PDF and PostScript files are imported with Ghostscript, which is not installed "
                                   "(package \"ghostscript\")."));
    m_gs = std::make_unique<TGhostscriptRun>();
    std::string why;
    if (!m_gs->Start(QFile::encodeName(m_source).toStdString(), QFile::encodeName(ImportedFolder()).toStdString(),
                     TimeLimitSeconds, why)) {
        m_gs.reset();
        return Fail(QStringLiteral("\"%1\" cannot be rendered: %2").arg(name, QString::fromLocal8Bit(why.c_str())));
    }
    // Without a descriptor to watch, the timer below notices the end by itself.
    if (m_gs->EndNotifier() >= 0) {
        m_ended = new QSocketNotifier(m_gs->EndNotifier(), QSocketNotifier::Read, this);
        connect(m_ended, &QSocketNotifier::activated, this, [this] { Check(); });
    }
    m_watch = new QTimer(this);
    m_watch->setInterval(100);
    connect(m_watch, &QTimer::timeout, this, [this] { Check(); });
    m_watch->start();
}

void TDirectImport::Check() {
    // The null test covers a call that comes after Cleanup has dropped the run.
    if (!m_gs || m_gs->Wait(0) == TGhostscriptEnd::Running) return;
    Finished();
}

void TDirectImport::Finished() {
    // The end, the messages and the output file all belong to the run, so they are taken before
    // Cleanup destroys it.
    const TGhostscriptEnd end = m_gs->End();
    const QString output =
        QString::fromLocal8Bit(m_gs->Messages().c_str()).trimmed().section(QLatin1Char('\n'), 0, 1);
    const QString name = QFileInfo(m_source).fileName();
    QString page;
    if (end == TGhostscriptEnd::Rendered) {
        // Only a finished rendering gets its name in the import folder: the dialog never sees
        // half a file.
        page = NewFileIn(ImportedFolder(), QStringLiteral(".document-XXXXXX.tif"));
        // The rename replaces the reserved empty file in one step, as the run's folder lies inside
        // the import folder. An empty page name afterwards marks a failed store.
        if (!page.isEmpty() && ::rename(m_gs->Output().c_str(), QFile::encodeName(page).constData()) != 0) {
            QFile::remove(page);
            page.clear();
        }
    }
    Cleanup();
    switch (end) {
    case TGhostscriptEnd::Rendered:
        if (page.isEmpty())
            return Fail(QStringLiteral("The pages of \"%1\" cannot be stored in \"%2\".").arg(name, ImportedFolder()));
        if (m_dialog) m_dialog->PageFileReceived(page);
        return;
    case TGhostscriptEnd::TimedOut:
        return Fail(QStringLiteral("\"%1\" took longer than %2 seconds to render and was stopped.")
                        .arg(name)
                        .arg(TimeLimitSeconds));
    case TGhostscriptEnd::TooLarge:
        // The shift turns bytes into megabytes: 1,073,741,824 would read as 1024.
        return Fail(QStringLiteral("The pages of \"%1\" are too large: rendering was stopped after %2 MB.")
                        .arg(name)
                        .arg(kGhostscriptMaxOutputBytes >> 20));
    default:
        return Fail(QStringLiteral("\"%1\" cannot be rendered%2").arg(name, output.isEmpty() ? QStringLiteral(".")
                                                                                            : QStringLiteral(": ") + output));
    }
}

// The text is dropped when the dialog no longer exists.
void TDirectImport::Fail(const QString& text) {
    if (m_dialog) m_dialog->ShowReceiveError(text);
}

void TDirectImport::Cleanup() {
    // Called from their own signals too: disarmed now, deleted when the event loop is back.
    if (m_ended) {
        // Disabled before the run is destroyed below, since the notifier watches a descriptor that
        // came from it.
        m_ended->setEnabled(false);
        m_ended->deleteLater();
        m_ended = nullptr;
    }
    if (m_watch) {
        m_watch->stop();
        m_watch->deleteLater();
        m_watch = nullptr;
    }
    // Ends Ghostscript if it still runs and removes its folder with everything in it.
    m_gs.reset();
}
