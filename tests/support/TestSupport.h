// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <ostream>

// Readable QString values in failure messages.
inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }
inline std::ostream& operator<<(std::ostream& os, const QString& s) { return os << s.toStdString(); }

namespace qmtest {

/// A fresh application-data folder for one test: fappDATA points at it and the
/// module globals start from their initial values.
class AppDataDir {
public:
    AppDataDir();
    ~AppDataDir();
    QString path() const { return dir_.path(); }
    QString file(const QString& name) const { return dir_.filePath(name); }

private:
    QTemporaryDir dir_;
};

/// ../shared/fixtures, or an empty text when the folder is absent.
QString fixturesDir();
QString schemasDir();
/// A file beside the tests (tests/<area>/data/...).
QString testData(const QString& relative);

/// The sample files below a corpus folder, sorted, without its licence file.
QStringList corpusFiles(const QString& folder);

void writeFile(const QString& path, const QByteArray& bytes);
QByteArray readFile(const QString& path);

}  // namespace qmtest
