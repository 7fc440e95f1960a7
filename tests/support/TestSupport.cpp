// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/TestSupport.h"

#include <csignal>
#include <map>

#include <fcntl.h>
#include <grp.h>
#include <sched.h>
#include <sys/file.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

#include "platform/Database.h"
#include "platform/TempFiles.h"
#include "store/CAMTMT940.h"
#include "store/DECLenFUNCT.h"

namespace qmtest {

// Gives tests their surroundings and their checks: a temporary data folder wired into the
// program's globals, child processes that get killed, change user or hold locks, golden-file
// comparison, and sums over a statement database. A forked child works on a copy of memory, so its
// results reach the parent only through the exit status or a pipe; a GoogleTest failure recorded
// in the child is lost. becomeOtherUser, hideProc and bindFolder change the calling process for
// good, so they belong in work given to runInChild.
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
    // This body runs before dir_ is destroyed, so the globals stop naming the folder before it is
    // removed.
    DECLenFUNCT::resetGlobals();
    CAMTMT940::resetGlobals();
}

bool toolsRequired() { return qgetenv("QM_REQUIRE_TOOLS") == "1"; }

QStringList markedFiles(const QString& folder)
{
    // The System filter brings in sockets and broken links, which QDir otherwise leaves out.
    QStringList names;
    for (const QString& name :
         QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name))
        if (platform::isMarked(name))
            names << name;
    return names;
}

// Work that returns reaches _exit(0), which is no signal, so the last assertion fails. _exit also
// keeps the child from running the parent's exit handlers and flushing its copied buffers.
void runKilled(const std::function<void()>& work)
{
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        work();
        ::_exit(0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "the run ended before the kill";
}

// Only the low eight bits of the answer survive: 256 comes back as 0, and -1 as 255.
int runInChild(const std::function<int()>& work)
{
    const pid_t child = ::fork();
    if (child < 0)
        return -1;
    if (child == 0)
        ::_exit(work());
    int status = 0;
    if (::waitpid(child, &status, 0) != child || !WIFEXITED(status))
        return -1;
    return WEXITSTATUS(status);
}

bool becomeOtherUser()
{
    // Groups and group id go first, because after setuid the process no longer has the right to
    // change them.
    return ::setgroups(0, nullptr) == 0 && ::setgid(kOtherUser) == 0 && ::setuid(kOtherUser) == 0;
}

bool hideProc()
{
    // Making the mounts private before adding one keeps the new mount from spreading to the parent
    // namespace.
    return ::unshare(CLONE_NEWNS) == 0 && ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0 &&
           ::mount("none", "/proc", "tmpfs", 0, nullptr) == 0;
}

bool bindFolder(const QString& folder, const QString& at)
{
    return ::unshare(CLONE_NEWNS) == 0 && ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0 &&
           ::mount(QFile::encodeName(folder).constData(), QFile::encodeName(at).constData(), nullptr, MS_BIND,
                   nullptr) == 0;
}

LockedElsewhere::LockedElsewhere(const QStringList& folders)
{
    // The child reports over ready and waits on release, so the constructor returns only after the
    // locking has been tried.
    int release[2];
    int ready[2];
    if (::pipe(release) != 0 || ::pipe(ready) != 0)
        return;
    holder_ = ::fork();
    if (holder_ == 0) {
        ::close(release[1]);
        ::close(ready[0]);
        char held = 'y';
        // The descriptors stay open on purpose: a flock lock lasts until its open file is closed,
        // here when the child exits. A failed open gives -1, flock then fails, and the answer
        // becomes 'n'.
        for (const QString& f : folders)
            if (::flock(::open(QFile::encodeName(f).constData(), O_RDONLY | O_DIRECTORY), LOCK_EX) != 0)
                held = 'n';
        (void)!::write(ready[1], &held, 1);
        char c;
        (void)!::read(release[0], &c, 1);  // till the other end closes
        ::_exit(0);
    }
    ::close(release[0]);
    ::close(ready[1]);
    release_ = release[1];
    char held = 0;
    // A child that dies before writing makes the read return 0, so held_ stays false.
    held_ = holder_ > 0 && ::read(ready[0], &held, 1) == 1 && held == 'y';
    ::close(ready[0]);
}

LockedElsewhere::~LockedElsewhere()
{
    // Closing the pipe ends the child's read; waiting first would block forever. After waitpid the
    // child's locks are gone.
    if (release_ >= 0)
        ::close(release_);
    if (holder_ > 0)
        ::waitpid(holder_, nullptr, 0);
}

QString markedFile(const QString& folder, const QString& kind) { return platform::markedName(folder, kind); }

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
    // QDirIterator promises no order, so sorting keeps runs comparable.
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

// An unreadable file and an empty one look alike here, which is why expectGolden reports an empty
// golden file as missing.
QByteArray readFile(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return f.readAll();
}

void expectGolden(const QByteArray& actual, const QString& relative)
{
    const QString path = testData(relative);
    if (qEnvironmentVariableIntValue("QM_UPDATE_GOLDEN") == 1) {
        writeFile(path, actual);
        return;
    }
    const QByteArray expected = readFile(path);
    ASSERT_FALSE(expected.isEmpty()) << "missing golden file " << path.toStdString()
                                     << " (QM_UPDATE_GOLDEN=1 writes it)";
    if (actual == expected)
        return;
    const QList<QByteArray> a = actual.split('\n');
    const QList<QByteArray> e = expected.split('\n');
    qsizetype i = 0;
    while (i < a.size() && i < e.size() && a[i] == e[i])
        ++i;
    ADD_FAILURE() << relative.toStdString() << " differs from line " << (i + 1)
                  << "\n  expected: " << (i < e.size() ? e[i].toStdString() : std::string("<end>"))
                  << "\n  actual:   " << (i < a.size() ? a[i].toStdString() : std::string("<end>"));
}

std::string StatementBalance::describe() const
{
    auto text = [](bool has, double v) { return has ? std::to_string(v) : std::string("none"); };
    return statement.toStdString() + ": " + text(hasOpening, opening) + " + " + std::to_string(movements) +
           " != " + text(hasClosing, closing);
}

std::vector<StatementBalance> statementBalances(const QString& databasePath, StatementKey key)
{
    QStringList columns;
    // In SQL, joining NULL to a text gives NULL, so one empty column would wipe out the whole key.
    for (const char* c : key)
        columns << QStringLiteral("IFNULL(%1, '')").arg(QLatin1String(c));
    const QString keySql = columns.join(QStringLiteral(" || '|' || "));
    platform::Database db(databasePath, platform::Database::Mode::ReadOnly);
    std::vector<StatementBalance> out;
    std::map<QString, std::size_t> at;
    // Finds or appends the statement of a key. The map holds positions because push_back may move
    // the elements; a returned reference is good only until the next call.
    auto of = [&](const QString& k) -> StatementBalance& {
        const auto [it, added] = at.emplace(k, out.size());
        if (added)
            out.push_back(StatementBalance{k});
        return out[it->second];
    };
    // Several balances of one code under one key add up: a file may cut a statement in parts.
    std::map<QString, double> openingsOf[2];  // PRCD, OPBD
    auto balances = db.prepare(QStringLiteral("SELECT %1, Tp, CASE WHEN CdtDbtInd LIKE 'D%' THEN -Amt ELSE Amt END "
                                              "FROM Balansen ORDER BY rowid")
                                   .arg(keySql));
    while (balances.step()) {
        const QString k = balances.text(0);
        const QString tp = balances.text(1);
        const double v = balances.real(2);
        StatementBalance& s = of(k);
        if (tp == QLatin1String("CLBD")) {
            s.closing += v;
            s.hasClosing = true;
        } else if (tp == QLatin1String("PRCD"))
            openingsOf[0][k] += v;
        else if (tp == QLatin1String("OPBD"))
            openingsOf[1][k] += v;
    }
    // The opening is chosen after all balance rows are read, as the codes may come in any order.
    // The break stops PRCD 100 and OPBD 100 from becoming 200.
    for (StatementBalance& s : out) {
        for (const auto& openings : openingsOf) {
            if (const auto it = openings.find(s.statement); it != openings.end()) {
                s.opening = it->second;
                s.hasOpening = true;
                break;
            }
        }
    }
    auto rows = db.prepare(QStringLiteral("SELECT %1, CASE WHEN Details = 'true' THEN AmtDtlsAmt ELSE Amt END, "
                                          "CdtDbtInd = 'CRDT' FROM Transactions ORDER BY rowid")
                               .arg(keySql));
    while (rows.step()) {
        // A key without balance rows is appended here and stays incomplete. CRDT 30 and DBIT 10
        // give movements of 20.
        StatementBalance& s = of(rows.text(0));
        s.movements += rows.integer(2) != 0 ? rows.real(1) : -rows.real(1);
        ++s.rows;
    }
    return out;
}

}  // namespace qmtest
