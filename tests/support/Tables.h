// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <memory>
#include <utility>
#include <vector>

#include <QStringList>

#include "store/Dataset.h"

namespace qmtest {

/// A table of the given heads (with type codes) and cells, row after row.
inline DatasetPtr grid(const std::vector<std::pair<const char*, int>>& heads, const QStringList& cells)
{
    auto d = std::make_shared<Dataset>();
    for (const auto& [head, type] : heads)
        d->AddHead(QString::fromUtf8(head), type);
    d->sData.append(cells);
    d->updateRowcount();
    return d;
}

}  // namespace qmtest
