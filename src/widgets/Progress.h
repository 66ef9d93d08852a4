#pragma once
// The progress window of long operations: a centred dialog without border icons, with a
// status label, a progress bar and a Cancel button that is visible only for the program
// update (tag 1). Created and freed by whoever needs it.
#include <QDialog>

#include <functional>
#include <memory>

class QLabel;
class QProgressBar;
class QPushButton;

class TfrmProgress : public QDialog {
    Q_OBJECT
public:
    explicit TfrmProgress(QWidget* parent = nullptr, int tag = 0);

    int Tag = 0;
    QLabel* lblStatus = nullptr;
    QProgressBar* ProgressBar = nullptr;
    QPushButton* btnCancel = nullptr;

    // Called by btnCancel before the window closes (the program update stops its transfer).
    std::function<void()> OnCancel;

    void FormShow();
    void btnCancelClick();

protected:
    void showEvent(QShowEvent* e) override;
};

// The progress window of work counted in items (notes painted, saved or printed): shown only
// when there are more than `showAbove` items, captioned "Progress status"; call it with the
// count done so far. The window keeps painting while the user's input waits.
class TCountProgress {
public:
    TCountProgress(QWidget* parent, int total, int showAbove);
    ~TCountProgress();
    void operator()(int done);

private:
    std::unique_ptr<TfrmProgress> FForm;
};
