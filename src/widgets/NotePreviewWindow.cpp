/*
 * Builds a fixed-size dialog with a picture label and an OK button, then draws the picture into
 * the label once. The constructor copies the settings and starts a timer, and the first tick does
 * the drawing from those copies.
 */
#include "widgets/NotePreviewWindow.h"

#include "base/Lang.h"
#include "base/WorkArea.h"
#include "widgets/LangFont.h"

#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace {
constexpr QSize PreviewSize(396, 297);
}

TfrmPreview::TfrmPreview(const TNotePreviewSettings& settings, QSize noteSize, QWidget* parent)
    : QDialog(parent), FSettings(settings), FNoteSize(noteSize) {
    setObjectName(QStringLiteral("frmPreview"));
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    ApplyLanguageFont(this);
    setWindowTitle(LangText(u"NotePreview", 1600));
    pnlPreview = new QLabel(this);
    pnlPreview->setObjectName(QStringLiteral("pnlPreview"));
    pnlPreview->setFixedSize(PreviewSize);
    pnlPreview->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    btnOk = new QPushButton(LangText(u"Common", 1), this);
    btnOk->setObjectName(QStringLiteral("btnOk"));
    connect(btnOk, &QPushButton::clicked, this, &QDialog::accept);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(pnlPreview, 0, Qt::AlignCenter);
    layout->addWidget(btnOk, 0, Qt::AlignHCenter);
    // Leaves 428 - 396 = 32 pixels of width, 16 on each side of the label, and 357 - 297 = 60 of
    // height for the button and the spacing.
    setFixedSize(428, 357);
    // Drawn right after the window is up, so that it opens at once even for a big picture.
    Timer1 = new QTimer(this);
    // The timer repeats, so Timer1Timer has to stop it or the picture would be drawn again every
    // 100 ms.
    Timer1->setInterval(100);
    connect(Timer1, &QTimer::timeout, this, &TfrmPreview::Timer1Timer);
    Timer1->start();
}

void TfrmPreview::Timer1Timer() {
    Timer1->stop();
    // The area inside the sunken frame: with a frame one pixel wide, 394 by 295. If it is empty,
    // the full label size is used.
    const QSize inner = pnlPreview->contentsRect().size();
    const QImage picture = DrawNotePreview(inner.isEmpty() ? PreviewSize : inner, FNoteSize, FSettings);
    if (!TempFolder.isEmpty()) picture.save(TempFolder + QStringLiteral("_Preview.bmp"), "BMP");
    pnlPreview->setPixmap(QPixmap::fromImage(picture));
    // Set last, so Drawn() means that the label already has its picture.
    FDrawn = true;
}
