// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QPixmap>
#include <QString>

namespace pictures {

/// A picture of the program's resources by its name ("Netherlands_flat",
/// "filter_icon", "LogoTallyfen300", ...), loaded on first use and kept for the
/// rest of the run. A null pixmap when there is no picture of that name.
QPixmap get(const QString& name);

}  // namespace pictures
