// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <algorithm>

#include <QImage>

#include "ui/ScalePicture.h"

namespace {

// Compares scaled pictures with averages worked out from named source pixels. This helper paints a
// picture whose channels change with the position, so a sample from the wrong column or row shows
// as another colour; average takes four source pixels and cuts each channel's mean to a whole
// number. The tests state which pixels a target pixel should draw on at equal size, at a half, at
// a third and enlarged, and then try transparent, null and zero-width input. Keep the pictures
// small: red passes 255 from column 26 and green from row 13.
QImage grid(int w, int h)
{
    QImage img(w, h, QImage::Format_ARGB32);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            img.setPixel(x, y, qRgba(10 * x + 3, 20 * y + 1, 7 * x + 5 * y, 255));
    return img;
}

// The two columns and two rows may be equal, as at the left and upper edge; the pixel then counts
// twice, or four times in the corner.
QRgb average(const QImage& src, int xa, int xb, int ya, int yb)
{
    const QRgb p[4] = {src.pixel(xa, ya), src.pixel(xb, ya), src.pixel(xa, yb), src.pixel(xb, yb)};
    int r = 0, g = 0, b = 0;
    for (QRgb c : p) {
        r += qRed(c);
        g += qGreen(c);
        b += qBlue(c);
    }
    return qRgb(r / 4, g / 4, b / 4);
}

TEST(ScalePicture, SameSizeAveragesWithTheLeftAndUpperNeighbours)
{
    const QImage src = grid(5, 4);
    const QImage out = DECLenFUNCT::ScalePicture(src, 5, 4);
    ASSERT_EQ(out.size(), src.size());
    EXPECT_EQ(out.depth(), 32);
    // Pixel (1,0) takes columns 0 and 1 of row 0, each twice: red is (3 + 13 + 3 + 13) / 4 = 8.
    // Pixel (0,0) is its source pixel unchanged.
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 5; ++x)
            EXPECT_EQ(out.pixel(x, y), average(src, std::max(x - 1, 0), x, std::max(y - 1, 0), y)) << x << "," << y;
}

TEST(ScalePicture, HalvingAveragesEachBlock)
{
    const QImage src = grid(6, 4);
    const QImage out = DECLenFUNCT::ScalePicture(src, 3, 2);
    ASSERT_EQ(out.size(), QSize(3, 2));
    // Pixel (1,0) covers columns 2 and 3 of rows 0 and 1, so red is (23 + 33 + 23 + 33) / 4 = 28.
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x)
            EXPECT_EQ(out.pixel(x, y), average(src, 2 * x, 2 * x + 1, 2 * y, 2 * y + 1)) << x << "," << y;
}

TEST(ScalePicture, StrongReductionSamplesTwoApart)
{
    // Scale 1/3: a target pixel at 3x - 0.75 samples source columns 3x - 0.75 and 3x + 1.25, cut toward zero.
    const QImage src = grid(6, 6);
    // Column 0 samples -0.75 and 1.25, which cut to 0 and 1; column 1 samples 2.25 and 4.25, which
    // cut to 2 and 4. Column 3 is skipped.
    const QImage out = DECLenFUNCT::ScalePicture(src, 2, 2);
    EXPECT_EQ(out.pixel(0, 0), average(src, 0, 1, 0, 1));
    EXPECT_EQ(out.pixel(1, 0), average(src, 2, 4, 0, 1));
    EXPECT_EQ(out.pixel(1, 1), average(src, 2, 4, 2, 4));
}

TEST(ScalePicture, OpaqueResultAndEdges)
{
    QImage clear(2, 2, QImage::Format_ARGB32);
    // This format keeps the colour of a fully transparent pixel, so the test can see that the
    // colour survives while the alpha becomes 255.
    clear.fill(qRgba(200, 100, 40, 0));
    const QImage opaque = DECLenFUNCT::ScalePicture(clear, 2, 2);
    EXPECT_EQ(qAlpha(opaque.pixel(1, 1)), 255);
    EXPECT_EQ(opaque.pixel(1, 1), qRgb(200, 100, 40));

    // Twenty times larger: the last sample would fall past the edge and reads the edge pixel.
    const QImage src = grid(2, 1);
    const QImage big = DECLenFUNCT::ScalePicture(src, 40, 20);
    ASSERT_EQ(big.size(), QSize(40, 20));
    EXPECT_EQ(big.pixel(39, 19), src.pixel(1, 0));

    // A null source and a target width of zero both give a null picture.
    EXPECT_TRUE(DECLenFUNCT::ScalePicture(QImage(), 4, 4).isNull());
    EXPECT_TRUE(DECLenFUNCT::ScalePicture(src, 0, 4).isNull());
}

}  // namespace
