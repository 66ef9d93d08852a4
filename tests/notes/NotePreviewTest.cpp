// The configuration dialog's note preview: where the logo lands on the small picture, and what
// the picture shows with and without a background.
#include "notes/NotePreview.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

TEST(NotePreview, LogoPlacesScaleWithTheNote) {
    // A 200 x 100 logo of a 1280 x 1024 note on the 396 x 297 preview: 62 x 29 (61.875 and
    // 29.0 rounded), margins 3 x 3 (3.09 and 2.90 rounded).
    const QSize logo(200, 100), preview(396, 297), note(1280, 1024);
    const std::pair<int, QRect> cases[] = {
        {1, {3, 3, 62, 29}},     {2, {167, 3, 62, 29}},   {3, {331, 3, 62, 29}},
        {4, {3, 134, 62, 29}},   {5, {167, 134, 62, 29}}, {6, {331, 134, 62, 29}},
        {7, {3, 265, 62, 29}},   {8, {167, 265, 62, 29}}, {9, {331, 265, 62, 29}},
        {0, {0, 0, 62, 29}},     {10, {0, 0, 62, 29}},
    };
    for (auto [pos, want] : cases) EXPECT_EQ(NotePreviewLogoRect(logo, preview, note, pos), want) << pos;
    // Halves go to the even neighbour: 10 * 396 / 1584 = 2.5 -> 2.
    EXPECT_EQ(NotePreviewLogoRect({0, 0}, {396, 297}, {1584, 1188}, 1).topLeft(), QPoint(2, 2));
}

TEST(NotePreview, NoteColourOutlineWordAndAnOpaqueBackgroundOverIt) {
    TNotePreviewSettings s;
    s.NoteColor = QColor(0xC0, 0xC0, 0xC0);
    const QImage plain = DrawNotePreview({396, 297}, {1280, 1024}, s);
    EXPECT_EQ(plain.pixelColor(0, 0), QColor(Qt::black)) << "thin black outline";
    EXPECT_EQ(plain.pixelColor(395, 296), QColor(Qt::black));
    EXPECT_EQ(plain.pixelColor(5, 5), s.NoteColor);
    int reddish = 0;
    for (int y = 100; y < 200; ++y)
        for (int x = 10; x < 386; ++x) {
            const QColor c = plain.pixelColor(x, y);
            reddish += c.red() > 200 && c.green() < 120 && c.blue() < 120;
        }
    EXPECT_GT(reddish, 200) << "the red word \"Background\"";

    QTemporaryDir dir;
    QImage bg(40, 30, QImage::Format_RGB32);
    bg.fill(Qt::darkGreen);
    ASSERT_TRUE(bg.save(dir.filePath("bg.png")));
    s.BackgroundFile = dir.filePath("bg.png");
    s.BackgroundOpacity = 255;
    const QImage covered = DrawNotePreview({396, 297}, {1280, 1024}, s);
    for (int y = 100; y < 200; y += 7)
        for (int x = 10; x < 386; x += 7) ASSERT_EQ(covered.pixelColor(x, y), QColor(Qt::darkGreen)) << x << "," << y;
    EXPECT_EQ(covered.pixelColor(5, 5), s.NoteColor) << "the background leaves a 10-pixel border";
}
