/*
 * Shows how far a long operation has come. TfrmProgress sets its texts and position each time it
 * is shown, and TCountProgress owns one only for work that is big enough. The work blocks the
 * event loop, so TCountProgress processes events itself to keep the window painted.
 */
#include "widgets/Progress.h"

#include "base/Lang.h"
#include "widgets/LangFont.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

TfrmProgress::TfrmProgress(QWidget* parent, int tag) : QDialog(parent), Tag(tag) {
    setObjectName(QStringLiteral("frmProgress"));
    // A dialog frame with a caption and no border icons.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    setWindowTitle(QStringLiteral("Progress"));
    setFixedSize(380, 110);

    lblStatus = new QLabel(this);
    lblStatus->setObjectName(QStringLiteral("lblStatus"));
    ProgressBar = new QProgressBar(this);
    ProgressBar->setObjectName(QStringLiteral("ProgressBar"));
    btnCancel = new QPushButton(this);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    btnCancel->setVisible(false);
    connect(btnCancel, &QPushButton::clicked, this, &TfrmProgress::btnCancelClick);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(lblStatus);
    layout->addWidget(ProgressBar);
    layout->addWidget(btnCancel, 0, Qt::AlignHCenter);
}

void TfrmProgress::showEvent(QShowEvent* e) {
    // Runs before the window is on the screen, so it appears with its texts and in its place.
    FormShow();
    QDialog::showEvent(e);
}

void TfrmProgress::FormShow() {
    ApplyLanguageFont(this);
    // Other tags keep the caption they have, such as the one TCountProgress sets before show().
    if (Tag == 1) {
        setWindowTitle(LangText(u"Progress", 1100));
        lblStatus->setText(LangText(u"Progress", 1101));
        btnCancel->setText(LangText(u"Common", 2));
        btnCancel->setVisible(true);
    }
    // Centred on the screen.
    const QScreen* screen = parentWidget() ? parentWidget()->screen() : QGuiApplication::primaryScreen();
    if (screen) {
        const QRect area = screen->geometry();
        // On a 1920 by 1080 screen at the origin the centre is (959, 539), and taking off (190,
        // 55) puts the corner at (769, 484).
        move(area.center() - QPoint(width() / 2, height() / 2));
    }
}

void TfrmProgress::btnCancelClick() {
    if (OnCancel) OnCancel();
    close();
}

TCountProgress::TCountProgress(QWidget* parent, int total, int showAbove) {
    // The limit itself opens nothing: with `showAbove` 10, ten items give no window and eleven do.
    // FForm then stays null and the call operator returns at once.
    if (total <= showAbove) return;
    FForm = std::make_unique<TfrmProgress>(parent);
    FForm->setWindowTitle(LangText(u"Progress", 1100));
    FForm->ProgressBar->setRange(0, total);
    FForm->show();
    QCoreApplication::processEvents();
}

TCountProgress::~TCountProgress() = default;

void TCountProgress::operator()(int done) {
    if (!FForm) return;
    FForm->ProgressBar->setValue(done);
    // Clicks and keys stay queued, so they cannot start other work in the middle of this one.
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}
