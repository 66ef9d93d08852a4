#pragma once
// The clipart gallery: a tree of picture folders (the program's "Clipart" folder first, then
// the teacher's own folders), the pictures of the chosen folder as 100 x 100 thumbnails, and a
// preview. A picture goes onto the current note by a double click (centred) or by dragging it
// onto the page (where it is dropped); "Set background" makes it the note's background.
//
// Thumbnails are decoded on worker threads and kept for the run, so a folder of thousands of
// pictures lists at once and fills in while the window stays responsive.
#include <QCache>
#include <QDialog>
#include <QImage>
#include <QStringList>
#include <QThreadPool>

#include <atomic>

#include <functional>
#include <memory>

class QLabel;
class QLineEdit;
class QListWidget;
class QListWidgetItem;
class QPushButton;
class QTabWidget;
class QToolButton;
class QTreeWidget;
class QTreeWidgetItem;

// The Add dialog: a name and a folder for a new gallery root.
class TfrmAddGallery : public QDialog {
    Q_OBJECT
public:
    explicit TfrmAddGallery(QWidget* parent = nullptr);
    QLineEdit* edt1 = nullptr; // name
    QLineEdit* edt2 = nullptr; // folder
    QToolButton* btnBrowse = nullptr;
    QToolButton* btnKeyboard = nullptr;
    QPushButton *btn2 = nullptr, *btn3 = nullptr; // OK, Cancel
    void btn2Click();
    void btnBrowseClick();
};

class TfrmGallery : public QDialog {
    Q_OBJECT
public:
    struct THost {
        // Places the picture centred on the current note and selects it.
        std::function<void(const QString& path)> PlaceCentred;
        // Makes the picture the current note's background.
        std::function<void(const QString& path)> SetBackground;
        // Whether a note recording is running ("Set background" is then disabled).
        std::function<bool()> Recording;
    };

    explicit TfrmGallery(THost host, QWidget* parent = nullptr);
    ~TfrmGallery() override;

    QTabWidget* pgc1 = nullptr;
    QTreeWidget* tv1 = nullptr;
    QLabel* pnl1 = nullptr;
    QLabel* ImgView321 = nullptr;
    QListWidget* lv1 = nullptr;
    QPushButton *btnAdd = nullptr, *btnDel = nullptr, *btnBG = nullptr, *btnClose = nullptr;

    // The folder whose pictures are listed.
    QString GalleryFolder;

    // The program's clipart folder (program folder + "/Clipart").
    static QString ClipartFolder();
    // Picture files the gallery lists (by extension, any case), sorted by name.
    static QStringList PictureFiles(const QString& folder);

    // Builds the tree once per window: "Clipart" first, then the user's roots.
    void BuildTree();
    bool TreeBuilt() const { return FTreeBuilt; }
    // Lists the pictures of the node's folder (a tree click).
    void tv1Click(QTreeWidgetItem* node);
    void lv1Click(QListWidgetItem* item);
    void lv1DblClick(QListWidgetItem* item);
    void btnAddClick();
    void btnDelClick();
    void btnBGClick();
    // Full path of a listed picture.
    QString ItemPath(const QListWidgetItem* item) const;
    // Thumbnails still being decoded for the listed folder.
    int PendingThumbnails() const { return FPending; }
    // Replaceable for tests: runs the Add dialog modally (default: exec()).
    std::function<int(TfrmAddGallery& dialog)> RunAddDialog;

protected:
    void showEvent(QShowEvent* e) override;

private:
    QTreeWidgetItem* AddRoot(const QString& name, const QString& path);
    void AddSubFolders(QTreeWidgetItem* node);
    void RebuildGalleryList();
    void ThumbnailReady(quint64 generation, int row, const QString& key, const QImage& thumb);
    void ShowPreview(const QString& path);

    THost FHost;
    bool FTreeBuilt = false;
    quint64 FGeneration = 0;
    int FPending = 0;
    QCache<QString, QImage> FThumbs;
    std::shared_ptr<std::atomic<quint64>> FCurrent;
    // Decodes thumbnails; last member, so it is drained before anything it reports to goes.
    QThreadPool FPool;
};
