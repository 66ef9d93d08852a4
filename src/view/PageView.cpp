#include "view/PageView.h"

#include <QEvent>
#include <QFontMetrics>
#include <QPainter>
#include <QScrollArea>

TPageDesk::TPageDesk(QScrollArea* box, QWidget* pageControl)
    : QObject(box), m_viewport(box->viewport()), m_page(pageControl) {
    // The viewport's own background is the desk; the page control covers it where the page is.
    QPalette pal = m_viewport->palette();
    pal.setColor(m_viewport->backgroundRole(), DeskColor);
    m_viewport->setPalette(pal);
    m_viewport->setAutoFillBackground(true);
    m_viewport->installEventFilter(this);
}

bool TPageDesk::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::Paint && watched == m_viewport && m_page) {
        // A line just outside the page on every side; on a side where the page meets the
        // window's edge it falls outside the viewport and is not seen.
        const QRect r = m_page->geometry();
        QPainter p(m_viewport);
        p.setPen(EdgeColor);
        p.drawRect(r.adjusted(-1, -1, 0, 0));
    }
    return false;
}

namespace {
QFont NumberFont() {
    QFont font(QStringLiteral("Tahoma"));
    font.setPixelSize(28);
    font.setBold(true);
    return font;
}
} // namespace

TNoteNumberView::TNoteNumberView(QWidget* viewport, const TPage& page, std::function<TPageNumberInfo()> info)
    : QWidget(viewport), m_page(page), m_info(std::move(info)) {
    setObjectName(QStringLiteral("NoteNumber"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    setFocusPolicy(Qt::NoFocus);
    setFont(NumberFont());
    raise();
}

void TNoteNumberView::Sync() {
    QWidget* viewport = parentWidget();
    if (!viewport || !m_info) return;
    const TPageNumberInfo info = m_info();
    const QPoint anchor = m_page.PageNumberAnchor(info);
    // Runs for every piece of live ink: nothing more than this comparison when unchanged.
    if (!isHidden() && anchor == m_anchor && info.CurrentNote == m_note && info.NoteCount == m_count) return;
    m_anchor = anchor;
    m_note = info.CurrentNote;
    m_count = info.NoteCount;
    m_text = QStringLiteral("%1/%2").arg(info.CurrentNote).arg(info.NoteCount);
    // The anchor is in the main window's coordinates; the layer lives in the viewport's.
    const QPoint at = viewport->mapFrom(viewport->window(), anchor);
    const QFontMetrics fm(font());
    const int w = fm.horizontalAdvance(m_text) + 8;
    setGeometry(at.x() - w, at.y(), w + 4, fm.height() + 4);
    update();
    show();
}

void TNoteNumberView::paintEvent(QPaintEvent*) {
    // The text as DrawPageNumber draws it, ending at this layer's anchor (4 pixels in from its
    // right side, where Sync put the anchor).
    QPainter p(this);
    p.setFont(font());
    p.setPen(QColor(0, 0, 0, 255));
    p.drawText(QRect(0, 0, width() - 4, height()), Qt::AlignRight | Qt::AlignTop | Qt::TextSingleLine, m_text);
}
