/*
 * Builds a dialog's button row from left to right; the buttons are children of the dialog at once,
 * but the layout has no parent until the caller adds it to one.
 */
#include "widgets/DialogButtons.h"

#include "base/Lang.h"
#include "widgets/OnScreenKeyboard.h"

#include <QDialog>
#include <QHBoxLayout>
#include <QPushButton>
#include <QToolButton>

TDialogButtonRow MakeDialogButtonRow(QDialog* dialog, const char* keyboardName, const char* okName,
                                     const char* cancelName) {
    TDialogButtonRow row;
    row.Layout = new QHBoxLayout;
    // With a null name, row.Keyboard stays null, so callers must check it before use.
    if (keyboardName) {
        row.Keyboard = new QToolButton(dialog);
        row.Keyboard->setObjectName(QString::fromLatin1(keyboardName));
        row.Keyboard->setIcon(OnScreenKeyboardIcon());
        row.Keyboard->setAutoRaise(true);
        QObject::connect(row.Keyboard, &QToolButton::clicked, dialog, [] { StartOnScreenKeyboard(); });
        row.Layout->addWidget(row.Keyboard);
    }
    // Takes up the spare width, so OK and Cancel stay at the right even without a keyboard button.
    row.Layout->addStretch(1);
    row.Ok = new QPushButton(LangText(u"Common", 1), dialog);
    row.Ok->setObjectName(QString::fromLatin1(okName));
    row.Ok->setDefault(true);
    row.Cancel = new QPushButton(LangText(u"Common", 2), dialog);
    row.Cancel->setObjectName(QString::fromLatin1(cancelName));
    QObject::connect(row.Cancel, &QPushButton::clicked, dialog, &QDialog::reject);
    row.Layout->addWidget(row.Ok);
    row.Layout->addWidget(row.Cancel);
    return row;
}
