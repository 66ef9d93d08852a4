#pragma once
// What the main window shows around and over the page.
//
// The page control sits at the top-left of the scroll box's viewport at the size of
// PageBitmap. Where the page is smaller than the view (a project made on a smaller screen, a
// small page zoomed a little) the rest of the viewport is a desk of its own colour with a dark
// edge along the page, so the page's end is always visible. The note number is not part of
// the page: it is a small layer over the viewport, placed in window coordinates, so it stays
// at the same place on the screen whatever the zoom, the scroll position or the page size.
#include "draw/Page.h"

#include <QColor>
#include <QObject>
#include <QPointer>
#include <QWidget>

#include <functional>

class QScrollArea;

// The desk and the page edge: paints on the scroll box's viewport around the page control.
class TPageDesk : public QObject {
public:
    TPageDesk(QScrollArea* box, QWidget* pageControl);
    static inline const QColor DeskColor{0x5A, 0x5F, 0x66};
    static inline const QColor EdgeColor{0x22, 0x24, 0x28};

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QPointer<QWidget> m_viewport;
    QPointer<QWidget> m_page;
};

// The note number, fixed on the screen. Clicks pass through it to the page.
class TNoteNumberView : public QWidget {
public:
    TNoteNumberView(QWidget* viewport, const TPage& page, std::function<TPageNumberInfo()> info);
    // Moves the layer to the anchor of the current window state and shows the current text;
    // cheap when nothing changed, so it may run for every screen update of the page.
    void Sync();
    QString Text() const { return m_text; }

protected:
    void paintEvent(QPaintEvent* e) override;

private:
    const TPage& m_page;
    std::function<TPageNumberInfo()> m_info;
    QString m_text;
    QPoint m_anchor;
    int m_note = -1, m_count = -1;
};
