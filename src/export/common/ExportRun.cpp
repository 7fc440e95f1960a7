// SPDX-License-Identifier: GPL-3.0-or-later
#include "export/common/ExportRun.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <mutex>

#include <unistd.h>

#include <QFileInfo>

#include "platform/CellText.h"
#include "platform/Concurrency.h"
#include "platform/OutputTarget.h"
#include "platform/WriteFailure.h"
#include "store/BalanceLookup.h"
#include "store/CAMTMT940.h"
#include "store/DECLenFUNCT.h"
#include "store/Numbers.h"
#include "store/OwnFiles.h"
#include "store/StorageFailure.h"
#include "store/Windows1252.h"

namespace exportrun {

double amountAt(const platform::Statement& st, int col, const QString& iban, const QString& seqNb, std::int64_t row)
{
    // Read in place; only a blob goes the way of a variant.
    std::optional<double> amount;
    switch (st.type(col)) {
    case platform::Statement::Type::Null: return 0;
    case platform::Statement::Type::Text: amount = numbers::parseAmount(st.utf8(col)); break;
    case platform::Statement::Type::Integer:
    case platform::Statement::Type::Real:
        if (const double v = st.real(col); numbers::isAmount(v))
            amount = v;
        break;
    case platform::Statement::Type::Blob: amount = numbers::storedAmount(st.value(col)); break;
    }
    if (amount)
        return *amount;
    throw ExportError(QStringLiteral("ongeldig bedrag \"%1\"%2").arg(st.text(col), where(iban, seqNb, row)));
}

QString where(const QString& iban, const QString& seqNb, std::int64_t row)
{
    return QStringLiteral(" (rekening %1, volgnummer %2, rij %3)").arg(iban, seqNb).arg(row);
}

QString writeCause(const QIODevice& out, int errorNumber)
{
    if (const auto* file = qobject_cast<const QFileDevice*>(&out))
        return platform::fileWriteCause(*file, errorNumber);
    return storage::fileWriteCause(errorNumber, out.errorString());
}

QString countQuery(const QString& whereClause)
{
    return QStringLiteral("SELECT COUNT(*) FROM Transactions") + whereClause;
}

QString rowsQuery(const QString& whereClause, const QString& columns)
{
    return QStringLiteral("SELECT ") + columns + QStringLiteral(" FROM Transactions") + whereClause +
           QString::fromLatin1(kStatementOrder);
}

QString oneStatementRowsQuery(const QString& whereClause, const QString& columns)
{
    return QStringLiteral("SELECT ") + columns + QStringLiteral(" FROM Transactions") +
           QLatin1String(statements::kByRowid) + statements::withinStatement(whereClause) +
           QStringLiteral(" ORDER BY BookgDt ASC, NTRYcount, rowid");
}

statements::RowWalk statementRows(platform::Database& db, const QString& whereClause, const QString& columns)
{
    return statements::RowWalk(db, oneStatementRowsQuery(whereClause, columns), rowsQuery(whereClause, columns));
}

std::int64_t countRows(platform::Database& db, const QString& whereClause)
{
    auto st = db.prepare(countQuery(whereClause));
    return st.step() ? st.integer(0) : 0;
}

void appendReport(const QString& written)
{
    const QString report = storage::withWriteCause(written, CAMTMT940::fBankFiles.value(0));
    const QString before = CAMTMT940::sERROR.get();
    CAMTMT940::sERROR += (before.isEmpty() || before.endsWith(u'\n')) ? report : QStringLiteral("\n") + report;
}

QString cutTextsNotice(const QStringList& places)
{
    if (places.isEmpty())
        return QString();
    constexpr qsizetype kNamed = 10;
    QString notice = QStringLiteral("Let op: %1 tekst(en) langer dan %2 tekens zijn ingekort tot de eerste %2 tekens: ")
                         .arg(places.size())
                         .arg(platform::celltext::kXlsxCellLimit);
    notice += places.mid(0, kNamed).join(QStringLiteral("; "));
    if (places.size() > kNamed)
        notice += QStringLiteral(" en nog %1").arg(places.size() - kNamed);
    return notice + QLatin1Char('.');
}

void reportNothingToExport() { appendReport(QString::fromUtf8(CAMTMT940::kNothingToExport)); }

void finish() { CAMTMT940::bBANKklaar.store(true, std::memory_order_release); }

namespace {

/// Lets a cancel stop a long query of the run; never touches a closed connection.
class InterruptOnCancel {
public:
    explicit InterruptOnCancel(platform::Database& db) : token_(platform::currentCancelToken())
    {
        if (!token_)
            return;
        target_ = std::make_shared<Target>();
        target_->db = &db;
        token_->setInterruptHandler([t = target_] {
            std::lock_guard lock(t->m);
            if (t->db)
                t->db->interrupt();
        });
    }
    ~InterruptOnCancel()
    {
        if (!token_)
            return;
        {
            std::lock_guard lock(target_->m);
            target_->db = nullptr;
        }
        token_->setInterruptHandler(nullptr);
    }
    InterruptOnCancel(const InterruptOnCancel&) = delete;
    InterruptOnCancel& operator=(const InterruptOnCancel&) = delete;

private:
    struct Target {
        std::mutex m;
        platform::Database* db = nullptr;
    };
    platform::CancelToken* token_;
    std::shared_ptr<Target> target_;
};

// Past the count: the target, the progress and the writer; false when it wrote nothing.
bool writeRows(Writer& writer, Run run)
{
    if (run.total <= 0)
        return false;
    run.target = CAMTMT940::fBankFiles.value(0);
    if (run.target.isEmpty())
        throw ExportError(QStringLiteral("geen doelbestand gekozen"));
    CAMTMT940::sBANKstatus = QStringLiteral("TRAN");
    CAMTMT940::iBANKtotal.store(run.total);
    CAMTMT940::iBANKcurrent.store(0);
    return writer.write(run);
}

// The run itself; false when there was nothing to export.
bool runFrame(Writer& writer)
{
    writer.opening();
    if (const std::optional<std::int64_t> own = writer.ownRows())
        return writeRows(writer, Run{nullptr, QString(), *own, QString()});
    const QString path = CAMTMT940::dataDatabasePath();
    if (DECLenFUNCT::fappDATA.isEmpty() || !QFileInfo::exists(path))
        return false;
    platform::Database db(path, platform::Database::Mode::ReadOnly);
    // The writers' balance lookups (one a statement) read through this connection.
    const balances::ConnectionScope balanceConnection(db);
    // The interrupt ends a statement running at the cancel; the stop check also
    // one that starts just after it, such as a writer's sort of every row.
    InterruptOnCancel interruptible(db);
    if (platform::CancelToken* token = platform::currentCancelToken())
        db.setStopCheck([token] { return token->requested(); });
    writer.counting();
    const QString filter = DECLenFUNCT::sGetFilter(1);
    const std::int64_t total = countRows(db, filter);
    platform::checkpoint();
    return writeRows(writer, Run{&db, filter, total, QString()});
}

}  // namespace

bool FileWriter::write(const Run& run)
{
    // The target as the system resolves it, judged once more right where it is written;
    // written beside it and put in its place only once complete.
    std::optional<platform::ReplacingFile> file;
    try {
        file.emplace(ownfiles::checkedTarget(run.target));
    } catch (const platform::OutputError& e) {
        throw ExportError(QStringLiteral("%1 kan niet worden aangemaakt: %2").arg(run.target, e.message()));
    }
    if (!write(run, file->device()))
        return false;  // the temporary file goes with the ReplacingFile
    // What the device still buffers is written here, where the failing write's cause is known.
    errno = 0;
    if (!file->device().flush())
        throw ExportError(QStringLiteral("schrijven mislukt: %1").arg(writeCause(file->device(), errno)));
    // Putting it in place syncs the file to disk first, a second or so for a large one:
    // done beforehand as a yield point, a cancel need not wait for it. Its failure is the
    // write's: the pages it lost are reported to this open of the file, to no later one.
    if (const int fd = ::dup(file->device().handle()); fd >= 0) {
        const auto syncError = std::make_shared<std::atomic<int>>(0);
        platform::runAsYieldPoint(
            [fd, syncError, sync = dataSyncCall()] {
                errno = 0;
                if (sync(fd) != 0)
                    syncError->store(errno != 0 ? errno : EIO);
                ::close(fd);
            },
            nullptr);
        if (const int error = syncError->load(); error != 0)
            throw ExportError(QStringLiteral("schrijven mislukt: %1").arg(platform::fileWriteCause(error)));
    }
    platform::checkpoint();
    try {
        file->commit();
    } catch (const platform::OutputError& e) {
        throw ExportError(QStringLiteral("%1 kan niet worden opgeslagen: %2").arg(run.target, e.message()));
    }
    return true;
}

std::function<int(int)>& dataSyncCall()
{
    static std::function<int(int)> call = [](int fd) { return ::fdatasync(fd); };
    return call;
}

namespace {
thread_local std::uint64_t tFailures = 0;
}  // namespace

std::uint64_t failures() { return tFailures; }

void run(Writer& writer)
{
    // Before anything is opened or written: no export replaces the program's own databases.
    if (const QString refused = ownfiles::refusal(CAMTMT940::fBankFiles.value(0)); !refused.isEmpty()) {
        ++tFailures;
        appendReport(refused);
        finish();
        return;
    }
    try {
        if (!runFrame(writer))
            reportNothingToExport();
    } catch (const platform::Cancelled&) {
        throw;  // the driver ends a cancelled run; an unfinished file is already gone
    } catch (const std::exception& e) {
        if (auto* token = platform::currentCancelToken(); token && token->requested())
            throw platform::Cancelled();  // an interrupted query is a cancel, not a failure
        ++tFailures;
        // A query whose sort found no room says so in the words of the other writers.
        const auto* sql = dynamic_cast<const platform::SqlError*>(&e);
        appendReport(writer.failure(sql ? storage::cause(sql->code(), sql->message()) : QString::fromUtf8(e.what())));
    } catch (...) {
        ++tFailures;
        appendReport(writer.failure(QStringLiteral("onbekende fout")));
    }
    finish();
}

void appendWindows1252(QByteArray& out, QStringView text)
{
    const qsizetype start = out.size();
    out.resize(start + text.size());
    char* d = out.data() + start;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar ch = text[i];
        const char16_t u = ch.unicode();
        if (u < 0x80 || (u >= 0xA0 && u <= 0xFF)) {
            *d++ = static_cast<char>(u);
            continue;
        }
        char mapped = '?';
        for (int k = 0; k < 32; ++k) {
            if (cp1252::kHigh[k] == u && u != 0xFFFD) {
                mapped = static_cast<char>(0x80 + k);
                break;
            }
        }
        // One "?" for a character outside the BMP, not one a surrogate.
        if (ch.isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate())
            ++i;
        *d++ = mapped;
    }
    out.resize(d - out.data());
}

QByteArray toWindows1252(QStringView text)
{
    QByteArray out;
    appendWindows1252(out, text);
    return out;
}

void appendUtf8(QByteArray& out, QStringView text)
{
    // Most of a statement is ASCII: copied byte by byte, the rest by Qt's encoder.
    const qsizetype start = out.size();
    out.resize(start + text.size());
    char* d = out.data() + start;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t u = text[i].unicode();
        if (u >= 0x80) {
            out.resize(start + i);
            out += text.mid(i).toUtf8();
            return;
        }
        d[i] = static_cast<char>(u);
    }
}

namespace {
QByteArray encoded(const QString& text, LineWriter::Charset charset)
{
    QByteArray b = charset == LineWriter::Charset::Utf8 ? text.toUtf8() : toWindows1252(text);
    b += "\r\n";
    return b;
}

void writeAll(QIODevice& out, QByteArrayView bytes)
{
    errno = 0;
    if (out.write(bytes.data(), bytes.size()) != bytes.size())
        throw ExportError(QStringLiteral("schrijven mislukt: %1").arg(writeCause(out, errno)));
}
}  // namespace

void writeLine(QIODevice& out, const QString& text, LineWriter::Charset charset)
{
    writeAll(out, encoded(text, charset));
}

void LineWriter::line(const QString& text)
{
    this->text(text);
    end();
}

LineWriter& LineWriter::text(QStringView text)
{
    // ASCII, the same in both charsets, straight into the buffer; what follows
    // the first other character goes to the encoder.
    char* d = room(text.size());
    qsizetype i = 0;
    for (; i < text.size() && text[i].unicode() < 0x80; ++i)
        d[i] = static_cast<char>(text[i].unicode());
    used_ += i;
    if (i == text.size())
        return *this;
    text = text.sliced(i);
    buffer_.resize(used_);
    if (charset_ == Charset::Utf8)
        appendUtf8(buffer_, text);
    else
        appendWindows1252(buffer_, text);
    used_ = buffer_.size();
    return *this;
}

namespace {
// What XML character data makes of an ASCII character: itself (null), an
// escape, or nothing (an empty text: the controls XML forbids).
constexpr std::array<const char*, 128> kXmlAscii = [] {
    std::array<const char*, 128> t{};
    for (char16_t c = 0; c < 128; ++c)
        t[c] = isXmlForbidden(c) ? "" : xmlEscapeOf(c);
    return t;
}();
constexpr qsizetype kLongestEscape = 6;
}  // namespace

LineWriter& LineWriter::xml(QStringView text)
{
    char* const start = room(text.size() * kLongestEscape);
    char* d = start;
    qsizetype i = 0;
    for (; i < text.size(); ++i) {
        const char16_t u = text[i].unicode();
        if (u >= 0x80)
            break;
        if (const char* escape = kXmlAscii[u]) {
            while (*escape)
                *d++ = *escape++;
        } else {
            *d++ = static_cast<char>(u);
        }
    }
    used_ += d - start;
    // Past the first character beyond ASCII: runs that stay as they are, by the encoder.
    qsizetype run = i;
    for (; i < text.size(); ++i) {
        const char16_t u = text[i].unicode();
        if (u >= 0x80) {
            if (!QChar::isSurrogate(u) && !isXmlForbidden(u))
                continue;
            if (QChar::isHighSurrogate(u) && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
                ++i;
                continue;
            }
        } else if (!kXmlAscii[u]) {
            continue;
        }
        this->text(text.sliced(run, i - run));
        if (u < 0x80)
            raw(kXmlAscii[u]);
        run = i + 1;
    }
    return this->text(text.sliced(run));
}

void LineWriter::grow(qsizetype n)
{
    // The buffer's whole capacity is usable; it grows only for a line longer than what is left.
    buffer_.resize(std::max(buffer_.capacity(), used_ + n));
}

void LineWriter::line(const QByteArray& text)
{
    raw(std::string_view(text.constData(), static_cast<std::size_t>(text.size())));
    end();
}

void LineWriter::bytes(const QByteArray& raw)
{
    this->raw(std::string_view(raw.constData(), static_cast<std::size_t>(raw.size())));
    if (used_ >= kChunk)
        flush();
}

void LineWriter::flush()
{
    if (used_ == 0)
        return;
    writeAll(out_, QByteArrayView(buffer_.constData(), used_));
    used_ = 0;
}

}  // namespace exportrun
