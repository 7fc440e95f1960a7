// SPDX-License-Identifier: GPL-3.0-or-later
#include "driver/DatabaseSwap.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <memory>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDate>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include "platform/Concurrency.h"
#include "platform/OutputTarget.h"
#include "platform/TempFiles.h"
#include "store/CAMTMT940.h"
#include "store/DECLenFUNCT.h"
#include "store/OwnFiles.h"
#include "store/SettingsStore.h"
#include "store/StatementSchema.h"

using platform::Database;
using platform::SqlError;

namespace dbswap {

bool hasTable(const QStringList& tables, const char* name)
{
    return tables.contains(QLatin1String(name), Qt::CaseInsensitive);
}

namespace {

/// The first required column the table lacks, or empty.
template <std::size_t N>
QString missingColumn(Database& db, const char* table, const char* const (&required)[N], std::size_t count = N)
{
    const QStringList have = db.columns(QLatin1String(table));
    for (std::size_t i = 0; i < count; ++i)
        if (!hasTable(have, required[i]))
            return QLatin1String(required[i]);
    return QString();
}

QString unreadable(int error) { return QStringLiteral("kan niet worden gelezen: ") + qt_error_string(error); }

const char* const kNotRegular = "is geen gewoon bestand";

/// The path with every symbolic link followed, as SQLite opens a database: its
/// -wal and -journal are those beside that name, not beside a link's. Empty, with
/// the reason in problem, when it leads nowhere.
QString resolved(const QString& path, QString& problem)
{
    const QByteArray name = QFile::encodeName(path);
    const std::unique_ptr<char, decltype(&std::free)> real(::realpath(name.constData(), nullptr), &std::free);
    if (real)
        return QFile::decodeName(real.get());
    const int error = errno;
    struct stat st {};
    // A link that leads nowhere, or round in a circle.
    if ((error == ENOENT || error == ELOOP) && ::lstat(name.constData(), &st) == 0)
        problem = QLatin1String(kNotRegular);
    else
        problem = unreadable(error);
    return QString();
}

enum class Opening { Done, Absent, NotRegular, Failed };

/// Opens a regular file for reading. The stat keeps devices unopened (opening
/// one can act on it); O_NONBLOCK keeps a FIFO put there after the stat from
/// hanging the open, and the fstat of what was opened decides. On Failed, error
/// holds errno.
Opening openRegular(const QString& path, QFile& file, int& error)
{
    const QByteArray name = QFile::encodeName(path);
    struct stat st {};
    if (::stat(name.constData(), &st) != 0) {
        error = errno;
        return error == ENOENT ? Opening::Absent : Opening::Failed;
    }
    if (!S_ISREG(st.st_mode))
        return Opening::NotRegular;
    const int fd = ::open(name.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        error = errno;
        return error == ENOENT ? Opening::Absent : Opening::Failed;
    }
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return Opening::NotRegular;
    }
    if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        error = EIO;
        return Opening::Failed;
    }
    return Opening::Done;
}

/// Copies what is left of in to out, a yield point a piece. Empty on success, else the reason.
QString copyStream(QFile& in, QFile& out)
{
    QByteArray chunk;
    while (!(chunk = in.read(1 << 20)).isEmpty()) {
        if (out.write(chunk) != chunk.size())
            return QStringLiteral("kan niet worden geschreven: ") + out.errorString();
        platform::checkpoint();
    }
    if (in.error() != QFileDevice::NoError)
        return QStringLiteral("kan niet worden gelezen: ") + in.errorString();
    return QString();
}

/// Copies the opened file to target and forces it to disk. Empty on success,
/// else the reason.
QString copyBytes(QFile& in, const QString& target)
{
    QFile out(target);
    if (!out.open(QIODevice::WriteOnly | QIODevice::NewOnly))
        return QStringLiteral("kan niet worden geschreven: ") + out.errorString();
    if (QString problem = copyStream(in, out); !problem.isEmpty())
        return problem;
    if (!out.flush() || ::fsync(out.handle()) != 0)
        return QStringLiteral("kan niet worden geschreven: ") + out.errorString();
    out.close();
    if (QFileInfo(target).size() != in.size())
        return QStringLiteral("kan niet volledig worden geschreven");
    return QString();
}

/// Copies the file that source leads to, to the temporary file; with the
/// journals beside it, the rows that a WAL file holds (or a journal takes back)
/// come along: the rows SQLite reads from source. Every file is opened before a
/// byte is copied and copied from what was opened, so what was checked is what
/// is copied. Empty on success, else the reason.
QString copyBeside(const QString& source, const TemporaryDatabase& out)
{
    QString problem;
    const QString real = resolved(source, problem);
    if (real.isEmpty())
        return problem;
    int error = 0;
    QFile main;
    switch (openRegular(real, main, error)) {
    case Opening::Done: break;
    case Opening::NotRegular: return QLatin1String(kNotRegular);
    case Opening::Absent:
    case Opening::Failed: return unreadable(error);
    }
    const char* const suffixes[] = {"-wal", "-journal"};
    QFile journals[std::size(suffixes)];
    for (std::size_t i = 0; i < std::size(suffixes); ++i) {
        const QString journal = real + QLatin1String(suffixes[i]);
        switch (openRegular(journal, journals[i], error)) {
        case Opening::Done:
        case Opening::Absent: break;
        // SQLite fails on such a journal, or waits on it: it gives no rows to take.
        case Opening::NotRegular:
            return QStringLiteral("heeft ernaast ") + QFileInfo(journal).fileName() +
                   QStringLiteral(", dat geen gewoon bestand is");
        case Opening::Failed: return unreadable(error);
        }
    }
    problem = copyBytes(main, out.path());
    for (std::size_t i = 0; problem.isEmpty() && i < std::size(suffixes); ++i)
        if (journals[i].isOpen())
            problem = copyBytes(journals[i], out.path() + QLatin1String(suffixes[i]));
    return problem;
}

}  // namespace

TemporaryDatabase::TemporaryDatabase(const QString& folder)
    : writing_(folder),
      path_(platform::markedName(folder, QStringLiteral("sqlite")))
{
}

TemporaryDatabase::~TemporaryDatabase()
{
    if (!placed_)
        removeWithSidecars(path_);
}

bool lacksSqliteHeader(const QString& path)
{
    QFile f(path);
    QByteArray header;
    if (f.open(QIODevice::ReadOnly))
        header = f.read(16);
    return header != QByteArray("SQLite format 3\0", 16);
}

QString contentProblem(Database& db)
{
    auto st = db.prepare(QStringLiteral("PRAGMA quick_check"));
    const QString verdict = st.step() ? st.text(0) : QString();
    if (verdict != QLatin1String("ok"))
        return QStringLiteral("is beschadigd: ") + verdict;
    const QStringList tables = db.tables();
    for (const char* name : schema::kTableNames)
        if (!hasTable(tables, name))
            return QStringLiteral("mist de tabel ") + QLatin1String(name);
    static const char* const generiek[] = {"veld", "info"};
    static const char* const fileName[] = {"FileName"};
    // Older files lack the six columns before FileName; the refresh of the main window adds them.
    const std::size_t everyVersion = std::size(schema::kTransactionColumns) - std::size(schema::kUpgradeColumns) - 1;
    const char* table = "Generiek";
    QString missing = missingColumn(db, table, generiek);
    if (missing.isEmpty()) {
        table = "Transactions";
        missing = missingColumn(db, table, schema::kTransactionColumns, everyVersion);
        if (missing.isEmpty())
            missing = missingColumn(db, table, fileName);
    }
    if (missing.isEmpty()) {
        table = "Balansen";
        missing = missingColumn(db, table, schema::kBalanceColumns);
    }
    if (!missing.isEmpty())
        return QStringLiteral("mist de kolom ") + missing + QStringLiteral(" in de tabel ") + QLatin1String(table);
    // The writers and analyses read the rows in their order of insertion (a WITHOUT ROWID table has none).
    for (const char* name : schema::kTableNames) {
        try {
            db.prepare(QStringLiteral("SELECT rowid FROM \"") + QLatin1String(name) + QStringLiteral("\" LIMIT 0"));
        } catch (const SqlError&) {
            return QStringLiteral("heeft de tabel ") + QLatin1String(name) + QStringLiteral(" zonder rowid");
        }
    }
    return QString();
}

QString fileProblem(const QString& path)
{
    if (lacksSqliteHeader(path))
        return QStringLiteral("is geen SQLite-bestand");
    try {
        Database db(path, Database::Mode::ReadOnly);
        return contentProblem(db);
    } catch (const SqlError& e) {
        return QStringLiteral("is beschadigd: ") + e.message();
    }
}

void removeWithSidecars(const QString& path)
{
    for (const char* suffix : {"", "-journal", "-wal", "-shm"})
        QFile::remove(path + QLatin1String(suffix));
}

QString renameOver(const QString& source, const QString& target)
{
    for (const char* suffix : {"-journal", "-wal", "-shm"})
        QFile::remove(target + QLatin1String(suffix));
    std::error_code ec;
    std::filesystem::rename(QFile::encodeName(source).toStdString(), QFile::encodeName(target).toStdString(), ec);
    return ec ? QString::fromStdString(ec.message()) : QString();
}

std::function<void()>& beforeRename()
{
    static std::function<void()> hook;
    return hook;
}

namespace {

/// A database in WAL mode would leave -wal and -shm files beside its new place
/// at every use: the copy is taken out of it first.
QString leaveWal(const QString& path)
{
    if (lacksSqliteHeader(path))
        return QString();  // the check names it
    try {
        Database db(path, Database::Mode::ReadWrite);
        // The first read plays a journal that came along back; leaving WAL mode checkpoints the WAL file.
        db.exec(QStringLiteral("SELECT COUNT(*) FROM sqlite_master"));
        db.exec(QStringLiteral("PRAGMA journal_mode = DELETE"));
    } catch (const SqlError& e) {
        return QStringLiteral("is beschadigd: ") + e.message();
    }
    for (const char* suffix : {"-wal", "-shm", "-journal"})
        QFile::remove(path + QLatin1String(suffix));
    return QString();
}

}  // namespace

QString replaceWithCopy(const QString& source, const QString& target)
{
    TemporaryDatabase copy(QFileInfo(target).absolutePath());
    QString problem = copyBeside(source, copy);
    if (problem.isEmpty())
        problem = leaveWal(copy.path());
    if (problem.isEmpty())
        problem = fileProblem(copy.path());
    if (!problem.isEmpty())
        return problem;
    if (beforeRename())
        beforeRename()();
    if (const QString failed = renameOver(copy.path(), target); !failed.isEmpty())
        return QStringLiteral("kan niet op zijn plaats worden gezet: ") + failed;
    copy.setPlaced();
    return QString();
}

QString writeCopy(const QString& source, const QString& target)
{
    try {
        // Written where the target leads, under a marked name beside it, with the earlier file's permissions.
        platform::ReplacingFile out(ownfiles::checkedTarget(target));
        QFile in(source);
        if (!in.open(QIODevice::ReadOnly))
            return QStringLiteral("kan niet worden gelezen: ") + in.errorString();
        if (QString problem = copyStream(in, out.device()); !problem.isEmpty())
            return problem;
        out.finish();
        if (beforeRename())
            beforeRename()();
        platform::ReplacingFile::commitTogether({&out});
    } catch (const ownfiles::Refused& e) {
        return e.message();
    } catch (const platform::OutputError& e) {
        return QStringLiteral("kan niet worden geschreven: ") + e.message();
    }
    return QString();
}

// ---- saved copies

std::vector<SavedCopy> savedCopies()
{
    std::vector<SavedCopy> rows;
    auto db = settings::open();
    if (!db)
        return rows;
    try {
        auto st = db->prepare(QStringLiteral("SELECT Code, IBAN, LastDT, Datum FROM Swap"));
        while (st.step()) {
            rows.push_back({st.text(0), st.text(1), st.text(2), st.text(3)});
            platform::checkpoint();
        }
    } catch (const SqlError&) {
    }
    return rows;
}

QString codePrefix(const QString& name)
{
    QString prefix;
    for (const QChar c : name) {
        if (prefix.size() == 4)
            break;
        // Only letters and digits of ASCII: the code becomes a file name.
        if (c.unicode() < 128 && c.isLetterOrNumber())
            prefix += c.toUpper();
    }
    return prefix.leftJustified(4, QLatin1Char('0'));
}

QString copyFile(const QString& code)
{
    static const QRegularExpression valid(QStringLiteral("^[A-Z0-9]+$"));
    if (!valid.match(code).hasMatch() || DECLenFUNCT::fSWAPfolder.isEmpty())
        return QString();
    return QDir(DECLenFUNCT::fSWAPfolder).filePath(code + QStringLiteral(".swap"));
}

namespace {

QString uniqueCode(Database& db, const QString& name)
{
    const QString prefix = codePrefix(name);
    auto count = db.prepare(QStringLiteral("SELECT COUNT(Code) FROM Swap WHERE Code = ?"));
    for (std::int64_t n = 1;; ++n) {
        const QString candidate = prefix + QString::number(n).rightJustified(2, QLatin1Char('0'));
        count.reset();
        count.bind(1, candidate);
        const bool inTable = count.step() && count.integer(0) > 0;
        if (!inTable && !QFileInfo::exists(copyFile(candidate)))
            return candidate;
        platform::checkpoint();
    }
}

}  // namespace

QString sUniekID(const QString& name)
{
    auto db = settings::open();
    if (!db)
        return QStringLiteral("NIL");
    try {
        return uniqueCode(*db, name);
    } catch (const SqlError&) {
        return QStringLiteral("NIL");
    }
}

Outcome addCopy(const QString& name)
{
    auto db = settings::open();
    const QString data = CAMTMT940::dataDatabasePath();
    if (!db || !QFileInfo::exists(data))
        return {};
    // Copies that a killed run left half-made under a temporary name.
    platform::removeLeftovers(DECLenFUNCT::fSWAPfolder);
    try {
        const QString code = uniqueCode(*db, name);
        const QString file = copyFile(code);
        if (const QString problem = replaceWithCopy(data, file); !problem.isEmpty())
            return {false, QStringLiteral("De database kan niet worden opgeslagen: het bestand ") + problem +
                               QLatin1Char('.')};
        const QString period = CAMTMT940::sGetBANKalgemeen(QStringLiteral("StartDate")) + QLatin1Char('/') +
                               CAMTMT940::sGetBANKalgemeen(QStringLiteral("EndDate"));
        try {
            db->prepare(QStringLiteral("INSERT INTO Swap (Code, IBAN, LastDT, Datum) VALUES (?, ?, ?, ?)"))
                .bind(1, code)
                .bind(2, name.isNull() ? QStringLiteral("") : name)
                .bind(3, period)
                .bind(4, QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd")))
                .run();
        } catch (const SqlError&) {
            // A copy and its row exist together or not at all.
            removeWithSidecars(file);
            throw;
        }
        return {true, QString()};
    } catch (const SqlError& e) {
        return {false, QStringLiteral("De database kan niet worden opgeslagen: ") + e.message()};
    }
}

namespace {

void removeRow(Database& db, const QString& code)
{
    db.prepare(QStringLiteral("DELETE FROM Swap WHERE Code = ?")).bind(1, code).run();
}

}  // namespace

Outcome chooseCopy(const QString& code)
{
    auto db = settings::open();
    if (!db)
        return {};
    try {
        const QString file = copyFile(code);
        if (file.isEmpty() || !QFileInfo::exists(file)) {
            removeRow(*db, code);
            return {false, QString::fromLatin1(kCopyGone)};
        }
        QDir().mkpath(DECLenFUNCT::fappDATA);
        if (const QString problem = replaceWithCopy(file, CAMTMT940::dataDatabasePath()); !problem.isEmpty())
            return {false, QStringLiteral("De opgeslagen database kan niet worden gebruikt: het bestand ") + problem +
                               QStringLiteral(". De huidige database is bewaard.")};
        return {true, QString()};
    } catch (const SqlError& e) {
        return {false, QStringLiteral("De opgeslagen database kan niet worden gebruikt: ") + e.message()};
    }
}

Outcome deleteCopy(const QString& code)
{
    auto db = settings::open();
    if (!db)
        return {};
    try {
        platform::Transaction tx(*db);
        removeRow(*db, code);
        const QString file = copyFile(code);
        if (!file.isEmpty() && QFileInfo::exists(file) && !QFile::remove(file))
            return {false, QStringLiteral("Het opgeslagen bestand kan niet worden verwijderd.")};
        tx.commit();
        return {true, QString()};
    } catch (const SqlError& e) {
        return {false, QStringLiteral("Het opgeslagen bestand kan niet worden verwijderd: ") + e.message()};
    }
}

}  // namespace dbswap
