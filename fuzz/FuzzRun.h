// SPDX-License-Identifier: GPL-3.0-or-later
// What every fuzz target shares: the input bytes written to a file in a fresh
// application-data folder, with a fresh statement database beside it, the way
// the import driver hands a file to a reader.
#pragma once

#include <cstddef>
#include <cstdint>

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "store/CAMTMT940.h"
#include "store/CAMTMT940class.h"
#include "store/DECLenFUNCT.h"
#include "store/Formats.h"

namespace qmfuzz {

/// One folder for the whole run; each input gets its own file and database in it.
inline const QTemporaryDir& runDir()
{
    static const QTemporaryDir dir;
    return dir;
}

/// The module globals at their initial values, pointing at the run's folder.
inline void resetGlobals()
{
    DECLenFUNCT::resetGlobals();
    CAMTMT940::resetGlobals();
    DECLenFUNCT::fappDATA = runDir().path();
    DECLenFUNCT::DBfolderALG = runDir().filePath(QStringLiteral("main.sqlite"));
    DECLenFUNCT::fSWAPfolder = runDir().path();
    DECLenFUNCT::sProgvers = QStringLiteral("1.3");
}

/// Writes the bytes to the run's input file and gives its path.
inline QString writeInput(const std::uint8_t* data, std::size_t size)
{
    const QString path = runDir().filePath(QStringLiteral("input.dat"));
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        __builtin_trap();  // the fuzzer's own folder: nothing to learn from going on
    f.write(reinterpret_cast<const char*>(data), static_cast<qint64>(size));
    f.close();
    return path;
}

/// Runs one reader on the bytes, on a statement database of its own.
inline void readBytes(formats::Reader read, const std::uint8_t* data, std::size_t size)
{
    resetGlobals();
    const QString input = writeInput(data, size);
    CAMTMT940class c;
    c.fDatabase = CAMTMT940::dataDatabasePath();
    QFile::remove(c.fDatabase);
    c.CreateDatabase();
    if (!c.sCreateError.isEmpty())
        __builtin_trap();
    c.fFile = input;
    CAMTMT940::bBANKklaar = false;
    CAMTMT940::sBANKstatus = QStringLiteral("START");
    read(c);
}

/// The reader of a format code from the format table.
inline formats::Reader readerOf(const char* code)
{
    const formats::Format* f = formats::reader(QLatin1String(code));
    if (!f || !f->reading.read)
        __builtin_trap();
    return f->reading.read;
}

}  // namespace qmfuzz
