#pragma once
// The note list dialog: a thumbnail of every note (320 x 240), double click to go to a note,
// drag one note onto another to move it there, delete one, several or all notes.
#include <QDialog>
#include <QListWidget>

class QPushButton;
class TPage;
class TPresentation;

// The icon list with the dialog's own drag rules: only from itself, only onto another
// item, never while recording; the drop itself is handled by TfrmNoteList.
class TNoteListView : public QListWidget {
    Q_OBJECT
public:
    explicit TNoteListView(QWidget* parent);
    std::function<bool()> Refuse;                 // true while drops are refused (recording)
    std::function<void(int target)> OnDropOnItem; // 0-based index of the item dropped on

protected:
    void dragEnterEvent(QDragEnterEvent* e) override;
    void dragMoveEvent(QDragMoveEvent* e) override;
    void dropEvent(QDropEvent* e) override;

private:
    bool Acceptable(QDropEvent* e) const;
};

class TfrmNoteList : public QDialog {
    Q_OBJECT
public:
    TfrmNoteList(TPresentation& presentation, TPage& page, QWidget* parent = nullptr);

    TNoteListView* lv1 = nullptr;
    QPushButton* btnDel = nullptr;
    QPushButton* btnClose = nullptr;

    // Handlers, callable directly (tests) as well as from the controls.
    void FormCreate();
    void FillList();
    void lv1Click(int index);
    void lv1DblClick(int index);
    // The drop of the selected item on item `target` (asks, then moves the note).
    void lv1DragDrop(int target);
    void btnDelClick();
    void FormClose();

    bool NotesDeleted() const { return FDeleted; }
    bool OrderChanged() const { return FMoved; }

protected:
    void done(int r) override;

private:
    int FirstSelected() const;

    TPresentation& FPres;
    TPage& FPage;
    int FLastClicked = -1;
    int FDoubleClicked = -1;
    bool FDeleted = false;
    bool FMoved = false;
    bool FClosing = false;
    bool FDeletedAll = false;
};
