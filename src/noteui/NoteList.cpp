/*
 * Shows the notes as a grid of thumbnails and lets the user go to, move or delete them, changing
 * the presentation at once. The list view decides whether a drop is acceptable and reports the
 * target row; the dialog then asks, moves the note and fills the list again. Rows count from 0,
 * while GoToNote and NoteImage take note numbers from 1, hence the + 1 between them. Accepting or
 * rejecting the dialog passes through done, where FormClose chooses the note to show if some, but
 * not all, notes were deleted.
 */
#include "noteui/NoteList.h"

#include "base/Lang.h"
#include "base/WorkArea.h"
#include "draw/Page.h"
#include "notes/NoteRender.h"
#include "notes/Presentation.h"
#include "widgets/LangFont.h"
#include "widgets/MsgBox.h"

#include <QDragMoveEvent>
#include <QDropEvent>
#include <QHBoxLayout>
#include <QPainter>
#include <QPushButton>
#include <QScrollBar>
#include <QVBoxLayout>

namespace {

constexpr int ThumbWidth = 320;
constexpr int ThumbHeight = 240;

QIcon thumbnail(const QImage& img) {
    QImage thumb(ThumbWidth, ThumbHeight, QImage::Format_RGB32);
    thumb.fill(Qt::white);
    // Stretched to exactly 320 x 240 whatever the picture's shape. A null image leaves the white
    // tile, so the note still gets its row.
    if (!img.isNull()) thumb = img.scaled(ThumbWidth, ThumbHeight, Qt::IgnoreAspectRatio, Qt::FastTransformation)
                                   .convertToFormat(QImage::Format_RGB32);
    QPainter p(&thumb);
    p.setPen(QColor(0, 0, 0));
    // With a one-pixel pen drawRect reaches one pixel beyond the given size. 319 and 239 therefore
    // put the right and bottom lines on the last column and row; 320 and 240 would lose them.
    p.drawRect(0, 0, ThumbWidth - 1, ThumbHeight - 1);
    p.end();
    return QIcon(QPixmap::fromImage(thumb));
}

} // namespace

// ---- list view --------------------------------------------------------------------------------

TNoteListView::TNoteListView(QWidget* parent) : QListWidget(parent) {
    setViewMode(QListView::IconMode);
    setIconSize(QSize(ThumbWidth, ThumbHeight));
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setDragEnabled(true);
    setAcceptDrops(true);
    setDropIndicatorShown(true);
    setDragDropMode(QAbstractItemView::DragDrop);
    setDefaultDropAction(Qt::MoveAction);
    setMovement(QListView::Snap);
    setResizeMode(QListView::Adjust);
    setWrapping(true);
    setSpacing(8);
}

bool TNoteListView::Acceptable(QDropEvent* e) const {
    if (Refuse && Refuse()) return false;
    if (e->source() != this) return false;
    // Between the thumbnails and below the last one there is no item, and a drop there is refused
    // because it names no target.
    const QListWidgetItem* target = itemAt(e->position().toPoint());
    if (!target) return false;
    // Onto an item other than the selected one.
    return !selectedItems().isEmpty() && !target->isSelected();
}

void TNoteListView::dragEnterEvent(QDragEnterEvent* e) {
    if (Refuse && Refuse()) {
        e->ignore();
        return;
    }
    // The target is not tested yet: the pointer may enter over a gap, and ignoring the enter event
    // would keep Qt from sending the move events that follow.
    if (e->source() == this) e->acceptProposedAction();
    else e->ignore();
}

void TNoteListView::dragMoveEvent(QDragMoveEvent* e) {
    // Auto-scroll at the top and bottom edges, one line at a time.
    const int y = e->position().toPoint().y();
    // Scrolling comes before the test below, so it also works over places that refuse the drop. In
    // a viewport 600 high it scrolls up at y 0 to 4 and down from 591.
    if (y <= 4) verticalScrollBar()->triggerAction(QAbstractSlider::SliderSingleStepSub);
    else if (y > viewport()->height() - 10) verticalScrollBar()->triggerAction(QAbstractSlider::SliderSingleStepAdd);
    if (Acceptable(e)) {
        e->setDropAction(Qt::MoveAction);
        e->accept();
    } else {
        e->ignore();
    }
}

void TNoteListView::dropEvent(QDropEvent* e) {
    // The items themselves never move by Qt's own drop: the dialog moves the note and fills
    // the list again.
    if (!Acceptable(e)) {
        e->ignore();
        return;
    }
    const int target = row(itemAt(e->position().toPoint()));
    // With MoveAction as the result, Qt would remove the dragged rows from the list once the drag
    // ends.
    e->setDropAction(Qt::IgnoreAction);
    e->accept();
    if (OnDropOnItem) OnDropOnItem(target);
}

// ---- dialog -----------------------------------------------------------------------------------

TfrmNoteList::TfrmNoteList(TPresentation& presentation, TPage& page, QWidget* parent)
    : QDialog(parent), FPres(presentation), FPage(page) {
    setObjectName("frmNoteList");
    resize(771, 645);
    lv1 = new TNoteListView(this);
    lv1->setObjectName("lv1");
    btnDel = new QPushButton(this);
    btnDel->setObjectName("btnDel");
    btnClose = new QPushButton(this);
    btnClose->setObjectName("btnClose");
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(btnDel);
    buttons->addWidget(btnClose);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(lv1, 1);
    layout->addLayout(buttons);

    // Asked anew on each drag event, so a recording that starts while the list is open counts too.
    lv1->Refuse = [this] { return FPres.LectureRecording(); };
    lv1->OnDropOnItem = [this](int target) { lv1DragDrop(target); };
    connect(lv1, &QListWidget::itemClicked, this, [this](QListWidgetItem* it) { lv1Click(lv1->row(it)); });
    connect(lv1, &QListWidget::itemDoubleClicked, this,
            [this](QListWidgetItem* it) { lv1DblClick(lv1->row(it)); });
    connect(btnDel, &QPushButton::clicked, this, &TfrmNoteList::btnDelClick);
    connect(btnClose, &QPushButton::clicked, this, &QDialog::accept);
    // Comes last because it sets the button texts and fills lv1, which must exist by then.
    FormCreate();
}

void TfrmNoteList::FormCreate() {
    ApplyLanguageFont(this);
    setWindowTitle(LangText(u"Note List", 500));
    btnDel->setText(LangText(u"Note List", 501));
    btnClose->setText(LangText(u"Common", 4));
    FLastClicked = -1;
    FillList();
}

void TfrmNoteList::FillList() {
    // Deletes the old items and with them the selection, so no item pointer may be kept across
    // FillList.
    lv1->clear();
    for (int i = 0; i < FPres.NoteCount(); ++i) {
        auto* item = new QListWidgetItem(thumbnail(FPres.NoteImage(FPage, i + 1)), QStringLiteral("Note%1").arg(i + 1));
        item->setFlags(Qt::ItemIsSelectable | Qt::ItemIsEnabled | Qt::ItemIsDragEnabled);
        lv1->addItem(item);
    }
}

// The selected items come in no promised order, so the lowest row is searched for: rows 5, 2 and 7
// give 2, and no selection gives -1.
int TfrmNoteList::FirstSelected() const {
    int first = -1;
    for (const QListWidgetItem* it : lv1->selectedItems()) {
        const int r = lv1->row(it);
        if (first < 0 || r < first) first = r;
    }
    return first;
}

void TfrmNoteList::lv1Click(int index) { FLastClicked = index; }

void TfrmNoteList::lv1DblClick(int index) {
    if (index < 0 || index >= FPres.NoteCount()) return;
    // Set before accept, which leads to FormClose, where this row takes precedence over the last
    // click.
    FDoubleClicked = index;
    FPres.GoToNote(index + 1);
    FPres.ShowCurrentNote(FPage);
    accept();
}

void TfrmNoteList::lv1DragDrop(int target) {
    // One note moves per drop: with several selected, it is the first of them.
    const int from = FirstSelected();
    if (FPres.LectureRecording() || from < 0 || target < 0 || target == from || target >= FPres.NoteCount())
        return;
    if (ShowMsg(LangText(u"Messages", 146), TMsgDlgType::Confirmation, TMsgButtons::YesNo) != mrYes) return;
    FPres.MoveNote(from, target);
    FMoved = true;
    FillList();
    lv1->clearSelection();
    // The moved note now stands at the target row: row 4 dropped on row 1 is selected again at row
    // 1.
    if (QListWidgetItem* it = lv1->item(target)) {
        it->setSelected(true);
        lv1->setCurrentItem(it);
        lv1->scrollToItem(it);
    }
}

void TfrmNoteList::btnDelClick() {
    const QList<QListWidgetItem*> sel = lv1->selectedItems();
    if (sel.isEmpty()) {
        ShowMsg(LangText(u"Messages", 123), TMsgDlgType::Information, TMsgButtons::Ok);
        return;
    }
    if (sel.size() == lv1->count()) {
        // The last note is never deleted on its own: all of them means a new presentation.
        if (ShowMsg(LangText(u"Messages", 131), TMsgDlgType::Confirmation, TMsgButtons::YesNo) != mrYes) return;
        FPres.NewPresentation(FPage);
        // Set before accept, so that FormClose leaves the new presentation's current note alone.
        FDeletedAll = true;
        accept();
        return;
    }
    if (ShowMsg(LangText(u"Messages", 122), TMsgDlgType::Confirmation, TMsgButtons::YesNo) != mrYes) return;
    QList<int> rows;
    // Row numbers are taken while all items still exist; the pointers in sel dangle once the items
    // are deleted below.
    for (const QListWidgetItem* it : sel) rows << lv1->row(it);
    FPres.DeleteNotes(rows);
    // From the highest row down, as each removal shifts the rows after it. With rows 1 and 3,
    // removing 1 first would make 3 point at the wrong item.
    std::sort(rows.begin(), rows.end(), std::greater<int>());
    // takeItem hands the item over to the caller, hence the delete.
    for (int r : rows) delete lv1->takeItem(r);
    FDeleted = true;
    for (int i = 0; i < lv1->count(); ++i) lv1->item(i)->setText(QStringLiteral("Note %1").arg(i + 1));
}

void TfrmNoteList::done(int r) {
    FormClose();
    QDialog::done(r);
}

void TfrmNoteList::FormClose() {
    // FormClose can also be called directly, so only the first call acts.
    if (FClosing) return;
    FClosing = true;
    if (!FDeleted || FDeletedAll) return;
    const int count = FPres.NoteCount();
    int go;
    if (FDoubleClicked >= 0) go = FDoubleClicked + 1;
    else if (FLastClicked < 0) go = 1;
    else go = FLastClicked + 1;
    // The remembered rows date from the time of the click and are not adjusted by deletions. A
    // click on row 6 gives note 7, which becomes 5 when five notes are left. At least one is left,
    // since deleting all of them takes the other path.
    go = std::clamp(go, 1, count);
    FPres.GoToNote(go);
    FPres.ShowCurrentNote(FPage);
}
