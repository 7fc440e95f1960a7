// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QImage>

namespace DECLenFUNCT {

/// The picture at width x height, each pixel the mean of four source pixels;
/// a null image for a null picture or a size below 1.
QImage ScalePicture(const QImage& picture, int width, int height);

}  // namespace DECLenFUNCT
