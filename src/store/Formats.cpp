// SPDX-License-Identifier: GPL-3.0-or-later
#include "store/Formats.h"

namespace formats {

// The code must match exactly. The result points into the constant table kFormats, so it stays
// valid and is not the caller's to free.
const Format* find(const QString& code)
{
    for (const Format& f : kFormats)
        if (code == QLatin1String(f.code))
            return &f;
    return nullptr;
}

const Format* reader(const QString& code)
{
    const Format* f = find(code);
    return f && f->reading.read ? f : nullptr;
}

const Format* writer(const QString& code)
{
    const Format* f = find(code);
    // "30" is found but has no writer, so it gives null just as an unknown code does.
    return f && f->writing.write ? f : nullptr;
}

QStringList writerCodes()
{
    QStringList codes;
    for (const Format& f : kFormats)
        if (f.writing.write)
            codes << QLatin1String(f.code);
    return codes;
}

}  // namespace formats
