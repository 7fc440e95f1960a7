// SPDX-License-Identifier: GPL-3.0-or-later
// Reads an OpenDocument package back for the tests: its entries in order, a
// member's bytes, xmllint on a member and LibreOffice's CSV of a sheet.
#pragma once

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QString>
#include <QTemporaryDir>

#include <vector>

#include <zip.h>

#include "support/TestSupport.h"

namespace qmtest {

struct ZipEntry {
    QString name;
    int method;
    QByteArray data;
};

/// Every entry of the archive in its order, with its bytes; empty when unreadable.
inline std::vector<ZipEntry> readZip(const QString& path)
{
    std::vector<ZipEntry> entries;
    int error = 0;
    zip_t* za = zip_open(QFile::encodeName(path).constData(), ZIP_RDONLY | ZIP_CHECKCONS, &error);
    if (!za)
        return entries;
    const zip_int64_t n = zip_get_num_entries(za, 0);
    for (zip_int64_t i = 0; i < n; ++i) {
        zip_stat_t st;
        zip_stat_index(za, static_cast<zip_uint64_t>(i), 0, &st);
        ZipEntry e{QString::fromUtf8(st.name), st.comp_method, QByteArray(static_cast<qsizetype>(st.size), '\0')};
        zip_file_t* f = zip_fopen_index(za, static_cast<zip_uint64_t>(i), 0);
        if (f) {
            zip_fread(f, e.data.data(), st.size);
            zip_fclose(f);
        }
        entries.push_back(std::move(e));
    }
    zip_discard(za);
    return entries;
}

inline QByteArray member(const std::vector<ZipEntry>& entries, const QString& name)
{
    for (const ZipEntry& e : entries)
        if (e.name == name)
            return e.data;
    return {};
}

/// xmllint's complaints about the document, empty when it is well-formed.
inline QString xmllintErrors(const QByteArray& xml)
{
    QProcess p;
    p.start(QStringLiteral("xmllint"), {QStringLiteral("--noout"), QStringLiteral("--huge"), QStringLiteral("-")});
    p.waitForStarted();
    p.write(xml);
    p.closeWriteChannel();
    p.waitForFinished(300000);
    return p.exitCode() == 0
               ? QString()
               : QString::fromUtf8(p.readAllStandardError()) + QStringLiteral("exit ") + QString::number(p.exitCode());
}

/// xmllint is there to check with; where the set-up should have installed it, its absence fails the test.
inline bool haveXmllint()
{
    const bool have = !QStandardPaths::findExecutable(QStringLiteral("xmllint")).isEmpty();
    if (!have && toolsRequired())
        ADD_FAILURE() << "xmllint is not installed (the set-up installs it)";
    return have;
}
inline bool haveSoffice() { return !QStandardPaths::findExecutable(QStringLiteral("soffice")).isEmpty(); }

/// The CSV that LibreOffice makes of one sheet (from 1) of the package, in
/// UTF-8 with values as stored; empty when it could not convert. LibreOffice
/// gets a profile of its own, so that tests running side by side do not clash.
inline QByteArray sofficeCsv(const QString& package, int sheet)
{
    QTemporaryDir profile(QDir::tempPath() + QStringLiteral("/qm-lo-profile-XXXXXX"));
    QTemporaryDir out;
    QProcess p;
    p.start(QStringLiteral("soffice"),
            {QStringLiteral("-env:UserInstallation=file://") + profile.path(), QStringLiteral("--headless"),
             QStringLiteral("--convert-to"),
             QStringLiteral("csv:Text - txt - csv (StarCalc):44,34,76,1,,0,false,true,false,false,false,") +
                 QString::number(sheet),
             QStringLiteral("--outdir"), out.path(), package});
    p.waitForFinished(600000);
    const QStringList made = QDir(out.path()).entryList({QStringLiteral("*.csv")}, QDir::Files);
    if (made.isEmpty())
        return {};
    return readFile(QDir(out.path()).filePath(made.first()));
}

}  // namespace qmtest
