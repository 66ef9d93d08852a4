#include "import/TiffImport.h"
#include "platform/Log.h"

#include "base/Lang.h"
#include "base/WorkArea.h"
#include "draw/Page.h"
#include "import/ImportFolder.h"
#include "layout/PageFit.h"
#include "notes/NoteRender.h"
#include "notes/Presentation.h"
#include "platform/CopyDataServer.h"
#include "platform/CopyDataWire.h"
#include "widgets/Application.h"
#include "widgets/LangFont.h"

#include <QApplication>
#include <QCheckBox>
#include <QFile>
#include <QFileInfo>
#include <QFrame>
#include <QImageReader>
#include <QLabel>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QStorageInfo>
#include <QTimerEvent>
#include <QTransform>

#include <stdexcept>

namespace {

const QColor kMedGray(0xA0, 0xA0, 0xA4);

// A frame as large as the page cap allows may be decoded at 8 bytes a pixel (16-bit pages).
constexpr int kDecodeLimitMB = 512;

bool hasTiffSignature(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return false;
    const QByteArray head = f.read(4);
    return head == QByteArray("II*\0", 4) || head == QByteArray("MM\0*", 4);
}

QString damagedText() {
    return QStringLiteral("The printed document cannot be read: the page file is damaged. Please print it again.");
}

// Frame i of the page file, turned clockwise when asked. Throws when it cannot be decoded.
QImage readPage(QImageReader& reader, int i, bool rotate) {
    if (!reader.jumpToImage(i))
        throw std::runtime_error(QStringLiteral("Page %1 of the printed document cannot be read.").arg(i + 1).toStdString());
    QImage frame = reader.read();
    if (frame.isNull())
        throw std::runtime_error(QStringLiteral("Page %1 of the printed document cannot be read: %2")
                                     .arg(i + 1)
                                     .arg(reader.errorString())
                                     .toStdString());
    if (rotate) frame = frame.transformed(QTransform().rotate(90));
    return frame;
}

void savePreviewFile(const QImage& picture, const QString& name) {
    // Kept beside the work area as the dialog has always done; the preview on screen does not
    // depend on it, so a failed write only costs the file.
    if (!TempFolder.isEmpty()) SavePageBitmap(picture, TempFolder + name);
}

} // namespace

TPageFileInfo InspectPageFile(const QString& path) {
    TPageFileInfo info;
    QImageReader reader(path);
    reader.setDecideFormatFromContent(true);
    if (!reader.canRead() || reader.format() != "tiff") {
        info.Error = hasTiffSignature(path)
                         ? damagedText()
                         : QStringLiteral("The received file \"%1\" is not a printed document (a TIFF picture) and "
                                          "cannot be imported.")
                               .arg(QFileInfo(path).fileName());
        return info;
    }
    const int count = reader.imageCount();
    if (count <= 0) {
        info.Error = damagedText();
        return info;
    }
    if (count > kMaxImportPages) {
        info.Error = QStringLiteral("The printed document has %1 pages; at most %2 pages can be imported at once. "
                                    "Please print fewer pages.")
                         .arg(count)
                         .arg(kMaxImportPages);
        return info;
    }
    for (int i = 0; i < count; ++i) {
        const QSize size = reader.jumpToImage(i) ? reader.size() : QSize();
        if (!size.isValid() || size.isEmpty()) {
            info.Error = damagedText();
            info.Sizes.clear();
            return info;
        }
        info.Sizes << size;
    }
    info.PageCount = count;
    return info;
}

QString PageProblem(int index, QSize size, QSize window, bool pictureImport) {
    // Before anything is decoded: the page itself...
    if (qint64(size.width()) * size.height() > kMaxImportPagePixels)
        return QStringLiteral("Page %1 of the printed document is too large (%2 x %3 pixels); pages of at most 60 "
                              "megapixels can be imported. Please print it at a lower resolution.")
            .arg(index + 1)
            .arg(size.width())
            .arg(size.height());
    // ...and the note it would become.
    const TPageFit fit = FitPageGeometry(size, window, pictureImport);
    if (!fit.Fits())
        return QStringLiteral("Page %1 of the printed document (%2 x %3 pixels) is too large for a note: it would "
                              "become %4 x %5 pixels, and a note can be at most %6 pixels high or wide.")
            .arg(index + 1)
            .arg(size.width())
            .arg(size.height())
            .arg(fit.WantedWidth, 0, 'f', 0)
            .arg(fit.WantedHeight, 0, 'f', 0)
            .arg(kMaxNoteSide);
    return {};
}

// ---- Waiting animation ----------------------------------------------------------------------

TCopyAnimation::TCopyAnimation(QWidget* parent) : QWidget(parent) {}

void TCopyAnimation::Start() {
    if (!m_timer) m_timer = startTimer(60);
}

void TCopyAnimation::Stop() {
    if (m_timer) killTimer(m_timer);
    m_timer = 0;
}

void TCopyAnimation::timerEvent(QTimerEvent* e) {
    if (e->timerId() != m_timer) return;
    m_step = (m_step + 1) % 40;
    update();
}

void TCopyAnimation::paintEvent(QPaintEvent*) {
    // A sheet flying from the printer's folder to the teacher's notes.
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const int h = height();
    auto folder = [&](int x) {
        p.setPen(QColor(120, 90, 20));
        p.setBrush(QColor(240, 200, 80));
        p.drawRect(QRectF(x, h - 36, 48, 30));
        p.drawRect(QRectF(x, h - 40, 18, 5));
    };
    folder(8);
    folder(width() - 56);
    const double t = m_step / 39.0;
    const double x = 32 + t * (width() - 88);
    const double y = (h - 44) - std::sin(t * 3.14159) * (h - 50);
    p.setPen(QColor(60, 60, 60));
    p.setBrush(Qt::white);
    p.drawRect(QRectF(x, y, 18, 24));
    p.drawLine(QPointF(x + 4, y + 7), QPointF(x + 14, y + 7));
    p.drawLine(QPointF(x + 4, y + 12), QPointF(x + 14, y + 12));
    p.drawLine(QPointF(x + 4, y + 17), QPointF(x + 11, y + 17));
}

// ---- Dialog ---------------------------------------------------------------------------------

TfrmTiffImport::TfrmTiffImport(TPresentation& presentation, TPage& page, QWidget* mainWindow)
    : QDialog(mainWindow, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::CustomizeWindowHint |
                              Qt::WindowTitleHint | Qt::WindowCloseButtonHint),
      m_pres(presentation), m_page(page),
      m_mainWindow(mainWindow) {
    setObjectName(QStringLiteral("frmTiffImport"));
    setFixedSize(471, 360);

    lblInfo = new QLabel(this);
    lblInfo->setGeometry(8, 10, 400, 18);
    lblInfo->setWordWrap(false);
    lblPageInfo = new QLabel(this);
    lblPageInfo->setGeometry(300, 10, 163, 18);
    lblPageInfo->setAlignment(Qt::AlignRight | Qt::AlignVCenter);

    Panel1 = new QFrame(this);
    Panel1->setGeometry(8, 32, 456, 258);
    Panel1->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    Panel1->setAutoFillBackground(true);
    QPalette pal = Panel1->palette();
    pal.setColor(QPalette::Window, kMedGray);
    Panel1->setPalette(pal);

    Image321 = new QLabel(Panel1);
    Image321->setGeometry(15, 6, 425, 245);
    Image321->setAlignment(Qt::AlignCenter);
    Image321->setAutoFillBackground(true);
    Image321->setPalette(pal);

    Animate1 = new TCopyAnimation(Panel1);
    Animate1->setGeometry((456 - 272) / 2, (258 - 60) / 2, 272, 60);

    chkRotate = new QCheckBox(this);
    chkRotate->setGeometry(8, 296, 455, 22);
    btnImport = new QPushButton(this);
    btnImport->setGeometry(286, 326, 96, 25);
    btnImport->setDefault(true);
    btnCancel = new QPushButton(this);
    btnCancel->setGeometry(388, 326, 75, 25);
    ProgressBar1 = new QProgressBar(this);
    ProgressBar1->setGeometry(8, 330, 273, 17);
    ProgressBar1->setTextVisible(false);

    connect(btnImport, &QPushButton::clicked, this, [this] { btnImportClick(); });
    connect(btnCancel, &QPushButton::clicked, this, [this] { btnCancelClick(); });
    connect(chkRotate, &QCheckBox::clicked, this, [this] { chkRotateClick(); });

    ResetToWaiting();

    // Page files are only delivered while this dialog exists. The handler runs inside the
    // delivery, so the printer's relay waits until the first page is shown.
    m_receiver = std::make_unique<TCopyDataServer>(QString::fromLatin1(kTiffImportClassName));
    connect(m_receiver.get(), &TCopyDataServer::copyDataReceived, this,
            [this](quint32, const QString& path) { PageFileReceived(path); }, Qt::DirectConnection);
    m_receiver->listen();
}

TfrmTiffImport::~TfrmTiffImport() = default;

bool TfrmTiffImport::IsReceiving() const { return m_receiver && m_receiver->isListening(); }

void TfrmTiffImport::ResetToWaiting() {
    if (m_importing) return;
    setWindowTitle(LangText(u"TiffImport", 2000));
    SetInfo(LangText(u"TiffImport", 2001));
    chkRotate->setText(LangText(u"TiffImport", 2004));
    btnImport->setText(LangText(u"TiffImport", 2005));
    btnCancel->setText(LangText(u"Common", 2));
    ProgressBar1->hide();
    lblPageInfo->hide();
    Image321->hide();
    Image321->clear();
    chkRotate->setChecked(false);
    chkRotate->setEnabled(false);
    btnImport->setEnabled(false);
    btnCancel->setEnabled(false);
    Animate1->show();
    Animate1->Start();
    m_pageFile.clear();
    m_preview = QImage();
    setCursor(Qt::WaitCursor);
    ApplyLanguageFont(this);
}

void TfrmTiffImport::PageFileReceived(const QString& path) {
    // A new page file during an import would change the file under the running import.
    if (m_importing) return;
    if (path.isEmpty() || !QFileInfo(path).isFile()) return;
    m_pageFile = path;
    const TPageFileInfo info = InspectPageFile(path);
    if (!info.Error.isEmpty()) return ShowError(info.Error);
    // The first page that can become a note is previewed; one too large is never decoded.
    int shown = -1;
    QString problem;
    for (int i = 0; i < info.PageCount && shown < 0; ++i) {
        const QString p = PageProblem(i, info.Sizes[i], NoteWindow(), PictureImport);
        if (p.isEmpty()) shown = i;
        else if (problem.isEmpty()) problem = p;
    }
    if (shown < 0) return ShowError(problem);
    QImage first;
    {
        QImageReader reader(path);
        reader.setAllocationLimit(kDecodeLimitMB);
        if (reader.jumpToImage(shown)) first = reader.read();
    }
    if (first.isNull()) return ShowError(damagedText());
    m_preview = first;
    savePreviewFile(first, QStringLiteral("Page0.bmp"));
    chkRotate->setChecked(false);
    ShowPreview(first);
    lblPageInfo->setText(QStringLiteral("Page %1 of %2").arg(shown + 1).arg(info.PageCount));
    Animate1->Stop();
    Animate1->hide();
    Image321->show();
    lblPageInfo->show();
    chkRotate->setEnabled(true);
    btnImport->setEnabled(true);
    btnCancel->setEnabled(true);
    SetInfo(LangText(u"TiffImport", 2003));
    unsetCursor();
}

void TfrmTiffImport::ShowError(const QString& text) {
    // The teacher can only close the dialog and print again; the notes stay as they are.
    m_pageFile.clear();
    m_preview = QImage();
    Animate1->Stop();
    Animate1->hide();
    Image321->clear();
    Image321->hide();
    lblPageInfo->hide();
    chkRotate->setChecked(false);
    chkRotate->setEnabled(false);
    btnImport->setEnabled(false);
    btnCancel->setEnabled(true);
    SetInfo(text, true);
    unsetCursor();
}

void TfrmTiffImport::SetInfo(const QString& text, bool error) {
    // A message may need two lines above the panel; the normal texts keep one line.
    lblInfo->setStyleSheet(error ? QStringLiteral("color: #b00000;") : QString());
    lblInfo->setWordWrap(error);
    if (error) lblInfo->setGeometry(8, 4, 455, 28);
    else lblInfo->setGeometry(8, 10, 400, 18);
    lblInfo->setText(text);
}

void TfrmTiffImport::ShowPreview(const QImage& picture) {
    const QPixmap pixmap = QPixmap::fromImage(
        picture.scaled(Image321->size(), Qt::KeepAspectRatio, Qt::SmoothTransformation));
    Image321->setPixmap(pixmap);
}

void TfrmTiffImport::chkRotateClick() {
    if (m_preview.isNull()) return;
    if (chkRotate->isChecked()) {
        const QImage turned = m_preview.transformed(QTransform().rotate(90));
        savePreviewFile(turned, QStringLiteral("Page0_90Rotate.bmp"));
        ShowPreview(turned);
    } else {
        ShowPreview(m_preview);
    }
}

void TfrmTiffImport::btnCancelClick() { reject(); }

void TfrmTiffImport::reject() {
    // Not while pages are being added: the import closes the dialog itself when it ends.
    if (m_importing) return;
    QDialog::reject();
}

void TfrmTiffImport::btnImportClick() {
    if (m_importing || m_pageFile.isEmpty()) return;
    m_importing = true;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    QString error;
    QStringList leftOut;
    int added = 0;
    try {
        ImportPages(added, leftOut);
    } catch (const std::exception& e) {
        error = QString::fromUtf8(e.what());
    } catch (...) {
        error = QStringLiteral("Unknown error");
    }
    FinishImport(added > 0);
    // The pages added before an error stay; the teacher is told which pages were left out and
    // what stopped the rest.
    if (!error.isEmpty()) leftOut << error;
    if (!leftOut.isEmpty()) TChalkonApp::ShowErrorBox(leftOut.join(QLatin1Char('\n')));
}

QSize TfrmTiffImport::NoteWindow() const { return m_mainWindow ? m_mainWindow->size() : m_pres.WindowSize; }

void TfrmTiffImport::ImportPages(int& added, QStringList& leftOut) {
    const TPageFileInfo info = InspectPageFile(m_pageFile);
    if (!info.Error.isEmpty()) throw std::runtime_error(info.Error.toStdString());
    const int count = info.PageCount;

    ProgressBar1->setRange(0, count);
    ProgressBar1->setValue(0);
    ProgressBar1->show();
    lblInfo->setText(LangText(u"TiffImport", 2006));
    chkRotate->setEnabled(false);
    btnImport->setEnabled(false);
    btnCancel->setEnabled(false);
    Image321->show();
    QCoreApplication::processEvents();
    lblPageInfo->setText(QStringLiteral("Page 1 of %1").arg(count));

    const int k = m_pres.NoteCount();
    if (m_pres.Hooks.ResetZoom) m_pres.Hooks.ResetZoom();
    m_pres.StoreCurrentNote(m_page, m_pres.CurrentNote);

    const QSize window = NoteWindow();
    const bool rotate = chkRotate->isChecked();
    QImageReader reader(m_pageFile);
    reader.setAllocationLimit(kDecodeLimitMB);
    for (int i = 0; i < count; ++i) {
        ProgressBar1->setValue(i + 1);
        lblPageInfo->setText(QStringLiteral("Page %1 of %2").arg(i + 1).arg(count));
        // A page that cannot become a note is left out and named at the end; the others come in.
        QString problem = PageProblem(i, rotate ? info.Sizes[i].transposed() : info.Sizes[i], window, PictureImport);
        QImage note;
        if (problem.isEmpty()) {
            try {
                note = FitPage(readPage(reader, i, rotate), window, PictureImport);
                if (note.isNull())
                    problem = QStringLiteral("Page %1 of the printed document cannot be imported: there is not enough "
                                             "memory for its note.")
                                  .arg(i + 1);
            } catch (const std::exception& e) {
                problem = QString::fromUtf8(e.what());
            }
        }
        if (!problem.isEmpty()) {
            leftOut << problem;
            QCoreApplication::processEvents();
            continue;
        }
        // The note and its cached copy, as 24-bit bitmaps, and room to spare: a full disk
        // stops the import with the pages so far, rather than with a half-written note.
        const qint64 needed = 2 * qint64(note.width()) * note.height() * 3 + (256LL << 20);
        const QStorageInfo disk(WorkFolder);
        if (disk.isValid() && disk.bytesAvailable() >= 0 && disk.bytesAvailable() < needed)
            throw std::runtime_error(QStringLiteral("The disk has no room for page %1 of the printed document (%2 MB "
                                                    "free); it and the pages after it were not imported.")
                                         .arg(i + 1)
                                         .arg(disk.bytesAvailable() >> 20)
                                         .toStdString());
        m_pres.AppendPictureNote(m_page, note, QStringLiteral("_%1").arg(i + 1, 3, 10, QLatin1Char('0')));
        note = QImage();
        ++added;
        // The first imported page is the one shown; it is on the page before the next one is
        // decoded, so its page-shown record carries its own size.
        m_pres.GoToNote(k + 1);
        if (added == 1) m_pres.ShowCurrentNote(m_page);
        m_pres.AppendNoteTurn(m_page);
        QCoreApplication::processEvents();
    }
}

void TfrmTiffImport::FinishImport(bool notesAdded) {
    try {
        m_pres.ShowCurrentNote(m_page);
    } catch (const std::exception& e) {
        // The notes are added; the page shows them at the next refresh.
        qCWarning(lcImport) << "Showing the imported note:" << e.what();
    }
    // New notes make a presentation the teacher would not want to lose unasked.
    if (notesAdded) m_pres.SetModified();
    PictureImport = false;
    // The printer's page files are used up; the next print job starts from an empty folder.
    EmptyFolder(ImportedFolder());
    m_pageFile.clear();
    m_preview = QImage();
    QApplication::restoreOverrideCursor();
    m_importing = false;
    ProgressBar1->hide();
    close();
}
