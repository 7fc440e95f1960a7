// SPDX-License-Identifier: GPL-3.0-or-later
// The date field's icon scaling: each target pixel the mean of four source pixels.
#include "ui/ScalePicture.h"

#include <algorithm>
#include <vector>

namespace DECLenFUNCT {

namespace {

// Resizes an image by point sampling: samplingFor picks a step and offset for each axis from the
// ratio of target to source size, ScalePicture turns these into two source columns per target
// column and two source rows per target row, and the four pixels where they cross are averaged.
struct Sampling {
    double step;
    double offset;
};

// Exactly half size averages clean 2 x 2 blocks: target 1 reads sources 2 and 3. Reducing 10
// pixels to 4 (scale 0.4) makes target 1 start at 2.5 - 0.75 = 1.75, so it reads 1 and 3.
Sampling samplingFor(double scale)
{
    if (scale > 0.5)
        return {0.5, 0.45};
    if (scale < 0.5)
        return {2.0, 0.75};
    return {1.0, 0.0};
}

// Cut toward zero, then kept inside the source: enlargements of 20 times and
// more would otherwise sample one pixel past the edge.
int sampleIndex(double f, int size) { return std::clamp(static_cast<int>(f), 0, size - 1); }

}  // namespace

QImage ScalePicture(const QImage& picture, int width, int height)
{
    if (picture.isNull() || width < 1 || height < 1)
        return QImage();
    // The loops read scan lines as QRgb, which needs a 32-bit format.
    const QImage source = picture.convertToFormat(QImage::Format_ARGB32);
    if (source.isNull())
        return QImage();
    QImage target(width, height, QImage::Format_RGB32);
    if (target.isNull())
        return QImage();
    const int sw = source.width();
    const int sh = source.height();
    const double rx = double(sw) / width;
    const double ry = double(sh) / height;
    const Sampling h = samplingFor(double(width) / sw);
    const Sampling v = samplingFor(double(height) / sh);

    // The column pairs are the same for every row, so they are worked out once.
    std::vector<int> x0(width), x1(width);
    for (int x = 0; x < width; ++x) {
        const double fx = x * rx - h.offset;
        x0[x] = sampleIndex(fx, sw);
        x1[x] = sampleIndex(fx + h.step, sw);
    }
    for (int y = 0; y < height; ++y) {
        const double fy = y * ry - v.offset;
        const auto* r0 = reinterpret_cast<const QRgb*>(source.constScanLine(sampleIndex(fy, sh)));
        const auto* r1 = reinterpret_cast<const QRgb*>(source.constScanLine(sampleIndex(fy + v.step, sh)));
        auto* out = reinterpret_cast<QRgb*>(target.scanLine(y));
        for (int x = 0; x < width; ++x) {
            const QRgb p[4] = {r0[x0[x]], r0[x1[x]], r1[x0[x]], r1[x1[x]]};
            int red = 0, green = 0, blue = 0;
            for (QRgb c : p) {
                red += qRed(c);
                green += qGreen(c);
                blue += qBlue(c);
            }
            // Each sum is at most 1020, so the quotient fits a byte; source alpha is dropped.
            out[x] = qRgb(red / 4, green / 4, blue / 4);
        }
    }
    return target;
}

}  // namespace DECLenFUNCT
