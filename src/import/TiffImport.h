#pragma once
// The page import dialog: receives the printed document (a TIFF file of one or more pages)
// from the virtual printer, previews its first page, lets the teacher turn the pages by 90
// degrees and appends every page as a new note behind the existing ones.
//
// The dialog listens for page files on its own copy-data receiver ("TfrmTiffImport") for as
// long as it exists; the main window creates it on the first print job and keeps it.
#include <QDialog>
#include <QImage>
#include <QList>
#include <QSize>
#include <QString>

#include <memory>

class QCheckBox;
class QFrame;
class QLabel;
class QProgressBar;
class QPushButton;
class TCopyDataServer;
class TPage;
class TPresentation;

// What a received page file holds, or why it cannot be imported.
struct TPageFileInfo {
    int PageCount = 0;
    QList<QSize> Sizes; // every page's size, read from its directory
    QString Error;      // empty when the file can be imported
};

// Checks a page file without decoding its pages. Limits, so that a stray or hostile file
// cannot exhaust the memory or keep the program busy for minutes: at most 500 pages, and at
// most 60 megapixels per page (an A4 page at 600 dpi is about 35), each page also no larger a
// note than a note can be (PageFit.h). A page beyond them is left out, the others are imported.
constexpr int kMaxImportPages = 500;
constexpr qint64 kMaxImportPagePixels = 60LL * 1000 * 1000;
TPageFileInfo InspectPageFile(const QString& path);
// Why page `index` (0-based) of `size` (turned already when the pages are turned) cannot be
// imported as a note on a window of `window`; empty when it can.
QString PageProblem(int index, QSize size, QSize window, bool pictureImport);

// The moving sheet shown while the printed pages are awaited.
class TCopyAnimation : public QWidget {
public:
    explicit TCopyAnimation(QWidget* parent = nullptr);
    void Start();
    void Stop();
    bool IsRunning() const { return m_timer != 0; }

protected:
    void paintEvent(QPaintEvent*) override;
    void timerEvent(QTimerEvent*) override;

private:
    int m_timer = 0;
    int m_step = 0;
};

class TfrmTiffImport : public QDialog {
public:
    // `mainWindow`'s size is the size of the new notes.
    TfrmTiffImport(TPresentation& presentation, TPage& page, QWidget* mainWindow);
    ~TfrmTiffImport() override;

    // The waiting state of a new print job: animation running, no preview, buttons disabled.
    void ResetToWaiting();
    // A page file arrived (any copy-data code). A path with no file is ignored.
    void PageFileReceived(const QString& path);
    // Imports every page of the received file as new notes and closes the dialog.
    void btnImportClick();
    void btnCancelClick();
    void chkRotateClick();
    // No pages will come: the dialog says why and offers only closing.
    void ShowReceiveError(const QString& text) { ShowError(text); }

    bool IsReceiving() const;
    QString PageFile() const { return m_pageFile; }

    // Set by the document import when a picture file is imported: pages are fitted to the
    // window's height whatever their shape. Cleared after every import.
    bool PictureImport = false;

    QLabel* lblInfo = nullptr;
    QLabel* lblPageInfo = nullptr;
    QFrame* Panel1 = nullptr;
    QLabel* Image321 = nullptr;
    TCopyAnimation* Animate1 = nullptr;
    QCheckBox* chkRotate = nullptr;
    QPushButton* btnImport = nullptr;
    QPushButton* btnCancel = nullptr;
    QProgressBar* ProgressBar1 = nullptr;

    void reject() override;

private:
    void ShowPreview(const QImage& picture);
    void ShowError(const QString& text);
    void SetInfo(const QString& text, bool error = false);
    void ImportPages(int& added, QStringList& leftOut);
    QSize NoteWindow() const;
    void FinishImport(bool notesAdded);

    TPresentation& m_pres;
    TPage& m_page;
    QWidget* m_mainWindow;
    std::unique_ptr<TCopyDataServer> m_receiver;
    QString m_pageFile;
    QImage m_preview;
    bool m_importing = false;
};
