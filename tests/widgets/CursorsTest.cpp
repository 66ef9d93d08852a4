// The program's own cursors.
#include "widgets/Cursors.h"

#include <gtest/gtest.h>

TEST(Cursors, DotPenAndRotateAreRegisteredAsOneAndTwo) {
    LoadCustomCursors();
    const QCursor pen = CustomCursor(1);
    const QCursor rotate = CustomCursor(2);
    EXPECT_EQ(pen.shape(), Qt::BitmapCursor);
    EXPECT_EQ(rotate.shape(), Qt::BitmapCursor);
    const QImage penImage = pen.pixmap().toImage();
    ASSERT_FALSE(penImage.isNull());
    // A dark nib at the hot spot, nothing in the corners.
    const QRgb centre = penImage.pixel(pen.hotSpot());
    EXPECT_GT(qAlpha(centre), 200);
    EXPECT_LT(qGray(centre), 60);
    EXPECT_EQ(qAlpha(penImage.pixel(0, 0)), 0);
    EXPECT_NE(rotate.pixmap().toImage(), penImage);
    EXPECT_EQ(CustomCursor(3).shape(), Qt::ArrowCursor);
}
