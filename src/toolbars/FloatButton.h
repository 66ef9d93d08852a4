#pragma once
// The building blocks of the floating ring and its palettes: windows and buttons whose
// outline is cut to their picture.
//
// A shaped window's region is the set of pixels whose colour differs from the colour of its
// background picture's top-left pixel, built row by row from runs of such pixels. It is
// given to the window as its mask (the X shape, which also lets clicks outside the outline
// through) and the window is translucent, so a compositor blends the smoothed edges.
#include <QImage>
#include <QPixmap>
#include <QRegion>
#include <QString>
#include <QWidget>

// The picture of that name: the ring's own pictures (":/float-art"), else the toolbar
// pictures. Null when neither has it.
QPixmap FloatPicture(const QString& name);
bool FloatPictureExists(const QString& name);

// Pixels whose colour (alpha included) differs from the top-left pixel's, as row runs.
QRegion RegionFromPicture(const QImage& picture);

// A region button: idle, up (pointer over it), down (pressed) and disabled pictures by name;
// in crop mode its outline is cut to the idle picture. Raises mouse-down, mouse-up and click.
class TRegionButton : public QWidget {
    Q_OBJECT
public:
    TRegionButton(QWidget* parent, const QString& objectName);

    QString PicIdle, PicUp, PicDown, PicDsbld;
    bool CropMode = true;
    int Tag = 0;

    // Sets the pictures (an empty disabled picture shows the idle one) and recuts the outline.
    void SetPictures(const QString& idle, const QString& up, const QString& down, const QString& disabled = {});
    // The picture name shown now.
    QString CurrentPicture() const;
    QImage CurrentImage() const;
    bool IsHovered() const { return m_hover; }
    bool IsPressed() const { return m_pressed; }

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
    void Recut();
    QString m_cutFor;
    bool m_hover = false;
    bool m_pressed = false;
};

// A borderless shaped window drawn from its background picture.
class TFloatForm : public QWidget {
    Q_OBJECT
public:
    TFloatForm(const QString& objectName, const QString& background, QSize size, bool topmost);

    QString Background;
    // Whether the window is in the top-most band now.
    bool IsTopmost() const { return windowFlags().testFlag(Qt::WindowStaysOnTopHint); }
    // Moves the window into or out of the top-most band without moving or sizing it.
    void SetTopmost(bool on);
    // Draws the window from another background picture and recuts its outline to it.
    void SetBackground(const QString& background);

protected:
    void paintEvent(QPaintEvent* e) override;
};
