// SPDX-License-Identifier: GPL-3.0-or-later
#include "driver/DatabaseSwap.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDate>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include "platform/Concurrency.h"
#include "platform/FileIdentity.h"
#include "platform/OutputTarget.h"
#include "platform/TempFiles.h"
#include "platform/WriteFailure.h"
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
QString writeCause(int error) { return platform::fileWriteCause(error); }
QString unwritten(int error) { return QStringLiteral("kan niet worden geschreven: ") + writeCause(error); }

const char* const kNotRegular = "is geen gewoon bestand";
const char* const kReplaced = "is vervangen terwijl het werd gelezen";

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

/// Opens the folder of a resolved path without following a link: one put on
/// the way since it was resolved makes it fail. -1 with errno.
int openResolvedFolder(const QByteArray& folder)
{
    int fd = ::open("/", O_PATH | O_DIRECTORY | O_CLOEXEC);
    for (const QByteArray& part : folder.split('/')) {
        if (fd < 0 || part.isEmpty())
            continue;
        const int next = ::openat(fd, part.constData(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        const int error = errno;
        ::close(fd);
        errno = error;
        fd = next;
    }
    return fd;
}

enum class Opening { Done, Absent, NotRegular, Replaced, Failed };

/// The database file's name was resolved: a link there now was put there since.
/// A journal is opened as SQLite opens it.
enum class Link { Refused, Followed };

/// Opens a regular file in an open folder for reading. The stat keeps devices
/// unopened (opening one can act on it); O_NONBLOCK keeps a FIFO put there
/// after the stat from hanging the open, and what was opened must be the file
/// that was judged. On Failed, error holds errno.
Opening openRegular(int folder, const QByteArray& name, Link link, QFile& file, int& error)
{
    const bool follow = link == Link::Followed;
    struct stat judged {};
    if (::fstatat(folder, name.constData(), &judged, follow ? 0 : AT_SYMLINK_NOFOLLOW) != 0) {
        error = errno;
        return error == ENOENT ? Opening::Absent : Opening::Failed;
    }
    if (S_ISLNK(judged.st_mode))
        return Opening::Replaced;
    if (!S_ISREG(judged.st_mode))
        return Opening::NotRegular;
    if (!follow && beforeOpening())
        beforeOpening()();
    const int fd = ::openat(folder, name.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | (follow ? 0 : O_NOFOLLOW));
    if (fd < 0) {
        error = errno;
        return error == ELOOP || error == ENOENT ? Opening::Replaced : Opening::Failed;
    }
    struct stat opened {};
    if (::fstat(fd, &opened) != 0 || !platform::sameFile(opened, judged)) {
        ::close(fd);
        return Opening::Replaced;
    }
    if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        error = EIO;
        return Opening::Failed;
    }
    return Opening::Done;
}

/// Copies what is left of in to the open file out, a yield point a piece.
/// Empty on success, else the reason.
QString copyStream(QFile& in, int out)
{
    QByteArray chunk;
    while (!(chunk = in.read(1 << 20)).isEmpty()) {
        for (qsizetype done = 0; done < chunk.size();) {
            const ssize_t n = ::write(out, chunk.constData() + done, static_cast<std::size_t>(chunk.size() - done));
            if (n < 0 && errno == EINTR)
                continue;
            // The cause is the number the failed write left.
            if (n <= 0)
                return unwritten(n < 0 ? errno : ENOSPC);
            done += n;
        }
        platform::checkpoint();
    }
    if (in.error() != QFileDevice::NoError)
        return QStringLiteral("kan niet worden gelezen: ") + in.errorString();
    return QString();
}

/// Copies the opened file to a new file of the copy and forces it to disk.
/// Empty on success, else the reason; tail gets the copy's last bytes.
QString copyBytes(QFile& in, const TemporaryDatabase& out, const char* suffix, QByteArray* tail = nullptr)
{
    int fd = -1;
    try {
        fd = out.create(suffix);
    } catch (const platform::OutputError& e) {
        return QStringLiteral("kan niet worden geschreven: ") + e.message();
    }
    QString problem = copyStream(in, fd);
    struct stat st {};
    if (problem.isEmpty() && ::fsync(fd) != 0)
        problem = unwritten(errno);
    else if (problem.isEmpty() && (::fstat(fd, &st) != 0 || st.st_size != in.size()))
        problem = QStringLiteral("kan niet volledig worden geschreven");
    if (problem.isEmpty() && tail) {
        tail->resize(std::min<qsizetype>(tail->size(), st.st_size));
        const ssize_t n = ::pread(fd, tail->data(), static_cast<std::size_t>(tail->size()), st.st_size - tail->size());
        if (n != tail->size())
            problem = unreadable(n < 0 ? errno : EIO);
    }
    ::close(fd);
    return problem;
}

/// The last bytes of a rollback journal that ends with the name of a
/// super-journal. Playing such a journal back, SQLite opens the file of that
/// name and deletes it when no journal names it in turn: any file of the user's.
const QByteArray kJournalMagic("\xd9\xd5\x05\xf9\x20\xa1\x63\xd7", 8);

/// Copies the file that source leads to, to the temporary file; with the
/// journals beside it, the rows that a WAL file holds (or a journal takes back)
/// come along: the rows SQLite reads from source. Every file is opened before a
/// byte is copied and copied from what was opened, so what was checked is what
/// is copied. Empty on success, else the reason.
QString copyBeside(const QString& source, TemporaryDatabase& out)
{
    QString problem;
    const QString real = resolved(source, problem);
    if (real.isEmpty())
        return problem;
    const QByteArray encoded = QFile::encodeName(real);
    const qsizetype slash = encoded.lastIndexOf('/');
    const int folder = openResolvedFolder(encoded.left(slash));
    if (folder < 0)
        return errno == ELOOP || errno == ENOTDIR || errno == ENOENT ? QLatin1String(kReplaced) : unreadable(errno);
    const struct Closing {
        int fd;
        ~Closing() { ::close(fd); }
    } closing{folder};
    const QByteArray name = encoded.mid(slash + 1);
    int error = 0;
    QFile main;
    switch (openRegular(folder, name, Link::Refused, main, error)) {
    case Opening::Done: break;
    case Opening::NotRegular: return QLatin1String(kNotRegular);
    case Opening::Replaced: return QLatin1String(kReplaced);
    case Opening::Absent:
    case Opening::Failed: return unreadable(error);
    }
    // A new copy of bank data is no more readable than the file it copies.
    if (struct stat st{}; ::fstat(main.handle(), &st) == 0)
        out.limitModeTo(st.st_mode & 0777);
    const char* const suffixes[] = {"-wal", "-journal"};
    QFile journals[std::size(suffixes)];
    for (std::size_t i = 0; i < std::size(suffixes); ++i) {
        const QString journal = QFile::decodeName(name) + QLatin1String(suffixes[i]);
        switch (openRegular(folder, QFile::encodeName(journal), Link::Followed, journals[i], error)) {
        case Opening::Done:
        case Opening::Absent: break;
        // SQLite fails on such a journal, or waits on it: it gives no rows to take.
        case Opening::NotRegular:
            return QStringLiteral("heeft ernaast ") + journal + QStringLiteral(", dat geen gewoon bestand is");
        case Opening::Replaced: return QLatin1String(kReplaced);
        case Opening::Failed: return unreadable(error);
        }
    }
    problem = copyBytes(main, out, "");
    for (std::size_t i = 0; problem.isEmpty() && i < std::size(suffixes); ++i) {
        if (!journals[i].isOpen())
            continue;
        QByteArray tail(kJournalMagic.size(), '\0');
        const bool rollback = std::strcmp(suffixes[i], "-journal") == 0;
        problem = copyBytes(journals[i], out, suffixes[i], rollback ? &tail : nullptr);
        // Judged on the copy, which is what SQLite reads.
        if (problem.isEmpty() && rollback && tail == kJournalMagic)
            return QStringLiteral("heeft ernaast ") + QFile::decodeName(name) + QLatin1String(suffixes[i]) +
                   QStringLiteral(", dat naar een ander bestand verwijst");
    }
    return problem;
}

}  // namespace

TemporaryDatabase::TemporaryDatabase(platform::OutputTarget target)
    : target_(std::move(target)),
      name_(QFile::encodeName(platform::markedFileName(QStringLiteral("sqlite")))),
      path_(target_.folder() + QLatin1Char('/') + QFile::decodeName(name_))
{
    // What killed runs left beside the target takes room that this one needs.
    platform::removeLeftoversIn(target_.folderHandle());
    writing_ = std::make_unique<platform::WritingInFolder>(target_.folderHandle());
}

TemporaryDatabase::~TemporaryDatabase()
{
    const int folder = target_.folderHandle();
    if (!placed_)
        ::unlinkat(folder, name_.constData(), 0);
    for (const char* suffix : {"-journal", "-wal", "-shm"})
        ::unlinkat(folder, (name_ + suffix).constData(), 0);
}

int TemporaryDatabase::create(const char* suffix) const
{
    // Made by hand before SQLite or a copy writes a byte: SQLite takes an empty
    // file for a new database and gives its journals the file's permissions.
    const QByteArray name = name_ + suffix;
    const int fd = ::openat(target_.folderHandle(), name.constData(),
                            O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                            static_cast<mode_t>(platform::creationMode(target_) & modeLimit_));
    if (fd < 0)
        throw platform::OutputError(writeCause(errno));
    try {
        platform::keepEarlierPermissions(fd, target_);
    } catch (const platform::OutputError&) {
        ::close(fd);
        ::unlinkat(target_.folderHandle(), name.constData(), 0);
        throw;
    }
    return fd;
}

QString TemporaryDatabase::putInPlace()
{
    const int folder = target_.folderHandle();
    if (QString failed = removeJournals(folder, target_.name()); !failed.isEmpty())
        return failed;
    const QByteArray target = QFile::encodeName(target_.name());
    if (platform::placingCalls().rename(folder, name_.constData(), folder, target.constData(), 0) != 0)
        return platform::systemCause(errno);
    placed_ = true;
    return QString();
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

QString removeJournals(int folderHandle, const QString& name)
{
    for (const char* suffix : {"-wal", "-journal", "-shm"}) {
        const QByteArray journal = QFile::encodeName(name) + suffix;
        struct stat st {};
        if (::fstatat(folderHandle, journal.constData(), &st, AT_SYMLINK_NOFOLLOW) != 0 ||
            !(S_ISREG(st.st_mode) || S_ISLNK(st.st_mode)))
            continue;
        if (::unlinkat(folderHandle, journal.constData(), 0) != 0 && errno != ENOENT)
            return QFile::decodeName(journal) + QStringLiteral(" kan niet worden verwijderd: ") +
                   platform::systemCause(errno);
    }
    return QString();
}

std::function<void()>& beforeRename()
{
    static std::function<void()> hook;
    return hook;
}

std::function<void()>& beforeOpening()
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

/// replaceWithCopy, with whenChecked run between the check of the copy and
/// its rename; what it throws leaves the target as it was.
QString placeCopy(const QString& source, const QString& target, const std::function<void()>& whenChecked)
{
    std::optional<TemporaryDatabase> copy;
    try {
        // Where the target's link leads, with the earlier file's permissions: the link stays a link.
        copy.emplace(platform::OutputTarget(target));
    } catch (const platform::OutputError& e) {
        return QStringLiteral("kan niet worden geschreven: ") + e.message();
    }
    QString problem = copyBeside(source, *copy);
    if (problem.isEmpty())
        problem = leaveWal(copy->path());
    if (problem.isEmpty())
        problem = fileProblem(copy->path());
    if (!problem.isEmpty())
        return problem;
    if (whenChecked)
        whenChecked();
    if (beforeRename())
        beforeRename()();
    if (const QString failed = copy->putInPlace(); !failed.isEmpty())
        return QStringLiteral("kan niet op zijn plaats worden gezet: ") + failed;
    return QString();
}

}  // namespace

QString replaceWithCopy(const QString& source, const QString& target) { return placeCopy(source, target, nullptr); }

QString writeCopy(const QString& source, const QString& target)
{
    try {
        // Written where the target leads, under a marked name beside it, with the earlier file's permissions.
        platform::ReplacingFile out(ownfiles::checkedTarget(target));
        QFile in(source);
        if (!in.open(QIODevice::ReadOnly))
            return QStringLiteral("kan niet worden gelezen: ") + in.errorString();
        if (QString problem = copyStream(in, out.device().handle()); !problem.isEmpty())
            return problem;
        out.finish();
        if (beforeRename())
            beforeRename()();
        // SQLite would read the new file with the frames of the one it replaces.
        if (const QString failed = removeJournals(out.target().folderHandle(), out.target().name()); !failed.isEmpty())
            return QStringLiteral("kan niet worden geschreven: ") + failed;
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

namespace {

void removeRow(Database& db, const QString& code)
{
    db.prepare(QStringLiteral("DELETE FROM Swap WHERE Code = ?")).bind(1, code).run();
}

}  // namespace

Outcome addCopy(const QString& name)
{
    auto db = settings::open();
    const QString data = CAMTMT940::dataDatabasePath();
    if (!db || !QFileInfo::exists(data))
        return {};
    try {
        const QString code = uniqueCode(*db, name);
        const QString period = CAMTMT940::sGetBANKalgemeen(QStringLiteral("StartDate")) + QLatin1Char('/') +
                               CAMTMT940::sGetBANKalgemeen(QStringLiteral("EndDate"));
        // The row comes before the copy's file: a run killed between the two leaves
        // a row whose copy has gone, which the window says and drops, never a copy
        // that no list shows. The half-made copy goes with the next clean-up.
        bool rowWritten = false;
        const QString problem = placeCopy(data, copyFile(code), [&] {
            db->prepare(QStringLiteral("INSERT INTO Swap (Code, IBAN, LastDT, Datum) VALUES (?, ?, ?, ?)"))
                .bind(1, code)
                .bind(2, name.isNull() ? QStringLiteral("") : name)
                .bind(3, period)
                .bind(4, QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd")))
                .run();
            rowWritten = true;
        });
        if (!problem.isEmpty()) {
            if (rowWritten)
                removeRow(*db, code);
            return {false, QStringLiteral("De database kan niet worden opgeslagen: het bestand ") + problem +
                               QLatin1Char('.')};
        }
        return {true, QString()};
    } catch (const SqlError& e) {
        return {false, QStringLiteral("De database kan niet worden opgeslagen: ") + e.message()};
    }
}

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
