/*
 * Shows folders of pictures as a tree beside a thumbnail list, with a preview, and a small dialog
 * for adding folders of the user's own. Choosing a tree node sets `GalleryFolder`, lists its
 * pictures at once with cached or placeholder icons, and leaves the missing thumbnails to pool
 * workers, which post them back to the window's thread. A generation number, raised at each
 * listing, ties workers and results to the listing they were started for. Chosen pictures leave
 * through the host's callbacks or as dragged file URLs. The folder roots are read from and written
 * back to `Settings.Gallery.UserFolders` as "name|folder" entries, so the tree must be built
 * before it is saved.
 */
#include "gallery/Gallery.h"

#include "base/Lang.h"
#include "base/Settings.h"
#include "widgets/DialogButtons.h"
#include "widgets/LangFont.h"
#include "widgets/MsgBox.h"

#include <QApplication>
#include <QDir>
#include <QDirIterator>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QImageReader>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMimeData>
#include <QPainter>
#include <QPushButton>
#include <QStyle>
#include <QTabWidget>
#include <QThreadPool>
#include <QToolButton>
#include <QTreeWidget>
#include <QUrl>
#include <QVBoxLayout>

#include <atomic>

namespace {

constexpr int ThumbSize = 100;
// Tree nodes carry their folder path under this role; the visible text is only the name.
constexpr int PathRole = Qt::UserRole;
// Set on a tree node once its sub-folders have been read, so that opening it again does not read
// them twice.
constexpr int ExpandedRole = Qt::UserRole + 1;
// Thumbnails kept for the run: 100 x 100 x 4 bytes each, so about 2,400 of them.
constexpr int ThumbCacheBytes = 96 * 1024 * 1024;

// The picture list hands dragged pictures over as files, which the page takes like a drop
// from a file manager: placed where it is dropped.
class TGalleryList : public QListWidget {
public:
    // The list items hold only a file name, so the owner supplies the function that turns an item
    // into a full path.
    TGalleryList(QWidget* parent, std::function<QString(const QListWidgetItem*)> path)
        : QListWidget(parent), FPath(std::move(path)) {}

protected:
    // Builds the drag data as local file URLs. The object is handed to the caller, which owns it
    // from then on.
    QMimeData* mimeData(const QList<QListWidgetItem*>& items) const override {
        auto* data = new QMimeData;
        QList<QUrl> urls;
        for (const QListWidgetItem* i : items) urls << QUrl::fromLocalFile(FPath(i));
        data->setUrls(urls);
        return data;
    }
    QStringList mimeTypes() const override { return {QStringLiteral("text/uri-list")}; }

private:
    std::function<QString(const QListWidgetItem*)> FPath;
};

// The thumbnail of a picture file: scaled down into 100 x 100 with its proportions kept,
// centred on a transparent square. Decoding at the reduced size keeps big photos cheap.
QImage makeThumbnail(const QString& path) {
    // Runs on pool threads, so it works with QImage throughout; QPixmap belongs to the GUI thread.
    QImageReader reader(path);
    reader.setAutoTransform(true);
    const QSize full = reader.size();
    // A 4000 x 3000 photo is decoded at 100 x 75. A 5000 x 20 strip would scale to 100 x 0, so the
    // size is raised to at least 1 x 1, giving 100 x 1.
    if (full.isValid() && (full.width() > ThumbSize || full.height() > ThumbSize))
        reader.setScaledSize(full.scaled(ThumbSize, ThumbSize, Qt::KeepAspectRatio).expandedTo(QSize(1, 1)));
    QImage picture = reader.read();
    QImage thumb(ThumbSize, ThumbSize, QImage::Format_ARGB32_Premultiplied);
    thumb.fill(Qt::transparent);
    // An unreadable file yields the empty transparent square. It is cached like any other
    // thumbnail, so the file is not tried again while that entry lasts.
    if (picture.isNull()) return thumb;
    // Catches pictures whose size the reader could not tell beforehand and which were therefore
    // decoded in full. Smaller pictures are never enlarged.
    if (picture.width() > ThumbSize || picture.height() > ThumbSize)
        picture = picture.scaled(ThumbSize, ThumbSize, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    QPainter p(&thumb);
    p.drawImage((ThumbSize - picture.width()) / 2, (ThumbSize - picture.height()) / 2, picture);
    return thumb;
}

// `row` is the picture's place in the listing the job was made for, so it means nothing once the
// list is refilled.
struct TThumbJob {
    int row;
    QString key, path;
};
// One listing's pictures still to decode, taken in order by the workers.
struct TThumbJobs {
    std::vector<TThumbJob> items;
    // Shared by the workers: each atomic increment hands out a different index, so no picture is
    // decoded twice. `items` is complete before the first worker starts and is only read
    // afterwards, hence no lock.
    std::atomic<size_t> next{0};
};

// Path, modification time and size together: a file that is edited gets a new key, so its old
// thumbnail is no longer found and simply ages out of the cache.
QString thumbKey(const QFileInfo& f) {
    return f.absoluteFilePath() + QLatin1Char('|') + QString::number(f.lastModified().toMSecsSinceEpoch()) +
           QLatin1Char('|') + QString::number(f.size());
}

// Drawn once and shared by the rows that still wait. The rectangle is 83 wide from 8, and a
// one-pixel pen covers pixels 8 to 91, which leaves 8 free on both sides of the 100.
QIcon placeholderIcon() {
    static const QIcon icon = [] {
        QPixmap pm(ThumbSize, ThumbSize);
        pm.fill(Qt::transparent);
        QPainter p(&pm);
        p.setPen(QPen(QColor(0xcf, 0xd8, 0xdc), 1, Qt::DashLine));
        p.drawRect(QRect(8, 8, ThumbSize - 17, ThumbSize - 17));
        return QIcon(pm);
    }();
    return icon;
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Add dialog

TfrmAddGallery::TfrmAddGallery(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("frmAddGallery"));
    ApplyLanguageFont(this);
    setWindowTitle(LangText(u"Add Gallery", 200));
    auto* lbl1 = new QLabel(LangText(u"Add Gallery", 201), this);
    auto* lbl2 = new QLabel(LangText(u"Add Gallery", 202), this);
    edt1 = new QLineEdit(this);
    edt1->setObjectName(QStringLiteral("edt1"));
    edt2 = new QLineEdit(this);
    edt2->setObjectName(QStringLiteral("edt2"));
    edt2->setMinimumWidth(260);
    btnBrowse = new QToolButton(this);
    btnBrowse->setObjectName(QStringLiteral("btnBrowse"));
    btnBrowse->setText(QStringLiteral(".."));
    connect(btnBrowse, &QToolButton::clicked, this, &TfrmAddGallery::btnBrowseClick);
    const TDialogButtonRow buttons = MakeDialogButtonRow(this, "btnKeyboard", "btn2", "btn3");
    btnKeyboard = buttons.Keyboard;
    btn2 = buttons.Ok;
    btn3 = buttons.Cancel;
    // OK goes through the check in btn2Click instead of accepting directly, so a blank field keeps
    // the dialog open.
    connect(btn2, &QPushButton::clicked, this, &TfrmAddGallery::btn2Click);

    auto* grid = new QGridLayout(this);
    grid->addWidget(lbl1, 0, 0);
    grid->addWidget(edt1, 0, 1, 1, 2);
    grid->addWidget(lbl2, 1, 0);
    grid->addWidget(edt2, 1, 1);
    grid->addWidget(btnBrowse, 1, 2);
    grid->addLayout(buttons.Layout, 2, 0, 1, 3);
}

void TfrmAddGallery::btnBrowseClick() {
    // Starts at the folder already typed. Cancelling returns an empty string, and the field then
    // keeps its text.
    const QString folder = QFileDialog::getExistingDirectory(this, QStringLiteral("Select Directory"), edt2->text());
    if (!folder.isEmpty()) edt2->setText(folder);
}

// Accepts only when both fields hold more than spaces. Whether the folder exists is not looked at
// here; the caller reads the two fields itself after acceptance.
void TfrmAddGallery::btn2Click() {
    if (edt1->text().trimmed().isEmpty() || edt2->text().trimmed().isEmpty()) {
        ShowMsg(LangText(u"Messages", 110), TMsgDlgType::Information, TMsgButtons::Ok);
        return;
    }
    accept();
}

// ---------------------------------------------------------------------------------------------
// Gallery window

TfrmGallery::TfrmGallery(THost host, QWidget* parent)
    : QDialog(parent), FHost(std::move(host)), FThumbs(ThumbCacheBytes),
      FCurrent(std::make_shared<std::atomic<quint64>>(0)) {
    setObjectName(QStringLiteral("frmGallery"));
    setWindowFlags(Qt::Tool | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    // Closing only hides the window, so the tree, the listing and the cached thumbnails are still
    // there when it is shown again.
    setAttribute(Qt::WA_DeleteOnClose, false);
    ApplyLanguageFont(this);
    setWindowTitle(LangText(u"Clipart", 400));

    pgc1 = new QTabWidget(this);
    pgc1->setObjectName(QStringLiteral("pgc1"));
    auto* ts1 = new QWidget;
    ts1->setObjectName(QStringLiteral("ts1"));
    pgc1->addTab(ts1, LangText(u"Clipart", 401));
    tv1 = new QTreeWidget(ts1);
    tv1->setObjectName(QStringLiteral("tv1"));
    tv1->setHeaderHidden(true);
    tv1->setMinimumSize(289, 161);
    pnl1 = new QLabel(LangText(u"Clipart", 402), ts1);
    pnl1->setObjectName(QStringLiteral("pnl1"));
    pnl1->setAlignment(Qt::AlignCenter);
    pnl1->setStyleSheet(QStringLiteral("background:#808080; color:white; font-weight:bold; padding:3px;"));
    ImgView321 = new QLabel(ts1);
    ImgView321->setObjectName(QStringLiteral("ImgView321"));
    ImgView321->setFixedSize(289, 172);
    ImgView321->setAlignment(Qt::AlignCenter);
    ImgView321->setStyleSheet(QStringLiteral("background:white;"));
    auto* left = new QVBoxLayout(ts1);
    left->addWidget(tv1, 1);
    left->addWidget(pnl1);
    left->addWidget(ImgView321);

    // The path is worked out when a drag starts, from the `GalleryFolder` of that moment.
    lv1 = new TGalleryList(this, [this](const QListWidgetItem* i) { return ItemPath(i); });
    lv1->setObjectName(QStringLiteral("lv1"));
    lv1->setViewMode(QListView::IconMode);
    lv1->setIconSize(QSize(ThumbSize, ThumbSize));
    lv1->setGridSize(QSize(ThumbSize + 30, ThumbSize + 34));
    lv1->setResizeMode(QListView::Adjust);
    lv1->setMovement(QListView::Static);
    lv1->setUniformItemSizes(true);
    lv1->setWordWrap(true);
    lv1->setSelectionMode(QAbstractItemView::SingleSelection);
    // Must come after setMovement: Static movement turns dragging off in QListView, and this turns
    // it back on.
    lv1->setDragEnabled(true);
    lv1->setDragDropMode(QAbstractItemView::DragOnly);
    lv1->setDefaultDropAction(Qt::CopyAction);
    lv1->setMinimumSize(741, 407);

    btnAdd = new QPushButton(LangText(u"Clipart", 403), this);
    btnAdd->setObjectName(QStringLiteral("btnAdd"));
    btnDel = new QPushButton(LangText(u"Clipart", 404), this);
    btnDel->setObjectName(QStringLiteral("btnDel"));
    btnBG = new QPushButton(LangText(u"Clipart", 405), this);
    btnBG->setObjectName(QStringLiteral("btnBG"));
    btnClose = new QPushButton(LangText(u"Common", 4), this);
    btnClose->setObjectName(QStringLiteral("btnClose"));

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(btnAdd);
    buttons->addWidget(btnDel);
    buttons->addStretch(1);
    buttons->addWidget(btnBG);
    buttons->addWidget(btnClose);
    auto* top = new QHBoxLayout;
    top->addWidget(pgc1);
    top->addWidget(lv1, 1);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top, 1);
    layout->addLayout(buttons);

    // A mouse click is handled here, on release. The handler below skips changes made while a
    // button is down, so one click does not list the folder twice.
    connect(tv1, &QTreeWidget::itemClicked, this, [this](QTreeWidgetItem* n) { tv1Click(n); });
    connect(tv1, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem* n) {
        // The keyboard moves through the tree as clicks do.
        if (n && QApplication::mouseButtons() == Qt::NoButton) tv1Click(n);
    });
    connect(tv1, &QTreeWidget::itemExpanded, this, [this](QTreeWidgetItem* n) { AddSubFolders(n); });
    connect(lv1, &QListWidget::itemClicked, this, [this](QListWidgetItem* i) { lv1Click(i); });
    // The picture taken becomes the current one on the press, also when the press starts a
    // drag onto the page (which ends with no click), and with the keyboard: the preview follows.
    connect(lv1, &QListWidget::currentItemChanged, this, [this](QListWidgetItem* i) { lv1Click(i); });
    connect(lv1, &QListWidget::itemDoubleClicked, this, [this](QListWidgetItem* i) { lv1DblClick(i); });
    connect(btnAdd, &QPushButton::clicked, this, &TfrmGallery::btnAddClick);
    connect(btnDel, &QPushButton::clicked, this, &TfrmGallery::btnDelClick);
    connect(btnBG, &QPushButton::clicked, this, &TfrmGallery::btnBGClick);
    connect(btnClose, &QPushButton::clicked, this, &QDialog::close);
    // btnAddClick opens its dialog through this callable and goes on only when it returns
    // Accepted.
    RunAddDialog = [](TfrmAddGallery& d) { return d.exec(); };
}

TfrmGallery::~TfrmGallery() {
    // Workers still decoding see the generation change and stop; none outlives the window.
    FCurrent->store(~quint64(0));
    // Drops the workers that have not begun, then waits for the running ones to finish their
    // present picture. They post results through `this`, so the window's members must not go
    // before them. Results already posted are discarded by Qt together with their receiver.
    FPool.clear();
    FPool.waitForDone();
}

QString TfrmGallery::ClipartFolder() { return ProgramFolder() + QStringLiteral("/Clipart"); }

namespace {
// The picture files of a folder with their file information read once, by the listing itself.
QFileInfoList pictureInfos(const QString& folder) {
    // EMF and WMF pictures are left out: nothing here can read them, so they could be
    // neither shown nor placed.
    QFileInfoList files;
    // The extension compared in upper case: "Star.PNG" and "star.png" are both pictures.
    for (const QFileInfo& f : QDir(folder).entryInfoList(QDir::Files | QDir::Readable, QDir::Name | QDir::IgnoreCase)) {
        // The suffix is the text after the last dot, so "a.b.png" counts as PNG.
        const QString ext = f.suffix().toUpper();
        if (ext == QLatin1String("BMP") || ext == QLatin1String("PNG") || ext == QLatin1String("GIF") ||
            ext == QLatin1String("JPG"))
            files << f;
    }
    return files;
}
} // namespace

// Gives the names in the same order and with the same filter as the window's own listing.
QStringList TfrmGallery::PictureFiles(const QString& folder) {
    QStringList names;
    for (const QFileInfo& f : pictureInfos(folder)) names << f.fileName();
    return names;
}

void TfrmGallery::showEvent(QShowEvent* e) {
    QDialog::showEvent(e);
    // Asked anew at each showing, not while the window stays open. Without a `Recording` callback
    // the button is enabled.
    btnBG->setEnabled(!(FHost.Recording && FHost.Recording()));
}

// Appends a top-level node and reads its first level at once, so it shows an expander if it has
// sub-folders. The order of calls sets the position, and other methods rely on the built-in folder
// being at index 0.
QTreeWidgetItem* TfrmGallery::AddRoot(const QString& name, const QString& path) {
    auto* root = new QTreeWidgetItem(tv1, {name});
    root->setData(0, PathRole, path);
    root->setIcon(0, style()->standardIcon(QStyle::SP_DirIcon));
    AddSubFolders(root);
    return root;
}

void TfrmGallery::AddSubFolders(QTreeWidgetItem* node) {
    // Sub-folders are read when a node is first opened, one level at a time: a root such as
    // the home folder then costs nothing until it is explored, and a link that loops back
    // can never make the tree endless.
    if (node->data(0, ExpandedRole).toBool()) return;
    node->setData(0, ExpandedRole, true);
    // takeChildren only detaches the nodes, so they are deleted here; this removes the placeholder
    // child before the real folders are added.
    qDeleteAll(node->takeChildren());
    const QString path = node->data(0, PathRole).toString();
    const QFileInfoList dirs =
        QDir(path).entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name | QDir::IgnoreCase | QDir::LocaleAware);
    for (const QFileInfo& d : dirs) {
        auto* child = new QTreeWidgetItem(node, {d.fileName()});
        child->setData(0, PathRole, d.absoluteFilePath());
        child->setIcon(0, style()->standardIcon(QStyle::SP_DirClosedIcon));
        // A placeholder child makes the node expandable until it is read.
        if (!QDir(d.absoluteFilePath()).entryList(QDir::Dirs | QDir::NoDotAndDotDot).isEmpty())
            new QTreeWidgetItem(child, {QString()});
    }
}

void TfrmGallery::BuildTree() {
    tv1->clear();
    AddRoot(QStringLiteral("Clipart"), ClipartFolder());
    for (const QString& entry : Settings.Gallery.UserFolders) {
        // Splits at the first bar only, so a folder may contain one: "Maps|/data/a|b" gives the
        // name "Maps" and the folder "/data/a|b". An entry without a bar is passed over.
        const int bar = entry.indexOf(QLatin1Char('|'));
        if (bar < 0) continue;
        AddRoot(entry.left(bar), entry.mid(bar + 1));
    }
    FTreeBuilt = true;
}

// Writes the tree back to the settings. Index 0 is the built-in folder and is not stored, so the
// loop starts at 1. The tree must already hold the stored folders, because the whole list is
// replaced.
void TfrmGallery::RebuildGalleryList() {
    QStringList list;
    for (int i = 1; i < tv1->topLevelItemCount(); ++i) {
        const QTreeWidgetItem* root = tv1->topLevelItem(i);
        list << root->text(0) + QLatin1Char('|') + root->data(0, PathRole).toString();
    }
    Settings.Gallery.UserFolders = list;
}

// Valid only for items of the present listing, since the folder part comes from `GalleryFolder`.
// No item gives an empty path.
QString TfrmGallery::ItemPath(const QListWidgetItem* item) const {
    return item ? GalleryFolder + QLatin1Char('/') + item->text() : QString();
}

void TfrmGallery::tv1Click(QTreeWidgetItem* node) {
    if (!node) return;
    // Walks the rows as they are shown, top to bottom, opening the icon of the chosen folder and
    // closing the others. Roots have no parent and keep their own icon.
    for (QTreeWidgetItem* i = tv1->topLevelItem(0); i; i = tv1->itemBelow(i))
        if (i->parent()) i->setIcon(0, style()->standardIcon(i == node ? QStyle::SP_DirOpenIcon : QStyle::SP_DirClosedIcon));
    GalleryFolder = node->data(0, PathRole).toString();
    // A new listing: workers still busy with the previous folder stop at their next picture.
    const quint64 generation = ++FGeneration;
    // Two copies of the number: `FGeneration` is compared on the GUI thread in ThumbnailReady,
    // while this atomic is what the workers read.
    FCurrent->store(generation);
    lv1->clear();
    FPending = 0;
    const QFileInfoList files = pictureInfos(GalleryFolder);
    auto jobs = std::make_shared<TThumbJobs>();
    jobs->items.reserve(size_t(files.size()));
    lv1->setUpdatesEnabled(false);
    const QIcon placeholder = placeholderIcon();
    for (int row = 0; row < files.size(); ++row) {
        const QFileInfo& info = files[row];
        auto* item = new QListWidgetItem(placeholder, info.fileName(), lv1);
        const QString key = thumbKey(info);
        // The pointer belongs to the cache, and a later insert may evict the image, so it is
        // turned into an icon right away and not kept.
        if (const QImage* cached = FThumbs.object(key)) {
            item->setIcon(QIcon(QPixmap::fromImage(*cached)));
            continue;
        }
        // Counts the rows still showing the placeholder, in step with the jobs queued: 10 pictures
        // of which 4 are cached leave 6 pending and 6 jobs.
        ++FPending;
        jobs->items.push_back({row, key, info.absoluteFilePath()});
    }
    lv1->setUpdatesEnabled(true);
    // The decoding starts once the list stands: a few workers take the pictures in list order
    // (the visible ones first), so the listing itself never waits for them.
    if (jobs->items.empty()) return;
    // No more workers than pictures: with 8 threads allowed and 6 jobs, 6 are started.
    const int workers = std::min<int>(FPool.maxThreadCount(), int(jobs->items.size()));
    for (int w = 0; w < workers; ++w) {
        // The shared pointers are captured by value, so the counter and the job list live until
        // the last worker lets go of them, even when a newer listing has replaced this one.
        auto current = FCurrent;
        FPool.start([this, current, generation, jobs] {
            for (size_t i = jobs->next++; i < jobs->items.size(); i = jobs->next++) {
                // Checked before decoding to save the work, and again afterwards so that an
                // outdated result is not posted.
                if (current->load() != generation) return;
                const TThumbJob& job = jobs->items[i];
                const QImage thumb = makeThumbnail(job.path);
                if (current->load() != generation) return;
                // Queued to the window's thread, the only one that touches the widgets and
                // `FThumbs`. A result may still arrive after a newer listing has begun, which
                // ThumbnailReady sorts out by its generation.
                QMetaObject::invokeMethod(
                    this, [this, generation, row = job.row, key = job.key, thumb] { ThumbnailReady(generation, row, key, thumb); },
                    Qt::QueuedConnection);
            }
        });
    }
}

void TfrmGallery::ThumbnailReady(quint64 generation, int row, const QString& key, const QImage& thumb) {
    // Stored before the generation is checked, so a late thumbnail still serves when its folder is
    // opened again. The cache owns the new QImage and counts its 100 x 100 x 4 = 40,000 bytes
    // against its limit.
    FThumbs.insert(key, new QImage(thumb), int(thumb.sizeInBytes()));
    if (generation != FGeneration) return;
    --FPending;
    // The row still matches, because within one generation the list is filled once and not
    // reordered.
    if (QListWidgetItem* item = lv1->item(row)) item->setIcon(QIcon(QPixmap::fromImage(thumb)));
}

void TfrmGallery::ShowPreview(const QString& path) {
    // Scaled to fit with its proportions kept; decoded at that size, so a big photo is quick.
    QImageReader reader(path);
    reader.setAutoTransform(true);
    const QSize box = ImgView321->size();
    const QSize full = reader.size();
    if (full.isValid() && (full.width() > box.width() || full.height() > box.height()))
        reader.setScaledSize(full.scaled(box, Qt::KeepAspectRatio).expandedTo(QSize(1, 1)));
    QImage picture = reader.read();
    // Also needed after a reduced decode, as the rotation stored in a photo is applied after the
    // scaling. A 4000 x 3000 photo to be turned upright is decoded at 229 x 172, becomes 172 x
    // 229, and is reduced here to 129 x 172 for the 289 x 172 box.
    if (!picture.isNull() && (picture.width() > box.width() || picture.height() > box.height()))
        picture = picture.scaled(box, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    // A picture that cannot be read gives a null pixmap, which empties the preview.
    ImgView321->setPixmap(QPixmap::fromImage(picture));
}

// The item is null when the list loses its current item, as on clearing; the preview then stays as
// it was.
void TfrmGallery::lv1Click(QListWidgetItem* item) {
    if (item) ShowPreview(ItemPath(item));
}

void TfrmGallery::lv1DblClick(QListWidgetItem* item) {
    if (item && FHost.PlaceCentred) FHost.PlaceCentred(ItemPath(item));
}

void TfrmGallery::btnBGClick() {
    QListWidgetItem* item = lv1->currentItem();
    // An item can be current without being selected, so both are required before the background is
    // changed.
    if (!item || !item->isSelected() || !FHost.SetBackground) return;
    FHost.SetBackground(ItemPath(item));
}

void TfrmGallery::btnAddClick() {
    TfrmAddGallery dialog(this);
    if (RunAddDialog(dialog) != QDialog::Accepted) return;
    // "|" and ";" separate the stored entries: kept out of the name so that the folder comes
    // back as it was added at the next start.
    QString name = dialog.edt1->text().trimmed();
    // "Trips|2024;" becomes "Trips2024". A bar left in the name would make BuildTree split the
    // entry too early.
    name.remove(QLatin1Char('|'));
    name.remove(QLatin1Char(';'));
    AddRoot(name, dialog.edt2->text().trimmed());
    // Comes after AddRoot because the stored list is made from the tree's nodes.
    RebuildGalleryList();
}

void TfrmGallery::btnDelClick() {
    QTreeWidgetItem* node = tv1->currentItem();
    if (!node) return;
    while (node->parent()) node = node->parent();
    // The selection has been followed up to its root, so choosing a sub-folder removes the whole
    // added folder. The built-in one at index 0 is refused.
    if (tv1->indexOfTopLevelItem(node) == 0) {
        ShowMsg(LangText(u"Messages", 107), TMsgDlgType::Information, TMsgButtons::Ok);
        return;
    }
    if (ShowMsg(LangText(u"Messages", 106), TMsgDlgType::Confirmation, TMsgButtons::YesNo) != mrYes) return;
    // Copied first, since the node and its children are gone after the delete. Only the tree entry
    // goes; the folder on disk is not touched.
    const QString name = node->text(0);
    delete node;
    QStringList& list = Settings.Gallery.UserFolders;
    for (int i = 0; i < list.size(); ++i)
        if (list[i].section(QLatin1Char('|'), 0, 0) == name) {
            list.removeAt(i);
            break;
        }
    QTreeWidgetItem* first = tv1->topLevelItem(0);
    // This signals only if the current item really changes, so the folder is also listed
    // explicitly below. If both happen, the second listing raises the generation and the first
    // one's workers stop.
    tv1->setCurrentItem(first);
    tv1Click(first);
}
