/*
 * Has Ghostscript turn a PDF into one PNG per page, loads those and answers questions about them.
 * RenderPdf fills a PdfPages with either pictures or an error text, and the page queries then work
 * on the pictures alone. A page number out of range gives false or an invalid colour.
 */
#include "PdfCheck.h"

#include "TestSupport.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>

#include <algorithm>
#include <cstdlib>

namespace testsupport {

bool PdfPages::landscape(int page) const {
    return page >= 0 && page < count() && pages[page].width() > pages[page].height();
}

bool PdfPages::allLandscape() const {
    // A failed render has no pages; without this check the loop would find nothing to object to
    // and return true.
    if (pages.isEmpty()) return false;
    for (int i = 0; i < count(); ++i) {
        if (!landscape(i)) return false;
    }
    return true;
}

bool PdfPages::hasColour(int page) const {
    return page >= 0 && page < count() && HasColour(pages[page]);
}

QColor PdfPages::centre(int page) const {
    if (page < 0 || page >= count()) return {};
    const QImage& image = pages[page];
    return QColor(image.pixel(image.width() / 2, image.height() / 2));
}

bool HasColour(const QImage& image, int tolerance) {
    const QImage rgb = image.convertToFormat(QImage::Format_RGB32);
    for (int y = 0; y < rgb.height(); ++y) {
        const QRgb* line = reinterpret_cast<const QRgb*>(rgb.constScanLine(y));
        for (int x = 0; x < rgb.width(); ++x) {
            const int r = qRed(line[x]), g = qGreen(line[x]), b = qBlue(line[x]);
            // The spread between strongest and weakest channel measures colour: (120, 120, 120)
            // gives 0, while (200, 150, 150) gives 50 and exceeds the default of 40.
            if (std::max({r, g, b}) - std::min({r, g, b}) > tolerance) return true;
        }
    }
    return false;
}

PdfPages RenderPdf(const QString& pdf, int dpi) {
    PdfPages result;
    result.dpi = dpi;
    if (!QFileInfo(pdf).isFile()) {
        result.error = QStringLiteral("no such file: ") + pdf;
        return result;
    }
    const QString out = freshTempDir(QStringLiteral("pdfpages"));
    QProcess gs;
    gs.start(QStringLiteral("gs"),
             {QStringLiteral("-q"), QStringLiteral("-dSAFER"), QStringLiteral("-dBATCH"),
              QStringLiteral("-dNOPAUSE"), QStringLiteral("-sDEVICE=png16m"),
              QStringLiteral("-r%1").arg(dpi), QStringLiteral("-sOutputFile=%1/p%06d.png").arg(out),
              pdf});
    // waitForFinished also returns false when gs could not be started, so a missing program ends
    // up here too.
    if (!gs.waitForFinished(120000) || gs.exitStatus() != QProcess::NormalExit ||
        gs.exitCode() != 0) {
        result.error =
            QStringLiteral("gs could not render %1: %2%3")
                .arg(pdf, gs.errorString(), QString::fromLocal8Bit(gs.readAllStandardError()));
        // After a timeout gs is still running; it has to be gone before its output folder is
        // removed.
        if (gs.state() != QProcess::NotRunning) {
            gs.kill();
            gs.waitForFinished();
        }
    } else {
        // The zero-padded numbers make name order equal page order: p000002 sorts before p000010.
        const QStringList names =
            QDir(out).entryList({QStringLiteral("p*.png")}, QDir::Files, QDir::Name);
        for (const QString& name : names) {
            QImage page(out + "/" + name);
            if (page.isNull()) {
                result.error = QStringLiteral("unreadable page picture ") + name;
                // One unreadable picture drops them all, so a caller doesn't get a partial
                // document.
                result.pages.clear();
                break;
            }
            result.pages << page.convertToFormat(QImage::Format_RGB32);
        }
        if (result.pages.isEmpty() && result.error.isEmpty())
            result.error = QStringLiteral("no pages in ") + pdf;
    }
    QDir(out).removeRecursively();
    return result;
}

} // namespace testsupport
