#pragma once
// Printing notes: the dialog `TfrmPrint` (printer, current / all / a range) and the command
// behind the main menu's "Print note". Each note is printed as the page shows it, scaled to
// the page width (or height, for a portrait note) of a landscape sheet, in colour.
#include <QDialog>

class QComboBox;
class QLabel;
class QPushButton;
class QRadioButton;
class QSpinBox;
class TCanvasHost;

class TfrmPrint : public QDialog {
    Q_OBJECT
public:
    explicit TfrmPrint(QWidget* parent = nullptr);

    QComboBox* cbPrinters = nullptr;
    QRadioButton *rbCurPage = nullptr, *rbEntirePage = nullptr, *rbSelPage = nullptr;
    QSpinBox *udFirstPage = nullptr, *udLastPage = nullptr; // with their edits
    QPushButton *btnOk = nullptr, *btnCancel = nullptr;

    void rbCurPageClick();
    void rbSelPageClick();

    // The printer chosen in this run (the default printer at first); kept for the next print.
    static QString SelectedPrinter();
    static void SetSelectedPrinter(const QString& name);
    // The printer to start from when none was chosen yet in this run.
    static void SeedSelectedPrinter(const QString& name);
};

// The main menu's "Print note". An error that stops printing (no printer, a failing queue)
// propagates as std::runtime_error for the standard error box.
void mnuPrintNoteClick(TCanvasHost& host);
