// The note pictures' PNG writer: ordinary PNG files that any reader decodes to the same pixels.
#include "notes/PngWriter.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QFileInfo>
#include <QImageReader>
#include <QRandomGenerator>

namespace {

QImage decoded(const QByteArray& png) {
    QImage img;
    EXPECT_TRUE(img.loadFromData(png, "PNG"));
    return img.convertToFormat(QImage::Format_RGB32);
}

// Strokes and noise: every colour channel and neighbouring pixel differ somewhere.
QImage busyPicture(QSize size, QImage::Format format) {
    QImage img(size, QImage::Format_RGB32);
    QRandomGenerator rng(7);
    for (int y = 0; y < size.height(); ++y)
        for (int x = 0; x < size.width(); ++x)
            img.setPixel(x, y, (x + y) % 5 == 0 ? rng.generate() | 0xFF000000u : qRgb(255, 255, 255));
    return img.convertToFormat(format);
}

} // namespace

TEST(NotePng, DecodesToTheSamePixels) {
    const struct {
        QSize size;
        QImage::Format format;
    } cases[] = {
        {{1, 1}, QImage::Format_RGB32},   // the packed row is as long as the pixel row
        {{1, 7}, QImage::Format_ARGB32_Premultiplied},
        {{2, 3}, QImage::Format_RGB32},
        {{333, 21}, QImage::Format_ARGB32_Premultiplied},
        {{640, 360}, QImage::Format_RGB888}, // converted first
        {{1920, 1080}, QImage::Format_RGB32},
    };
    for (const auto& c : cases) {
        const QImage picture = busyPicture(c.size, c.format);
        const QImage expected = picture.convertToFormat(QImage::Format_RGB32);
        const QByteArray png = EncodeNotePng(picture); // a copy: the caller's picture stays
        ASSERT_FALSE(png.isEmpty());
        EXPECT_EQ(decoded(png), expected) << c.size.width() << "x" << c.size.height();
        EXPECT_EQ(picture.convertToFormat(QImage::Format_RGB32), expected) << "the caller's picture changed";

        QImage moved = picture.copy();
        EXPECT_EQ(EncodeNotePng(std::move(moved)), png);
    }
}

TEST(NotePng, IsAnOrdinaryRgbPngOfReasonableSize) {
    QImage page(1920, 1080, QImage::Format_ARGB32_Premultiplied);
    page.fill(Qt::white);
    const QByteArray png = EncodeNotePng(page);
    EXPECT_TRUE(png.startsWith("\x89PNG\r\n\x1a\n"));
    EXPECT_LT(png.size(), 64 * 1024); // an empty page compresses to almost nothing
    QBuffer buffer(const_cast<QByteArray*>(&png));
    QImageReader reader(&buffer, "png");
    EXPECT_EQ(reader.size(), QSize(1920, 1080));
    EXPECT_EQ(reader.imageFormat(), QImage::Format_RGB32); // 8-bit RGB, no alpha channel
    EXPECT_TRUE(EncodeNotePng(QImage()).isEmpty());
}

TEST(NotePng, WriteFailsCleanly) {
    const QString dir = testsupport::freshTempDir("png");
    QImage page(64, 32, QImage::Format_RGB32);
    page.fill(Qt::red);
    QString error;
    EXPECT_TRUE(WriteNotePng(page, dir + "/a.png", &error)) << error.toStdString();
    EXPECT_EQ(QImage(dir + "/a.png").convertToFormat(QImage::Format_RGB32), page);

    EXPECT_FALSE(WriteNotePng(page, dir + "/missing/b.png", &error));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_FALSE(QFileInfo::exists(dir + "/missing/b.png"));
    EXPECT_FALSE(WriteNotePng(QImage(), dir + "/c.png", &error));
    EXPECT_FALSE(QFileInfo::exists(dir + "/c.png"));
}
