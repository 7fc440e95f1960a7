// SPDX-License-Identifier: GPL-3.0-or-later
#include "export/table/CellValues.h"

namespace tablexport {

// Reads a date by fixed positions, with no locale and no spaces allowed: "2024-03-09" gives 2024,
// 3 and 9, while "2024-02-30" passes the digit test and fails the calendar.
QDate sqlDate(QByteArrayView t)
{
    if (t.size() != 10 || t[4] != '-' || t[7] != '-')
        return QDate();
    int v[3] = {0, 0, 0};
    const int from[3] = {0, 5, 8}, len[3] = {4, 2, 2};
    for (int k = 0; k < 3; ++k)
        for (int i = from[k]; i < from[k] + len[k]; ++i) {
            if (t[i] < '0' || t[i] > '9')
                return QDate();
            v[k] = v[k] * 10 + (t[i] - '0');
        }
    return QDate::isValid(v[0], v[1], v[2]) ? QDate(v[0], v[1], v[2]) : QDate();
}

}  // namespace tablexport
