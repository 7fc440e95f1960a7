// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/Pictures.h"

#include <QHash>

// The resources live in a static library: without an explicit init the linker
// drops them.
static void initResources() { Q_INIT_RESOURCE(resources); }

namespace pictures {

QPixmap get(const QString& name)
{
    static bool initialised = false;
    if (!initialised) {
        initResources();
        initialised = true;
    }
    static QHash<QString, QPixmap> cache;
    auto it = cache.find(name);
    if (it == cache.end())
        it = cache.insert(name, QPixmap(QStringLiteral(":/pictures/") + name));
    return it.value();
}

}  // namespace pictures
