#include "import/DirectImport.h"

#include "import/ImportFolder.h"
#include "import/TiffImport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QImageWriter>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryFile>
#include <QTimer>

TDirectImportKind DirectImportKind(const QString& path) {
    QFile f(path);
    if (!QFileInfo(path).isFile() || !f.open(QIODevice::ReadOnly)) return TDirectImportKind::Unsupported;
    // A PDF may carry a few bytes of junk before its header; readers accept it in the first KB.
    const QByteArray head = f.read(1024);
    if (head.startsWith("%!") || head.contains("%PDF-")) return TDirectImportKind::Document;
    QImageReader reader(path);
    reader.setDecideFormatFromContent(true);
    return reader.canRead() ? TDirectImportKind::Picture : TDirectImportKind::Unsupported;
}

QStringList GhostscriptTiffArguments(const QString& input, const QString& output) {
    // -dSAFER: a document's PostScript may not read or write files of the user. "-f" ends the
    // options, so a file whose name starts with "-" is still only a file; a "%" in the output
    // path is doubled, since Ghostscript reads "%d" there as the page number.
    return {QStringLiteral("-q"),
            QStringLiteral("-dSAFER"),
            QStringLiteral("-dBATCH"),
            QStringLiteral("-dNOPAUSE"),
            QStringLiteral("-sDEVICE=tiff24nc"),
            QStringLiteral("-sCompression=lzw"),
            QStringLiteral("-r%1").arg(kDirectImportDpi),
            QStringLiteral("-dFirstPage=1"),
            QStringLiteral("-dLastPage=%1").arg(kDirectImportMaxPages),
            QStringLiteral("-sOutputFile=") + QString(output).replace(QLatin1Char('%'), QStringLiteral("%%")),
            QStringLiteral("-f"),
            input};
}

namespace {
// A new empty file in the import folder, kept (not removed on close); empty on failure.
QString NewFileIn(const QString& folder, const QString& pattern) {
    QTemporaryFile f(folder + QLatin1Char('/') + pattern);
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
    QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    return true;
}
} // namespace

TDirectImport::TDirectImport(TfrmTiffImport* dialog, QObject* parent) : QObject(parent), m_dialog(dialog) {
    // The teacher closed the dialog: the document is not wanted any more.
    if (dialog) connect(dialog, &QDialog::finished, this, [this] { Stop(); });
}

TDirectImport::~TDirectImport() { Stop(); }

bool TDirectImport::IsRunning() const { return m_gs && m_gs->state() != QProcess::NotRunning; }

void TDirectImport::Stop() {
    if (m_gs) {
        // Quietly: a stopped rendering is not a failure to report.
        m_gs->disconnect(this);
        if (m_gs->state() != QProcess::NotRunning) {
            m_gs->kill();
            m_gs->waitForFinished(2000);
        }
        m_gs->deleteLater();
        m_gs = nullptr;
    }
    Cleanup();
}

void TDirectImport::Start(const QString& path) {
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
        reader.setAllocationLimit(int(kMaxImportPagePixels * 4 / (1024 * 1024)) + 1);
        const QImage picture = reader.read();
        if (picture.isNull())
            return Fail(QStringLiteral("The picture \"%1\" cannot be read: %2").arg(name, reader.errorString()));
        const QString out = NewFileIn(ImportedFolder(), QStringLiteral(".picture-XXXXXX.tif"));
        QImageWriter writer(out, "tiff");
        if (out.isEmpty() || !writer.write(picture.convertToFormat(QImage::Format_RGB888))) {
            if (!out.isEmpty()) QFile::remove(out);
            return Fail(QStringLiteral("The picture \"%1\" cannot be prepared for importing.").arg(name));
        }
        // A picture fills the note's height whatever its shape, as one printed by the program does.
        if (m_dialog) {
            m_dialog->PictureImport = true;
            m_dialog->PageFileReceived(out);
        }
        return;
    }
    case TDirectImportKind::Document:
        break;
    }

    const QString gs = QStandardPaths::findExecutable(QStringLiteral("gs"));
    if (gs.isEmpty())
        return Fail(QStringLiteral("PDF and PostScript files are imported with Ghostscript, which is not installed "
                                   "(package \"ghostscript\")."));
    m_part = NewFileIn(ImportedFolder(), QStringLiteral(".document-XXXXXX.part"));
    if (m_part.isEmpty()) return Fail(QStringLiteral("No file can be written in \"%1\".").arg(ImportedFolder()));
    m_final = m_part.left(m_part.size() - 5) + QStringLiteral(".tif");

    m_gs = new QProcess(this);
    m_gs->setProgram(gs);
    m_gs->setArguments(GhostscriptTiffArguments(m_source, m_part));
    m_gs->setStandardInputFile(QProcess::nullDevice());
    m_gs->setProcessChannelMode(QProcess::MergedChannels);
    m_timedOut = false;
    connect(m_gs, &QProcess::finished, this, [this] { Finished(); });
    connect(m_gs, &QProcess::errorOccurred, this, [this](QProcess::ProcessError e) {
        if (e == QProcess::FailedToStart) Finished();
    });
    m_limit = new QTimer(this);
    m_limit->setSingleShot(true);
    connect(m_limit, &QTimer::timeout, this, [this] {
        if (!IsRunning()) return;
        // The end comes through the process's finished signal, as for any other ending.
        m_timedOut = true;
        m_gs->kill();
    });
    m_limit->start(TimeLimitSeconds * 1000);
    m_gs->start();
}

void TDirectImport::Finished() {
    if (!m_gs) return;
    const bool timedOut = m_timedOut;
    if (m_limit) m_limit->stop();
    const bool ok = !timedOut && m_gs->exitStatus() == QProcess::NormalExit && m_gs->exitCode() == 0 &&
                    m_gs->error() != QProcess::FailedToStart;
    const QString output = QString::fromLocal8Bit(m_gs->readAll()).trimmed().section(QLatin1Char('\n'), 0, 1);
    m_gs->deleteLater();
    m_gs = nullptr;
    const QString name = QFileInfo(m_source).fileName();
    if (timedOut) {
        Cleanup();
        return Fail(QStringLiteral("\"%1\" took longer than %2 seconds to render and was stopped.")
                        .arg(name)
                        .arg(TimeLimitSeconds));
    }
    if (!ok || QFileInfo(m_part).size() == 0) {
        Cleanup();
        return Fail(QStringLiteral("\"%1\" cannot be rendered%2").arg(name, output.isEmpty() ? QStringLiteral(".")
                                                                                            : QStringLiteral(": ") + output));
    }
    // Only a finished rendering gets its final name: the dialog never sees half a file.
    if (!QFile::rename(m_part, m_final)) {
        Cleanup();
        return Fail(QStringLiteral("The pages of \"%1\" cannot be stored in \"%2\".").arg(name, ImportedFolder()));
    }
    const QString page = m_final;
    m_part.clear();
    m_final.clear();
    if (m_dialog) m_dialog->PageFileReceived(page);
}

void TDirectImport::Fail(const QString& text) {
    if (m_dialog) m_dialog->ShowReceiveError(text);
}

void TDirectImport::Cleanup() {
    if (!m_part.isEmpty()) QFile::remove(m_part);
    m_part.clear();
    m_final.clear();
    if (m_limit) m_limit->stop();
}
