// The fast reader of page bitmaps must give Qt's pixels, and leave every other file to Qt.
#include "draw/BmpFile.h"
#include "draw/PageMemory.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QImageWriter>
#include <QPainter>
#include <QRandomGenerator>
#include <QtEndian>

#include <algorithm>

namespace {

// The fixed seed makes the pixels repeat from run to run and from call to call, so a mismatch can
// be reproduced.
QImage noise(QSize size) {
    QImage img(size, QImage::Format_RGB32);
    QRandomGenerator rng(3);
    for (int y = 0; y < size.height(); ++y)
        for (int x = 0; x < size.width(); ++x) img.setPixel(x, y, rng.generate() | 0xFF000000u);
    return img;
}

// A file that cannot be opened gives an empty array, the same result as an empty file.
QByteArray fileBytes(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Returns void because ASSERT_TRUE needs it; a failed open leaves only this helper, and the
// calling test carries on with the failure recorded.
void writeBytes(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

} // namespace

TEST(PlainBmp, SamePixelsAsQt) {
    const QString dir = testsupport::freshTempDir("bmp");
    // Widths whose rows need 0..3 bytes of padding, and a page that takes huge pages.
    for (const QSize size : {QSize(1, 1), QSize(2, 3), QSize(3, 5), QSize(5, 2), QSize(1280, 720)}) {
        SCOPED_TRACE(testing::Message() << size.width() << "x" << size.height());
        const QString path = dir + "/n.bmp";
        ASSERT_TRUE(QImageWriter(path, "bmp").write(noise(size))); // 24-bit, bottom-up
        const QImage ours = ReadPlainBmp(path);
        ASSERT_FALSE(ours.isNull());
        // QImage equality also compares the format, so Qt's picture is converted to RGB32 first.
        EXPECT_EQ(ours, QImage(path).convertToFormat(QImage::Format_RGB32));

        // The same file stored top-down (negative height, rows reversed).
        QByteArray bytes = fileBytes(path);
        const int w = size.width(), h = size.height();
        // The BMP header holds the start of the pixel data at byte 10, the width at 18 and the
        // height at 22, all little-endian.
        const int offset = qFromLittleEndian<qint32>(bytes.constData() + 10);
        // Rows are padded to a multiple of 4 bytes: width 5 needs 15 bytes and takes 16, width 2
        // needs 6 and takes 8.
        const int rowBytes = ((w * 24 + 31) / 32) * 4;
        // Writing through data() detaches this copy, so the loop still reads unchanged rows from
        // bytes. With h = 3, row 0 lands in slot 2.
        QByteArray flipped = bytes;
        for (int r = 0; r < h; ++r)
            std::copy_n(bytes.constData() + offset + r * rowBytes, rowBytes,
                        flipped.data() + offset + (h - 1 - r) * rowBytes);
        qToLittleEndian<qint32>(-h, flipped.data() + 22);
        writeBytes(dir + "/t.bmp", flipped);
        EXPECT_EQ(ReadPlainBmp(dir + "/t.bmp"), ours);
    }
}

TEST(PlainBmp, LeavesOtherFilesToQt) {
    const QString dir = testsupport::freshTempDir("bmp2");
    const QImage pic = noise(QSize(7, 4));
    // The explicit format argument overrides the extension, so the name and the content disagree.
    ASSERT_TRUE(QImageWriter(dir + "/p.bmp", "png").write(pic)); // a PNG under a .bmp name
    ASSERT_TRUE(QImageWriter(dir + "/g.bmp", "bmp").write(pic.convertToFormat(QImage::Format_Indexed8)));
    ASSERT_TRUE(QImageWriter(dir + "/ok.bmp", "bmp").write(pic));
    const QByteArray good = fileBytes(dir + "/ok.bmp");
    // A row of 7 pixels takes 24 bytes, so losing 5 leaves the last one incomplete.
    writeBytes(dir + "/short.bmp", good.left(good.size() - 5)); // rows cut off
    QByteArray huge = good;
    qToLittleEndian<qint32>(100000, huge.data() + 18); // more pixels than the file holds
    writeBytes(dir + "/huge.bmp", huge);
    writeBytes(dir + "/tiny.bmp", "BM");
    for (const char* name : {"p.bmp", "g.bmp", "short.bmp", "huge.bmp", "tiny.bmp", "missing.bmp"})
        EXPECT_TRUE(ReadPlainBmp(dir + "/" + name).isNull()) << name;
}

TEST(PageMemory, BehavesAsAnOrdinaryPicture) {
    for (const QSize size : {QSize(0, 5), QSize(10, 10), QSize(1920, 1080)}) {
        QImage img = NewPageImage(size.width(), size.height(), QImage::Format_ARGB32_Premultiplied);
        if (size.isEmpty()) {
            // A zero width must give a null image, which cannot be filled or painted on.
            EXPECT_TRUE(img.isNull());
            continue;
        }
        ASSERT_EQ(img.size(), size);
        img.fill(Qt::white);
        {
            // The inner scope ends the painter before the image is copied, since QImage makes a
            // deep copy while painting is active.
            QPainter p(&img);
            p.fillRect(QRect(2, 2, 5, 5), Qt::red);
        }
        QImage copy = img; // shared, then detached by the write below
        copy.setPixel(0, 0, qRgb(0, 0, 255));
        EXPECT_EQ(img.pixel(0, 0), qRgb(255, 255, 255));
        // The red square covers 2 to 6 on both axes, so (3, 3) is inside it and (0, 0) stays
        // white.
        EXPECT_EQ(img.pixel(3, 3), qRgb(255, 0, 0));
        EXPECT_EQ(copy.pixel(3, 3), qRgb(255, 0, 0));
    }
}
