#pragma once
// An image button of the docked toolbar and the sub-palettes: five pictures by name (normal,
// over, up, down, disabled). At rest and after the pointer leaves it shows the up picture,
// the over picture while the pointer is over it, the down picture while pressed and the
// disabled picture while disabled. In the grey state it shows a grey-scale copy of the current
// picture ((3R + 4G + B) / 8 per pixel, faded) and swallows every press.
#include "toolbars/ToolState.h"

#include <QImage>
#include <QWidget>

class TImageButton : public QWidget {
    Q_OBJECT
public:
    TImageButton(QWidget* parent, const QString& objectName);

    // Loads a picture set; an empty disabled name keeps the disabled picture the button had.
    void SetPictures(const TButtonPictures& pictures);
    const TButtonPictures& Pictures() const { return m_pictures; }

    void SetGray(bool gray);
    bool Gray() const { return m_gray; }

    // The group buttons' remembered kind, the items' number.
    int Tag = 0;

    // The name of the picture shown now, and the image as painted (grey applied).
    QString CurrentPictureName() const;
    QImage CurrentImage() const;

    // Forgets a press in progress (a pop-up opened over it took the release).
    void ResetPress();

signals:
    void mouseDown(Qt::MouseButton button, QPoint globalPos);
    void mouseUp(Qt::MouseButton button, QPoint globalPos);
    void clicked();

protected:
    void paintEvent(QPaintEvent* e) override;
    void enterEvent(QEnterEvent* e) override;
    void leaveEvent(QEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void changeEvent(QEvent* e) override;

private:
    TButtonPictures m_pictures;
    bool m_gray = false;
    bool m_hover = false;
    bool m_pressed = false;
};

// Grey-scale copy: grey = (3·R + 4·G + B) / 8, alpha kept.
QImage GrayCopy(const QImage& image);
