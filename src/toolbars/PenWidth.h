#pragma once
// The pen-width pop-up (`TfrmPenWidth`): a borderless 48 x 161 window with a vertical track
// bar (`janTracker1`, range 1..10, the thick end at the top). Its value v stands for the
// width level 11 - v. A press anywhere else closes it and still does what it was aimed at:
// on the page it starts drawing, on a toolbar button it is that button's click. (A menu-style
// pop-up would take the press for itself, and handing it on afterwards races with its release.)
// Only a press on the button that opened it does nothing else. It also closes when the
// program loses the focus or on Escape.
#include <QPointer>
#include <QWidget>

#include <functional>

// A vertical track bar: value 1 at the top, 10 at the bottom; a 6 px track, a 16 x 20 thumb
// whose caption shows the width level it stands for.
class TWidthTracker : public QWidget {
    Q_OBJECT
public:
    explicit TWidthTracker(QWidget* parent);
    int Value() const { return m_value; }
    void SetValue(int v); // no signal
    static constexpr int Minimum = 1, Maximum = 10, ThumbWidth = 16, ThumbHeight = 20;
    // The value under a y position of the widget.
    int ValueAt(int y) const;
    // The thumb's centre for a value.
    QPoint ThumbCentre(int value) const;

signals:
    void valueChanged(int value);
    void released();

protected:
    void paintEvent(QPaintEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;

private:
    void Track(int y);
    int m_value = 10;
    bool m_dragging = false;
};

class TfrmPenWidth : public QWidget {
    Q_OBJECT
public:
    explicit TfrmPenWidth(QWidget* parent = nullptr);
    TWidthTracker* janTracker1 = nullptr;

    // Slider moved (level = 11 - v), slider released, pop-up gone.
    std::function<void(int level, bool dragging)> OnWidth;
    std::function<void()> OnReleased;
    std::function<void()> OnClosed;

    // `opener` is the button that opened it: a press there only closes the pop-up.
    void ShowFor(int penWidth, QPoint globalTopLeft, QWidget* opener = nullptr);

protected:
    void paintEvent(QPaintEvent* e) override;
    void showEvent(QShowEvent* e) override;
    void hideEvent(QHideEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    QPointer<QWidget> m_opener;
    bool m_watching = false;
};
