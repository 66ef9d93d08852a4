/*
 * Carries out the import command: it makes sure the virtual printer exists, shows the help window
 * if wanted, asks for a file and sends it on its way. A picture is printed from here, any other
 * file is opened in its own program while the main window is parked. No pages are returned by
 * these functions; they arrive later as a print job. The help file and the dialog's filter depend
 * on the language identifier, and the open dialog and program start go through replaceable hooks.
 */
#include "import/ImportDocument.h"

#include "base/Lang.h"
#include "base/Settings.h"
#include "base/WorkArea.h"
#include "host/CanvasHost.h"
#include "import/ImportFolder.h"
#include "notes/Presentation.h"
#include "platform/DefaultPrinter.h"
#include "toolbars/FloatMain.h"
#include "toolbars/ToolState.h"
#include "widgets/Application.h"
#include "widgets/LangFont.h"
#include "widgets/MsgBox.h"

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImageReader>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPrinter>
#include <QProcess>
#include <QPushButton>

#include <cmath>
#include <stdexcept>

namespace {

// An empty language text counts as missing and gives way to the built-in English one.
QString textOr(QStringView section, int key, const char* fallback) {
    const QString& t = LangText(section, key);
    return t.isEmpty() ? QString::fromUtf8(fallback) : t;
}

// Qt stacks override cursors, so each set needs one restore; the destructor provides it on every
// way out of the scope.
struct TWaitCursor {
    TWaitCursor() { QGuiApplication::setOverrideCursor(Qt::WaitCursor); }
    ~TWaitCursor() { QGuiApplication::restoreOverrideCursor(); }
};

} // namespace

// ---------------------------------------------------------------------------------------------
// Help window

QString TfrmImportMsg::HelpFileName(quint16 languageId) {
    // Identifiers are matched exactly and all others get the English file, so the name is never
    // empty. The case of "_Ita" or "_kor" must match the file on disk.
    switch (languageId) {
    case 1040: // Italian (Italy)
    case 2064: // Italian (Switzerland)
        return QStringLiteral("HelpImport_Ita.txt");
    case 1041:
        return QStringLiteral("HelpImport_Jpn.txt");
    case 1042:
        return QStringLiteral("HelpImport_kor.txt");
    default:
        return QStringLiteral("HelpImport_eng.txt");
    }
}

QString TfrmImportMsg::HelpFilePath(quint16 languageId) {
    return ProgramFolder() + QStringLiteral("/Help/") + HelpFileName(languageId);
}

TfrmImportMsg::TfrmImportMsg(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("frmImportMsg"));
    const QString path = HelpFilePath(LanguageId);
    QFile file(path);
    // Read before any child widget is made, so a missing file ends the constructor early;
    // ImportDocument catches the exception and shows its text.
    if (!file.open(QIODevice::ReadOnly))
        throw std::runtime_error(QStringLiteral("Cannot open the help file \"%1\": %2")
                                     .arg(QDir::toNativeSeparators(path), file.errorString())
                                     .toStdString());
    const QString help = QString::fromUtf8(file.readAll());

    ApplyLanguageFont(this);
    setWindowTitle(textOr(u"ShowImportMsg", 1900, "Importing documents"));
    // The positions below are worked out for this fixed size: the memo and the button both end at
    // 495, which leaves 6 pixels at the right edge.
    setFixedSize(501, 308);
    Memo1 = new QPlainTextEdit(this);
    Memo1->setObjectName(QStringLiteral("Memo1"));
    Memo1->setGeometry(6, 6, 489, 265);
    Memo1->setReadOnly(true);
    Memo1->setPlainText(help);
    chkShowMsg = new QCheckBox(textOr(u"ShowImportMsg", 1901, "Do not show this again"), this);
    chkShowMsg->setObjectName(QStringLiteral("chkShowMsg"));
    chkShowMsg->setGeometry(8, 278, 380, 24);
    btnOk = new QPushButton(textOr(u"Common", 1, "Ok"), this);
    btnOk->setObjectName(QStringLiteral("btnOk"));
    btnOk->setGeometry(420, 276, 75, 27);
    btnOk->setDefault(true);
    connect(btnOk, &QPushButton::clicked, this, &QDialog::accept);
}

// ---------------------------------------------------------------------------------------------
// Open dialog filter

QString ImportFilterText(quint16 languageId) {
    // Names and patterns alternate between the bars, and ImportDialogFilter reads them in pairs,
    // so a new type needs both parts. Stray spaces and mixed case are evened out there.
    QString filter = QStringLiteral(
        "All file|*.*|MS Office PowerPoint|*.ppt; *.pptx|MS Office Word|*.DOC; *.DOCX|MS Office Excel| "
        "*.XLS; *.XLSX|%1|*.pdf|Image file|*.bmp; *.jpg; *.gif; *.png; *.wmf; *.emf; *.tiff|txt file|*.txt|"
        "Html file|*.html; *.htm");
    // Korean schools use Hangul word processor files.
    if (languageId == 1042) return filter.arg(QStringLiteral("Acrobat File")) + QStringLiteral("|HWP file|*.hwp");
    return filter.arg(QStringLiteral("Acrobat file"));
}

QString ImportDialogFilter(quint16 languageId) {
    const QStringList parts = ImportFilterText(languageId).split(QLatin1Char('|'));
    QStringList filters;
    // Steps from pair to pair; a last name without patterns is dropped instead of reading past the
    // end of the list.
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        QStringList patterns;
        for (QString p : parts[i + 1].split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
            p = p.trimmed();
            if (p.isEmpty()) continue;
            // Every file, with or without an extension.
            if (p == QLatin1String("*.*")) {
                patterns << QStringLiteral("*");
                continue;
            }
            // The test for duplicates matters for a pattern without letters, whose two spellings
            // are the same.
            for (const QString& v : {p.toLower(), p.toUpper()})
                if (!patterns.contains(v)) patterns << v;
        }
        filters << QStringLiteral("%1 (%2)").arg(parts[i].trimmed(), patterns.join(QLatin1Char(' ')));
    }
    return filters.join(QStringLiteral(";;"));
}

// Goes by the text after the last dot and never opens the file: "trip.old.Jpg" counts, and a
// damaged PNG is only found out when PrintPictureToVirtualPrinter reads it.
bool IsImportPicture(const QString& file) {
    static const QStringList pictures = {QStringLiteral("JPG"), QStringLiteral("BMP"), QStringLiteral("GIF"),
                                         QStringLiteral("PNG"), QStringLiteral("TIFF"), QStringLiteral("WMF"),
                                         QStringLiteral("EMF")};
    return pictures.contains(QFileInfo(file).suffix().toUpper());
}

// ---------------------------------------------------------------------------------------------
// Printing a picture

bool PrintPictureToVirtualPrinter(const QString& file) {
    QImageReader reader(file);
    // Applies the turn stored in a photo before its width and height are measured, since these
    // choose the paper's orientation.
    reader.setAutoTransform(true);
    const QImage picture = reader.read();
    if (picture.isNull()) return false;
    const std::string queue = VirtualPrinterQueue();
    if (queue.empty()) return false;

    QPrinter printer(QPrinter::HighResolution);
    printer.setPrinterName(QString::fromStdString(queue));
    if (!printer.isValid()) return false;
    const int w = picture.width(), h = picture.height();
    printer.setPageSize(QPageSize(QPageSize::A4));
    // A square picture is not taller than wide and so goes on a landscape page.
    printer.setPageOrientation(w < h ? QPageLayout::Portrait : QPageLayout::Landscape);
    printer.setColorMode(QPrinter::Color);
    printer.setDocName(QFileInfo(file).fileName());

    QPainter painter;
    if (!painter.begin(&printer)) return false;
    // Read after the orientation is set, so these are the sides of the page as turned, in printer
    // pixels.
    const int W = printer.width(), H = printer.height();
    // Across the page's long side, but never beyond the page: the whole picture is kept.
    const double scale = std::min(double(W) / w, double(H) / h);
    // A 4000 x 3000 picture on a 3000 x 2000 page gets the scale min(0.75, 0.667), so it becomes
    // 2667 x 2000 and starts 166 pixels from the left.
    const int dw = int(std::nearbyint(w * scale));
    const int dh = int(std::nearbyint(h * scale));
    painter.drawImage(QRect((W - dw) / 2, (H - dh) / 2, dw, dh), picture);
    return painter.end();
}

// ---------------------------------------------------------------------------------------------
// The command

TImportDocumentHooks& ImportDocumentHooks() {
    // Made at the first call and shared from then on; callers get a reference, so a replaced hook
    // stays replaced.
    static TImportDocumentHooks hooks{
        [](QWidget* parent, const QString& filter) {
            return QFileDialog::getOpenFileName(parent, QString(), QDir::homePath(), filter);
        },
        [](const QString& program, const QStringList& arguments) {
            // Tells only whether the program was started; it is not waited for and outlives this
            // one.
            return QProcess::startDetached(program, arguments);
        }};
    return hooks;
}

void ImportDocument(TCanvasHost& host) {
    FloatToolbarNormal();
    // Undoes FloatToolbarNormal when the function is left, whichever of the returns below is
    // taken.
    struct TTopmostBack {
        ~TTopmostBack() { FloatToolbarTopmost(); }
    } topmostBack;

    // Without the virtual printer nothing printed could come back: say how to get it first.
    const std::string queue = VirtualPrinterQueue();
    if (queue.empty()) {
        ShowMsg(QStringLiteral("The printer \"%1\" is not installed, so documents cannot be imported.\n"
                               "Ask your administrator to install it with scripts/install-printer.")
                    .arg(QString::fromUtf8(kVirtualPrinterName)),
                TMsgDlgType::Warning, TMsgButtons::Ok);
        return;
    }

    if (Settings.Option.ShowImportMsg) {
        std::unique_ptr<TfrmImportMsg> msg;
        try {
            msg = std::make_unique<TfrmImportMsg>(host.HostWindow());
        } catch (const std::exception& ex) {
            TChalkonApp::ShowErrorBox(QString::fromUtf8(ex.what()));
            return;
        }
        // The result is not looked at: closing the window without the button also goes on to the
        // file dialog, and the check box counts either way.
        msg->exec();
        Settings.Option.ShowImportMsg = !msg->chkShowMsg->isChecked();
    }

    const QString file = ImportDocumentHooks().GetOpenFileName(host.HostWindow(), ImportDialogFilter(LanguageId));
    if (file.isEmpty()) return;

    // The floating toolbar does not exist before the window first showed.
    if (host.HostFloating()) host.HostFloating()->frmFloatMain->ClosePalettes();
    // This and the emptying below wait until a file is chosen, so a cancelled dialog changes
    // neither the default printer nor the folder.
    SetPrinterDefaults(queue, true);
    // Must come before printing: done later, it could remove pages of the new job.
    EmptyFolder(ImportedFolder());
    {
        TWaitCursor wait;
        if (IsImportPicture(file)) {
            // Set before printing because the job's pages may arrive soon after. It is taken back
            // on failure, or the next document would be fitted to the window's height as if it
            // were a picture.
            host.SetPictureImport(true);
            if (!PrintPictureToVirtualPrinter(file)) {
                host.SetPictureImport(false);
                ShowMsg(QStringLiteral("The picture \"%1\" could not be printed.").arg(QDir::toNativeSeparators(file)),
                        TMsgDlgType::Warning, TMsgButtons::Ok);
            }
        } else {
            // The teacher prints it from its own program; the virtual printer is the default
            // printer, so a plain print is enough. The window comes back when it is activated
            // or when the print job arrives.
            host.ParkForDocument();
            // The path is one argument of its own, so spaces or quotes in it need no escaping. If
            // the start fails, the window is brought back at once, as no print job will come to do
            // it.
            if (!ImportDocumentHooks().StartDetached(QStringLiteral("xdg-open"), {file})) {
                host.BackFromDocument();
                ShowMsg(QStringLiteral("\"%1\" could not be opened: no program to open it was found.")
                            .arg(QDir::toNativeSeparators(file)),
                        TMsgDlgType::Warning, TMsgButtons::Ok);
            }
        }
    }
    // An empty std::function would throw when called, hence the test. This point is also reached
    // after a failed print or start, but not after the early returns.
    if (host.HostPresentation().Hooks.CloseSpotAndBlind) host.HostPresentation().Hooks.CloseSpotAndBlind();
    host.HostTools().ReselectFigureTool();
}
