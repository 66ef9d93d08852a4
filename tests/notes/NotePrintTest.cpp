// Laying note pictures out on printed pages, and printing a range of notes.
#include "notes/NotePrint.h"

#include "PdfCheck.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QPageLayout>
#include <QPdfWriter>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <stdexcept>
#include <vector>

using testsupport::freshTempDir;
using testsupport::RenderPdf;

namespace {

// `expected` is in the coordinates of the printable area, whose origin is its top left corner. A
// negative top means the picture runs past the paper edge, and a default QRect stands for nothing
// to place.
struct PlacementCase {
    const char* what;
    QSize note;
    QSize printable;
    QRect expected;
};

// Printable areas of W x H: 1410 x 1000 has the shape of A4 landscape (1.41); 7016 x 4960 is
// A4 landscape at 600 dpi.
// clang-format off
const PlacementCase kPlacements[] = {
    {"4:3 note on A4 landscape: full width, equal strips past top and bottom (1057.5 -> 1058)",
     {1024, 768}, {1410, 1000}, {0, -29, 1410, 1058}},
    {"4:3 note on A4 landscape at 600 dpi", {1024, 768}, {7016, 4960}, {0, -151, 7016, 5262}},
    {"16:9 note: full width, margins above and below (the odd pixel below)", {1920, 1080},
     {1410, 1000}, {0, 103, 1410, 793}},
    {"16:9 note at 600 dpi: equal margins (3946.5 -> 3946)", {1920, 1080}, {7016, 4960},
     {0, 507, 7016, 3946}},
    {"portrait note: full height, centred", {768, 1024}, {1410, 1000}, {330, 0, 750, 1000}},
    {"square note counts as wide: full width", {1000, 1000}, {1410, 1000}, {0, -205, 1410, 1410}},
    {"half rounds down to even (2.5 -> 2); -1/2 truncates to 0", {4, 2}, {5, 1}, {0, 0, 5, 2}},
    {"half rounds up to even (3.5 -> 4); -3/2 truncates to -1", {4, 2}, {7, 1}, {0, -1, 7, 4}},
    {"portrait half rounds to even (2.5 -> 2)", {2, 4}, {1, 5}, {0, 0, 2, 5}},
    {"empty note", {0, 0}, {1410, 1000}, {}},
    {"empty printable area", {1024, 768}, {0, 0}, {}},
};
// clang-format on

TEST(NotePrintRect, PlacesThePictureByItsShape) {
    for (const PlacementCase& c : kPlacements) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(NotePrintRect(c.note, c.printable), c.expected);
    }
}

// Notes 1.. in these colours; a null colour stands for a missing picture.
const QColor kNoteColours[] = {Qt::red, Qt::green, Qt::blue, Qt::yellow};

// `n` is a note number counted from 1 and must stay within the four entries of kNoteColours. The
// default size is 16:9, which leaves strips above and below on A4 landscape.
QImage notePicture(int n, QSize size = {1920, 1080}) {
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(kNoteColours[n - 1]);
    return image;
}

// A4 landscape without margins, so that the printable area is the page.
std::unique_ptr<QPdfWriter> landscapeWriter(const QString& path) {
    auto writer = std::make_unique<QPdfWriter>(path);
    // The layout has to be set before painting begins and before width() and height() are read,
    // because both follow from it.
    writer->setPageLayout(
        QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Landscape, QMarginsF()));
    return writer;
}

// Each channel may be off by up to 39. White and the four note colours differ from one another by
// 255 in at least one channel, so this tolerance cannot mix them up.
bool near(const QColor& seen, const QColor& expected) {
    return std::abs(seen.red() - expected.red()) < 40 &&
           std::abs(seen.green() - expected.green()) < 40 &&
           std::abs(seen.blue() - expected.blue()) < 40;
}

class PrintNotePicturesTest : public ::testing::Test {
protected:
    void TearDown() override { QDir(dir).removeRecursively(); }
    // `dir` must stay declared before `pdf`, since members are initialised in order of declaration
    // and `pdf` is built from it.
    QString dir = freshTempDir(QStringLiteral("noteprint"));
    QString pdf = dir + QStringLiteral("/notes.pdf");
    std::vector<int> asked, progress;

    // Prints the range to `pdf` and logs both callbacks. Numbers listed in `missing` get a null
    // QImage in place of a picture. The writer is destroyed on return or throw, so the file is
    // closed before a test reads it.
    void print(int first, int last, const std::vector<int>& missing = {}) {
        auto writer = landscapeWriter(pdf);
        PrintNotePictures(
            *writer, first, last,
            [&](int n) {
                asked.push_back(n);
                return std::find(missing.begin(), missing.end(), n) != missing.end()
                           ? QImage()
                           : notePicture(n);
            },
            [&](int k) { progress.push_back(k); });
    }
};

TEST_F(PrintNotePicturesTest, OneLandscapePagePerNoteInAscendingOrder) {
    print(2, 4);
    EXPECT_EQ(asked, (std::vector<int>{2, 3, 4}));
    // Progress counts the notes handled so far, not note numbers: notes 2, 3 and 4 report 1, 2 and
    // 3.
    EXPECT_EQ(progress, (std::vector<int>{1, 2, 3}));
    const auto pages = RenderPdf(pdf);
    ASSERT_TRUE(pages.error.isEmpty()) << pages.error.toStdString();
    ASSERT_EQ(pages.count(), 3);
    EXPECT_TRUE(pages.allLandscape());
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        // Page i holds note i + 2, and the colour of note n is at index n - 1, hence i + 1.
        EXPECT_TRUE(near(pages.centre(i), kNoteColours[i + 1]))
            << pages.centre(i).name().toStdString();
    }
}

TEST_F(PrintNotePicturesTest, PicturesLandWhereTheLayoutPutsThem) {
    {
        // The inner block ends the writer's life, so the PDF is complete before RenderPdf opens
        // it.
        auto writer = landscapeWriter(pdf);
        const QSize area(writer->width(), writer->height());
        const QRect wide = NotePrintRect({1920, 1080}, area);
        ASSERT_GT(wide.top(), 0); // margins above and below
        PrintNotePictures(*writer, 1, 2, [](int n) {
            return n == 1 ? notePicture(1) : notePicture(2, {1080, 1920}); // wide, then portrait
        });
    }
    const auto pages = RenderPdf(pdf, 40);
    ASSERT_EQ(pages.count(), 2) << pages.error.toStdString();
    const QColor white(Qt::white);

    // The wide note fills the width between equal white strips above and below.
    const QImage& wide = pages.pages[0];
    // Walks inwards along the middle column from both ends until the colour is no longer white.
    // The bounds stop the walk on a blank page. `bottom` is the last inked row, so the lower strip
    // is height - 1 - bottom.
    int top = 0, bottom = wide.height() - 1;
    while (top < wide.height() && near(QColor(wide.pixel(wide.width() / 2, top)), white))
        ++top;
    while (bottom > 0 && near(QColor(wide.pixel(wide.width() / 2, bottom)), white))
        --bottom;
    // At full width the picture is 1080/1920 of the page width high, and the width is 297/210 of
    // the page height. That makes about 0.796 of the height, leaving about 0.102 for each strip.
    const double expectedMargin = wide.height() * (1.0 - (1080.0 / 1920.0) * (297.0 / 210.0)) / 2;
    EXPECT_NEAR(top, expectedMargin, 2.0);
    EXPECT_NEAR(wide.height() - 1 - bottom, expectedMargin, 2.0);
    EXPECT_TRUE(near(QColor(wide.pixel(1, wide.height() / 2)), Qt::red));
    EXPECT_TRUE(near(QColor(wide.pixel(wide.width() - 2, wide.height() / 2)), Qt::red));

    // The portrait note fills the height, centred between white strips left and right.
    const QImage& tall = pages.pages[1];
    int left = 0;
    while (left < tall.width() && near(QColor(tall.pixel(left, tall.height() / 2)), white))
        ++left;
    // At full height the picture is 1080/1920 of the page height wide; the rest is split between
    // the two sides.
    const double expectedSide = (tall.width() - tall.height() * 1080.0 / 1920.0) / 2;
    EXPECT_NEAR(left, expectedSide, 2.0);
    EXPECT_TRUE(near(QColor(tall.pixel(tall.width() / 2, 1)), Qt::green));
    EXPECT_TRUE(near(QColor(tall.pixel(tall.width() / 2, tall.height() - 2)), Qt::green));
}

// A range whose last note comes before its first is no error: print returns normally and neither
// callback runs.
TEST_F(PrintNotePicturesTest, EmptyRangeSendsNoJob) {
    print(3, 2);
    EXPECT_TRUE(asked.empty());
    EXPECT_TRUE(progress.empty());
    EXPECT_FALSE(QFileInfo::exists(pdf)); // the device was never begun
}

TEST_F(PrintNotePicturesTest, MissingPictureIsNamedAndTheOthersStillPrint) {
    // FAIL() returns from the test, so the checks after the handler run only when the exception
    // was thrown.
    try {
        print(1, 3, {2});
        FAIL() << "no error for the missing picture";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "Cannot print note 2: its picture is missing.");
    }
    // The missing note still counts as progress, and note 3 is handled after it, so the error is
    // raised once the range is finished.
    EXPECT_EQ(progress, (std::vector<int>{1, 2, 3}));
    const auto pages = RenderPdf(pdf);
    ASSERT_EQ(pages.count(), 2) << pages.error.toStdString(); // no blank sheet for note 2
    EXPECT_TRUE(near(pages.centre(0), Qt::red));
    EXPECT_TRUE(near(pages.centre(1), Qt::blue));
}

// The job may begin only once a picture has been found; beginning it up front would leave a file
// here. The message lists the notes together and changes to the plural.
TEST_F(PrintNotePicturesTest, NoPictureAtAllSendsNoJob) {
    try {
        print(1, 2, {1, 2});
        FAIL() << "no error for the missing pictures";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "Cannot print notes 1, 2: their pictures are missing.");
    }
    EXPECT_FALSE(QFileInfo::exists(pdf));
}

TEST_F(PrintNotePicturesTest, DeviceThatCannotBePaintedOn) {
    // print() reads `pdf` when called, so this redirects the writer into a folder that does not
    // exist, where its file cannot be opened.
    pdf = dir + QStringLiteral("/no such folder/notes.pdf");
    try {
        print(1, 2);
        FAIL() << "no error for a device that cannot be painted on";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "Cannot print: the printer is not available.");
    }
    // The failure comes before any note is reported as done. `asked` is not checked, so a picture
    // may be requested before the device is begun.
    EXPECT_TRUE(progress.empty());
    EXPECT_FALSE(QFileInfo::exists(pdf));
}

} // namespace
