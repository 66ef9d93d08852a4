// The elapsed-time text and where the time label and the video preview go.
#include "layout/RecordLayout.h"

#include <gtest/gtest.h>

// The fraction is cut off, not rounded, so 59.99 still reads 0:00:59. Hours carry no leading zero,
// and a negative time reads as zero.
TEST(RecordLayout, ElapsedTimeText) {
    const std::pair<double, const char*> cases[] = {
        {0, "0:00:00"},      {0.99, "0:00:00"},     {59.99, "0:00:59"}, {60, "0:01:00"},
        {3725, "1:02:05"},   {3599, "0:59:59"},     {36000, "10:00:00"}, {-1, "0:00:00"},
    };
    for (auto [seconds, text] : cases) EXPECT_EQ(FormatRecTime(seconds), text) << seconds;
}

// Clear of the bar, x is 1920 - 90 - 10 = 1820. Toolbar 2 pushes the label down by the row, 43 +
// 45 = 88; toolbar 4 pushes it left by the column, 1820 - 51 = 1769.
TEST(RecordLayout, TimeLabelKeepsClearOfTheDockedBar) {
    // page width 1920, label 90 wide, row 45, column 51.
    struct Case {
        int toolbar;
        QPoint at;
    } const cases[] = {
        {1, {1820, 43}}, {2, {1820, 88}}, {3, {1820, 43}}, {4, {1769, 43}}, {5, {1820, 43}},
    };
    for (const Case& c : cases) EXPECT_EQ(RecTimeLabelPos(1920, 90, c.toolbar, 45, 51), c.at) << c.toolbar;
}

TEST(RecordLayout, PreviewPlacementTable) {
    const QSize window(1920, 1080), preview(320, 240);
    const int W = 1920, H = 1080, w = 320, h = 240, R = 45, C = 51;
    // Rows: VideoPos 0..3; columns: toolbar bottom, top, left, right, floating.
    const QPoint table[4][5] = {
        {{0, 0}, {0, R}, {C, 0}, {0, 0}, {0, 0}},
        {{0, H - h - R}, {0, H - h}, {C, H - h}, {0, H - h}, {0, H - h}},
        {{W - w, 0}, {W - w, R}, {W - w, 0}, {W - w - C, 0}, {W - w, 0}},
        {{W - w, H - h - R}, {W - w, H - h}, {W - w, H - h}, {W - w - C, H - h}, {W - w, H - h}},
    };
    // Toolbar codes start at 1, hence bar - 1 as the column. A docked bar shifts the preview where
    // both share an edge: position 3 with the bar on the right gives x = 1920 - 320 - 51 = 1549.
    for (int pos = 0; pos < 4; ++pos)
        for (int bar = 1; bar <= 5; ++bar)
            EXPECT_EQ(PreviewVideoPos(pos, bar, window, preview, R, C), table[pos][bar - 1])
                << "VideoPos " << pos << " toolbar " << bar;
}
