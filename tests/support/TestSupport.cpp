// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/TestSupport.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

#include "store/CAMTMT940.h"
#include "store/DECLenFUNCT.h"

namespace qmtest {

AppDataDir::AppDataDir()
{
    DECLenFUNCT::resetGlobals();
    CAMTMT940::resetGlobals();
    DECLenFUNCT::fappDATA = dir_.path();
    DECLenFUNCT::DBfolderALG = dir_.filePath(QStringLiteral("main.sqlite"));
    DECLenFUNCT::fSWAPfolder = dir_.path();
    DECLenFUNCT::sProgvers = QStringLiteral("1.3");
}

AppDataDir::~AppDataDir()
{
    DECLenFUNCT::resetGlobals();
    CAMTMT940::resetGlobals();
}

bool toolsRequired() { return qgetenv("QM_REQUIRE_TOOLS") == "1"; }

QString fixturesDir()
{
    const QString dir = QDir::cleanPath(QStringLiteral(QM_FIXTURES_DIR));
    return QFileInfo(dir).isDir() ? dir : QString();
}

QString schemasDir()
{
    const QString dir = QDir::cleanPath(QStringLiteral(QM_SCHEMAS_DIR));
    return QFileInfo(dir).isDir() ? dir : QString();
}

QString testData(const QString& relative) { return QStringLiteral(QM_TEST_DATA_DIR "/") + relative; }

QStringList corpusFiles(const QString& folder)
{
    QStringList files;
    QDirIterator it(folder, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString f = it.next();
        if (!f.endsWith(QLatin1String("LICENSE.txt")))
            files << f;
    }
    files.sort();
    return files;
}

void writeFile(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        qFatal("cannot write %s", qPrintable(path));
    f.write(bytes);
}

QByteArray readFile(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return f.readAll();
}

}  // namespace qmtest
