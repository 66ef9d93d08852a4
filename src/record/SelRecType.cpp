/*
 * Builds the dialog's three radio buttons and reports which one is checked. The constructor gives
 * each button a numeric tag and enables it by the devices found; after the dialog closes,
 * CheckedTag turns the user's choice back into that number, so callers need not compare buttons.
 */
#include "record/SelRecType.h"

#include "base/Lang.h"
#include "widgets/DialogButtons.h"
#include "widgets/LangFont.h"

#include <QGroupBox>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

TfrmSelRecType::TfrmSelRecType(bool hasAudio, bool hasVideo, QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("TfrmSelRecType"));
    setWindowTitle(LangText(u"SelRecType", 1700));
    setModal(true);
    gbSelRecType = new QGroupBox(LangText(u"SelRecType", 1700), this);
    gbSelRecType->setObjectName(QStringLiteral("gbSelRecType"));
    auto* group = new QVBoxLayout(gbSelRecType);
    // The buttons share gbSelRecType as parent, and Qt makes radio buttons of one parent
    // exclusive, so checking one unchecks the others.
    auto radio = [&](const char* name, int key, int tag) {
        auto* b = new QRadioButton(LangText(u"SelRecType", key), gbSelRecType);
        b->setObjectName(QString::fromLatin1(name));
        // Tag() reads this same dynamic property; the two spellings must match, or every button
        // would yield 0.
        b->setProperty("Tag", tag);
        group->addWidget(b);
        return b;
    };
    rbAudio = radio("rbAudio", 1701, 1);
    rbVideo = radio("rbVideo", 1702, 2);
    rbScreen = radio("rbScreen", 1703, 3);
    rbAudio->setChecked(true);
    rbAudio->setEnabled(hasAudio);
    rbVideo->setEnabled(hasAudio && hasVideo);
    rbScreen->setEnabled(hasAudio);

    const TDialogButtonRow row = MakeDialogButtonRow(this, nullptr);
    btnOk = row.Ok;
    btnCancel = row.Cancel;
    connect(btnOk, &QPushButton::clicked, this, &QDialog::accept);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(gbSelRecType);
    layout->addLayout(row.Layout);
    ApplyLanguageFont(this);
    // Wide enough for the window manager to show the whole title.
    setMinimumWidth(WidthForWholeTitle(this));
}

// A null button gives 0, and so does one without the property, because an invalid QVariant
// converts to 0.
int TfrmSelRecType::Tag(const QRadioButton* b) { return b ? b->property("Tag").toInt() : 0; }

int TfrmSelRecType::CheckedTag() const {
    for (const QRadioButton* b : {rbAudio, rbVideo, rbScreen})
        if (b->isChecked()) return Tag(b);
    return 0;
}
