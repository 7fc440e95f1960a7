// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <ostream>

#include <gtest/gtest.h>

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

/// True under the set-up script's test command (QM_REQUIRE_TOOLS=1), which installed every
/// outside tool the tests call: there a missing tool is a fault of the set-up, not a reason
/// to skip.
bool toolsRequired();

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

// Skips a test whose outside tool is missing, or fails it where the set-up should have
// installed that tool.
#define QM_SKIP_WITHOUT_TOOL(message)                                   \
    do {                                                                \
        if (qmtest::toolsRequired())                                    \
            GTEST_FAIL() << (message) << " (the set-up installs it)";   \
        GTEST_SKIP() << (message);                                      \
    } while (0)
