#pragma once
// A known picture on an X display: a solid background and an uncovered red rectangle, with
// the pointer placed where the test wants it. Xlib stays inside ScreenScene.cpp.
#include <QColor>
#include <QRect>
#include <QString>

#include <memory>

class ScreenScene {
public:
    ScreenScene();
    ~ScreenScene();
    ScreenScene(const ScreenScene&) = delete;
    ScreenScene& operator=(const ScreenScene&) = delete;

    // False from Open() when the display cannot be reached.
    bool Open(const QString& display, const QColor& background, const QRect& rect, const QColor& fill);
    void MovePointer(int x, int y);

private:
    struct Impl;
    std::unique_ptr<Impl> m;
};
