// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <cmath>
#include <functional>
#include <initializer_list>
#include <ostream>
#include <string>
#include <vector>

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

/// Runs work in a child process that must end by SIGKILL, raised at the point the
/// work chooses (a hook); fails the test when it ends otherwise.
void runKilled(const std::function<void()>& work);

/// Runs work in a child process; its answer is the child's exit code, -1 when
/// the child ended otherwise.
int runInChild(const std::function<int()>& work);

/// The user id and group id of another user of the machine (nobody).
inline constexpr unsigned kOtherUser = 65534;
/// In a child process run as root: becomes that other user. False where it cannot.
bool becomeOtherUser();
/// In a child process run as root: a mount namespace of its own in which
/// /proc is an empty folder, as in a chroot without it. False where it cannot.
bool hideProc();
/// In a child process run as root: a mount namespace of its own in which
/// folder is also seen at `at` (a bind mount). False where it cannot.
bool bindFolder(const QString& folder, const QString& at);

/// Another process holds an exclusive lock (flock) on each folder, as any user
/// who may open a folder can, from its making till its end.
class LockedElsewhere {
public:
    explicit LockedElsewhere(const QStringList& folders);
    ~LockedElsewhere();
    LockedElsewhere(const LockedElsewhere&) = delete;
    LockedElsewhere& operator=(const LockedElsewhere&) = delete;
    bool held() const { return held_; }

private:
    int release_ = -1;
    int holder_ = -1;
    bool held_ = false;
};

/// The names in folder (files and folders) that carry the mark of the program's temporary files, sorted.
QStringList markedFiles(const QString& folder);
/// A marked name as a run of the program makes it, in folder.
QString markedFile(const QString& folder, const QString& kind);

void writeFile(const QString& path, const QByteArray& bytes);
QByteArray readFile(const QString& path);

/// Compares the bytes with the golden file tests/<relative>, naming the first
/// line that differs; QM_UPDATE_GOLDEN=1 rewrites the file instead.
void expectGolden(const QByteArray& actual, const QString& relative);

/// One statement's balances: its opening plus its signed movements must give its closing.
struct StatementBalance {
    QString statement;  // the statement's key, for failure messages
    double opening = 0, movements = 0, closing = 0;
    bool hasOpening = false, hasClosing = false;
    int rows = 0;
    bool complete() const { return hasOpening && hasClosing; }
    /// What the closing lies above the opening plus the movements.
    double gap() const { return closing - opening - movements; }
    bool addsUp() const { return complete() && std::fabs(gap()) < 0.005; }
    std::string describe() const;
};

/// The statements of a statement database, keyed by the given columns, in the
/// order of their first balance row: the opening is PRCD (else OPBD), the
/// closing CLBD, and each row moves by its own amount, positive only for CRDT.
using StatementKey = std::initializer_list<const char*>;
std::vector<StatementBalance> statementBalances(const QString& databasePath,
                                                StatementKey key = {"StmtIBAN", "StmtElctrncSeqNb"});

}  // namespace qmtest

// Skips a test whose outside tool is missing, or fails it where the set-up should have
// installed that tool.
#define QM_SKIP_WITHOUT_TOOL(message)                                 \
    do {                                                              \
        if (qmtest::toolsRequired())                                  \
            GTEST_FAIL() << (message) << " (the set-up installs it)"; \
        GTEST_SKIP() << (message);                                    \
    } while (0)
