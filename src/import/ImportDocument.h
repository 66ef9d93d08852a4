#pragma once
// Importing a document of any program that can print: the help window shown beforehand and the
// import command of the main window. Pictures are printed by the program itself onto the
// virtual printer; every other file opens in its own program (through xdg-open) while the main
// window steps aside, and the teacher prints it from there. Either way the printed pages come
// back through the virtual printer and the page import dialog.
#include <QDialog>
#include <QString>
#include <QStringList>

#include <functional>

class QCheckBox;
class QPlainTextEdit;
class QPushButton;
class TCanvasHost;

// The help window on importing: how to print a document to the virtual printer. Its text comes
// from a file of the "Help" folder beside the program, by language. A missing file throws
// std::runtime_error from the constructor.
class TfrmImportMsg : public QDialog {
    Q_OBJECT
public:
    explicit TfrmImportMsg(QWidget* parent = nullptr);

    // "HelpImport_eng.txt", "HelpImport_Ita.txt", ... for a language identifier.
    static QString HelpFileName(quint16 languageId);
    static QString HelpFilePath(quint16 languageId);

    QPlainTextEdit* Memo1 = nullptr;
    QCheckBox* chkShowMsg = nullptr; // checked: do not show this window again
    QPushButton* btnOk = nullptr;
};

// The open dialog's filter for a language, in the "name|patterns|name|patterns" form, and the
// same as a Qt file dialog filter ("name (patterns);;...", each pattern in lower and upper case
// since file names are case-sensitive here).
QString ImportFilterText(quint16 languageId);
QString ImportDialogFilter(quint16 languageId);

// Whether the file is printed by the program itself (by its extension, any case).
bool IsImportPicture(const QString& file);

// Prints one picture as one page on the virtual printer, in colour, portrait when it is taller
// than wide, else landscape, fitted to the page and centred. False when there is no virtual
// printer, the picture cannot be read or printing fails.
bool PrintPictureToVirtualPrinter(const QString& file);

// The import command of the main window.
void ImportDocument(TCanvasHost& host);

// Replaceable for tests: the open dialog (returns the chosen file, empty when cancelled) and
// the start of an outside program (the arguments are passed as they are, never through a shell).
struct TImportDocumentHooks {
    std::function<QString(QWidget* parent, const QString& filter)> GetOpenFileName;
    std::function<bool(const QString& program, const QStringList& arguments)> StartDetached;
};
TImportDocumentHooks& ImportDocumentHooks();
