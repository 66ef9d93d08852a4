#pragma once
// The button row at the foot of the program's dialogs: the on-screen keyboard button on the
// left (where the dialog has text fields), OK and Cancel on the right with the language's
// texts. Cancel rejects the dialog; OK is left to the dialog (its checks decide).
class QDialog;
class QHBoxLayout;
class QPushButton;
class QToolButton;

struct TDialogButtonRow {
    QToolButton* Keyboard = nullptr; // none when not asked for
    QPushButton* Ok = nullptr;
    QPushButton* Cancel = nullptr;
    QHBoxLayout* Layout = nullptr; // to be added to the dialog's layout
};

// `keyboardName`: object name of the keyboard button, or nullptr for none. `okName`,
// `cancelName`: the buttons' object names.
TDialogButtonRow MakeDialogButtonRow(QDialog* dialog, const char* keyboardName, const char* okName = "btnOk",
                                     const char* cancelName = "btnCancel");
