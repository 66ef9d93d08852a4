/*
 * Asks for a printer and a range of notes, then prints the notes' pictures. mnuPrintNoteClick
 * stores the current note, seeds the printer name, runs the dialog and turns its choice into first
 * and last for PrintNotePictures. The printer name lives as long as the program and is shared by
 * all dialogs, so the next one starts with the printer chosen last. A missing or unavailable
 * printer throws std::runtime_error, and local guard objects put the toolbar and cursor back on
 * each way out.
 */
#include "output/PrintNote.h"

#include "base/Lang.h"
#include "draw/Page.h"
#include "host/CanvasHost.h"
#include "notes/NotePrint.h"
#include "notes/Presentation.h"
#include "widgets/DialogButtons.h"
#include "widgets/LangFont.h"
#include "widgets/MsgBox.h"
#include "widgets/Progress.h"

#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPrinter>
#include <QPrinterInfo>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QSpinBox>
#include <QVBoxLayout>


namespace {
QString& chosenPrinter() {
    static QString name;
    return name;
}
// Kept apart from the name because the name may rightly be empty when the system has no default
// printer; an empty name alone could not tell whether the choice was already settled.
bool printerChosen = false;
} // namespace

QString TfrmPrint::SelectedPrinter() {
    // At first the printer that was the default when the program started; the virtual
    // printer, made the default later, is not meant for paper.
    if (!printerChosen) {
        chosenPrinter() = QPrinterInfo::defaultPrinterName();
        printerChosen = true;
    }
    return chosenPrinter();
}

void TfrmPrint::SeedSelectedPrinter(const QString& name) {
    // Has an effect only until a name is settled, and SelectedPrinter settles one on its first
    // call. So it must run before the first TfrmPrint is built, whose constructor calls
    // SelectedPrinter. An empty name leaves the system default to be used.
    if (!printerChosen && !name.isEmpty()) SetSelectedPrinter(name);
}

void TfrmPrint::SetSelectedPrinter(const QString& name) {
    chosenPrinter() = name;
    printerChosen = true;
}

TfrmPrint::TfrmPrint(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("frmPrint"));
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    ApplyLanguageFont(this);
    setWindowTitle(LangText(u"Print", 600));
    setMinimumSize(370, 236);

    auto* gbSelPrint = new QGroupBox(LangText(u"Print", 601), this);
    gbSelPrint->setObjectName(QStringLiteral("gbSelPrint"));
    cbPrinters = new QComboBox(gbSelPrint);
    cbPrinters->setObjectName(QStringLiteral("cbPrinters"));
    cbPrinters->addItems(QPrinterInfo::availablePrinterNames());
    cbPrinters->setCurrentIndex(cbPrinters->findText(SelectedPrinter()));
    // findText gives -1 when the remembered printer is no longer installed; the first one is taken
    // instead. With no printers at all the index stays -1, which mnuPrintNoteClick tests after the
    // dialog.
    if (cbPrinters->currentIndex() < 0 && cbPrinters->count() > 0) cbPrinters->setCurrentIndex(0);

    rbCurPage = new QRadioButton(LangText(u"Print", 603), gbSelPrint);
    rbCurPage->setObjectName(QStringLiteral("rbCurPage"));
    rbEntirePage = new QRadioButton(LangText(u"Print", 604), gbSelPrint);
    rbEntirePage->setObjectName(QStringLiteral("rbEntirePage"));
    rbSelPage = new QRadioButton(LangText(u"Print", 605), gbSelPrint);
    rbSelPage->setObjectName(QStringLiteral("rbSelPage"));
    rbCurPage->setChecked(true);
    udFirstPage = new QSpinBox(gbSelPrint);
    udFirstPage->setObjectName(QStringLiteral("udFirstPage"));
    udLastPage = new QSpinBox(gbSelPrint);
    udLastPage->setObjectName(QStringLiteral("udLastPage"));
    for (QSpinBox* s : {udFirstPage, udLastPage}) {
        s->setMinimum(1);
        s->setValue(1);
    }
    connect(rbCurPage, &QRadioButton::clicked, this, &TfrmPrint::rbCurPageClick);
    connect(rbEntirePage, &QRadioButton::clicked, this, &TfrmPrint::rbCurPageClick);
    connect(rbSelPage, &QRadioButton::clicked, this, &TfrmPrint::rbSelPageClick);
    // setChecked sends no clicked signal, so the spin boxes are disabled by hand to match the
    // button checked at the start.
    rbCurPageClick();

    auto* grid = new QGridLayout(gbSelPrint);
    grid->addWidget(new QLabel(LangText(u"Print", 602), gbSelPrint), 0, 0);
    grid->addWidget(cbPrinters, 0, 1, 1, 3);
    grid->addWidget(rbCurPage, 1, 0, 1, 4);
    grid->addWidget(rbEntirePage, 2, 0, 1, 4);
    grid->addWidget(rbSelPage, 3, 0);
    grid->addWidget(udFirstPage, 3, 1);
    grid->addWidget(new QLabel(QStringLiteral("~"), gbSelPrint), 3, 2);
    grid->addWidget(udLastPage, 3, 3);

    const TDialogButtonRow buttons = MakeDialogButtonRow(this, nullptr);
    btnOk = buttons.Ok;
    btnCancel = buttons.Cancel;
    connect(btnOk, &QPushButton::clicked, this, &QDialog::accept);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(gbSelPrint);
    layout->addLayout(buttons.Layout);
}

void TfrmPrint::rbCurPageClick() {
    for (QSpinBox* s : {udFirstPage, udLastPage}) s->setEnabled(false);
}

void TfrmPrint::rbSelPageClick() {
    for (QSpinBox* s : {udFirstPage, udLastPage}) s->setEnabled(true);
}

void mnuPrintNoteClick(TCanvasHost& host) {
    TPresentation& pres = host.HostPresentation();
    // Printing takes the pictures from the presentation, so what the page holds now has to be
    // stored there first.
    pres.StoreCurrentNote(host.HostPage(), pres.CurrentNote);
    TfrmPrint::SeedSelectedPrinter(host.PrinterWhenStarted());
    TfrmPrint dialog(host.HostWindow());
    FloatToolbarNormal();
    // Lives until the function ends, so the toolbar stays lowered during printing as well. It
    // returns to the top after a cancel or an exception too.
    struct TTopmostAgain {
        ~TTopmostAgain() { FloatToolbarTopmost(); }
    } topmostAgain;
    const int count = pres.NoteCount();
    dialog.udFirstPage->setMaximum(std::max(1, count));
    dialog.udFirstPage->setValue(1);
    // The maximum has to come before the value: with 120 notes, a value of 120 would otherwise be
    // cut to the spin box's default limit of 99. The max with 1 keeps the range valid when there
    // are no notes.
    dialog.udLastPage->setMaximum(std::max(1, count));
    dialog.udLastPage->setValue(std::max(1, count));
    if (dialog.exec() != QDialog::Accepted) return;

    if (dialog.cbPrinters->currentIndex() < 0)
        throw std::runtime_error("Cannot print: no printer is installed.");
    const QString printerName = dialog.cbPrinters->currentText();
    // Remembered before the printer is tried, so the next dialog offers it again even if this
    // print fails.
    TfrmPrint::SetSelectedPrinter(printerName);

    // The current note alone is the default, used when neither of the other two buttons is
    // checked.
    int first = pres.CurrentNote, last = pres.CurrentNote;
    if (dialog.rbEntirePage->isChecked()) {
        first = 1;
        last = count;
    } else if (dialog.rbSelPage->isChecked()) {
        first = dialog.udFirstPage->value();
        last = dialog.udLastPage->value();
    }

    QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    // Declared before the printer and the progress object, so it is destroyed after them and the
    // wait cursor lasts until both are gone.
    struct TCursorBack {
        ~TCursorBack() { QGuiApplication::restoreOverrideCursor(); }
    } cursorBack;
    QPrinter printer(QPrinter::HighResolution);
    printer.setPrinterName(printerName);
    // The printer may have gone since the dialog listed it; the test comes before any progress is
    // shown.
    if (!printer.isValid()) throw std::runtime_error(QStringLiteral("Cannot print: the printer \"%1\" is not available.").arg(printerName).toStdString());
    printer.setPageOrientation(QPageLayout::Landscape);
    printer.setColorMode(QPrinter::Color);
    // The print queue shows this name; a project that has no file yet gets the fixed title.
    printer.setDocName(pres.ProjectFileName.isEmpty() ? QStringLiteral("Chalkon notes") : pres.ProjectFileName);

    // Both ends count: notes 3 to 5 make 5 - 3 + 1 = 3 steps.
    TCountProgress progress(host.HostWindow(), last - first + 1, 1);
    // Pictures are supplied by note number through a function, so they are not all gathered here
    // beforehand. Both functions refer to local objects and may be used only during this call.
    PrintNotePictures(
        printer, first, last, [&](int n) { return pres.NoteImage(host.HostPage(), n); },
        [&](int done) { progress(done); });
}
