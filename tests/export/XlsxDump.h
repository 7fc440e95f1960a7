// SPDX-License-Identifier: GPL-3.0-or-later
// Reads an XLSX workbook back with openpyxl (export/data/xlsx_dump.py).
#pragma once

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QString>

#include "support/TestSupport.h"

namespace qmtest {

inline bool haveOpenpyxl()
{
    return QFile::exists(QStringLiteral("/usr/bin/python3")) &&
           QProcess::execute(QStringLiteral("/usr/bin/python3"),
                             {QStringLiteral("-c"), QStringLiteral("import openpyxl")}) == 0;
}

/// Sheet names, cells (value, type, number format, bold) and column widths; empty when unreadable.
inline QJsonObject dumpXlsx(const QString& file)
{
    QProcess p;
    p.start(QStringLiteral("/usr/bin/python3"), {testData(QStringLiteral("export/data/xlsx_dump.py")), file});
    p.waitForFinished(120000);
    if (p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
        return {};
    return QJsonDocument::fromJson(p.readAllStandardOutput()).object();
}

}  // namespace qmtest
