// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/Database.h"

#include <sqlcipher/sqlite3.h>

#include <algorithm>
#include <cstring>

namespace platform {

SqlError::SqlError(int code, const QString& message) : std::runtime_error(message.toStdString()), code_(code) {}

namespace {
QString lastError(sqlite3* db) { return db ? QString::fromUtf8(sqlite3_errmsg(db)) : QStringLiteral("out of memory"); }
}  // namespace

Database::Database(const QString& path, Mode mode, const QByteArray& key) : path_(path)
{
    // A connection is used by one thread at a time (each reader, writer and
    // window opens its own), so SQLite's own per-call mutex is not needed.
    int flags = SQLITE_OPEN_NOMUTEX;
    switch (mode) {
    case Mode::ReadOnly: flags |= SQLITE_OPEN_READONLY; break;
    case Mode::ReadWrite: flags |= SQLITE_OPEN_READWRITE; break;
    case Mode::ReadWriteCreate: flags |= SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE; break;
    }
    const QByteArray file = path.toUtf8();
    const int rc = sqlite3_open_v2(file.constData(), &db_, flags, nullptr);
    if (rc != SQLITE_OK) {
        const QString msg = lastError(db_);
        sqlite3_close(db_);
        db_ = nullptr;
        throw SqlError(rc, msg);
    }
    sqlite3_extended_result_codes(db_, 0);
    try {
        if (!key.isEmpty())
            applyCipherSettings(*this, key);
        // A wrong key or a file that is no database only shows on the first read.
        exec(QStringLiteral("SELECT count(*) FROM sqlite_master"));
        // SQLCipher is built to keep temporary tables and sorts in memory; a sort
        // of a million rows (the writers' ORDER BY) would then be held whole.
        exec(QStringLiteral("PRAGMA temp_store = FILE"));
        // The sorter maps its temporary files into memory to merge them, which
        // makes a sort of a million rows resident; read them instead.
        sqlite3_test_control(SQLITE_TESTCTRL_SORTER_MMAP, db_, 0);
    } catch (...) {
        sqlite3_close(db_);
        db_ = nullptr;
        throw;
    }
}

Database::~Database()
{
    if (db_)
        sqlite3_close_v2(db_);
}

void applyCipherSettings(Database& db, const QByteArray& key)
{
    const int rc = sqlite3_key(db.handle(), key.constData(), static_cast<int>(key.size()));
    if (rc != SQLITE_OK)
        throw SqlError(rc, db.errorMessage());
    // SQLCipher 3 defaults, spelled out; the algorithm pragmas only exist from
    // SQLCipher 4 on, and older versions ignore pragmas they do not know.
    db.exec(
        QStringLiteral("PRAGMA cipher_page_size = 1024;"
                       "PRAGMA kdf_iter = 64000;"
                       "PRAGMA cipher_hmac_algorithm = HMAC_SHA1;"
                       "PRAGMA cipher_kdf_algorithm = PBKDF2_HMAC_SHA1;"));
}

void Database::exec(const QString& sql)
{
    char* err = nullptr;
    const QByteArray text = sql.toUtf8();
    const int rc = sqlite3_exec(db_, text.constData(), nullptr, nullptr, &err);
    if (rc != SQLITE_OK) {
        const QString msg = err ? QString::fromUtf8(err) : lastError(db_);
        sqlite3_free(err);
        throw SqlError(rc, msg);
    }
}

Statement Database::prepare(const QString& sql) { return Statement(*this, sql); }

std::int64_t Database::lastInsertRowid() const { return sqlite3_last_insert_rowid(db_); }

int Database::changes() const { return sqlite3_changes(db_); }

void Database::interrupt() { sqlite3_interrupt(db_); }

void Database::setStopCheck(std::function<bool()> stop)
{
    stop_ = std::move(stop);
    if (!stop_) {
        sqlite3_progress_handler(db_, 0, nullptr, nullptr);
        return;
    }
    sqlite3_progress_handler(
        db_, 1000, [](void* self) { return static_cast<Database*>(self)->stop_() ? 1 : 0; }, this);
}

QString Database::errorMessage() const { return lastError(db_); }

QStringList Database::tables()
{
    QStringList names;
    Statement st(*this, QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'table' ORDER BY rowid"));
    while (st.step())
        names << st.text(0);
    return names;
}

QStringList Database::columns(const QString& table)
{
    QStringList names;
    // table_info takes no bound parameter; quote the name as an identifier.
    QString quoted = table;
    quoted.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    Statement st(*this, QStringLiteral("PRAGMA table_info(\"%1\")").arg(quoted));
    while (st.step())
        names << st.text(1);
    return names;
}

Statement::Statement(Database& db, const QString& sql) : db_(db.handle())
{
    const QByteArray text = sql.toUtf8();
    const int rc = sqlite3_prepare_v2(db_, text.constData(), static_cast<int>(text.size()), &stmt_, nullptr);
    if (rc != SQLITE_OK)
        throw SqlError(rc, lastError(db_));
    // A statement starts with every parameter NULL.
    params_.resize(static_cast<std::size_t>(sqlite3_bind_parameter_count(stmt_)));
}

Statement::~Statement()
{
    if (stmt_)
        sqlite3_finalize(stmt_);
}

Statement::Statement(Statement&& other) noexcept
    : db_(other.db_),
      stmt_(other.stmt_),
      params_(std::move(other.params_)),
      names_(std::move(other.names_))
{
    other.stmt_ = nullptr;
}

void Statement::check(int rc) const
{
    if (rc != SQLITE_OK)
        throw SqlError(rc, lastError(db_));
}

Statement& Statement::bind(int index, const QString& value)
{
    if (value.isNull())
        return bindNull(index);
    return bindUtf8(index, value);
}

Statement& Statement::bind(int index, QStringView value)
{
    if (value.isNull())
        return bindNull(index);
    return bindUtf8(index, value);
}

char* Statement::Buffer::reserve(qsizetype n)
{
    if (n > capacity) {
        capacity = std::max<qsizetype>(n, 2 * capacity);
        data = std::make_unique<char[]>(static_cast<std::size_t>(capacity));
    }
    return data.get();
}

namespace {
// Writes the text's UTF-16 units narrowed to bytes and answers whether all were
// ASCII, so the bytes are its UTF-8. Narrowed first and checked after: a loop
// the compiler vectorises.
bool narrowAscii(QStringView text, char* out)
{
    const char16_t* src = text.utf16();
    const qsizetype n = text.size();
    char16_t any = 0;
    for (qsizetype i = 0; i < n; ++i) {
        any |= src[i];
        out[i] = static_cast<char>(src[i]);
    }
    return any < 0x80;
}
}  // namespace

Statement& Statement::bindUtf8(int index, QStringView value)
{
    Param* p = param(index);
    if (!p)
        return bindNull(index);  // fails with SQLite's own range error
    // The text goes to the spare buffer: the bound one stays intact until
    // SQLite has taken the new one, also when the bind fails.
    Buffer& next = p->next;
    const qsizetype n = value.size();
    char* out = next.reserve(std::max<qsizetype>(n, 1));  // an empty text still needs a pointer
    next.size = n;
    if (!narrowAscii(value, out)) {
        const QByteArray utf8 = value.toUtf8();
        out = next.reserve(utf8.size());
        std::memcpy(out, utf8.constData(), static_cast<std::size_t>(utf8.size()));
        next.size = utf8.size();
    }
    if (p->state == Param::Text && next.size == p->bound.size &&
        std::memcmp(out, p->bound.data.get(), static_cast<std::size_t>(next.size)) == 0)
        return *this;  // the same text is bound already
    check(sqlite3_bind_text(stmt_, index, out, static_cast<int>(next.size), SQLITE_STATIC));
    std::swap(p->bound, next);
    p->state = Param::Text;
    return *this;
}

Statement& Statement::bind(int index, std::int64_t value)
{
    check(sqlite3_bind_int64(stmt_, index, value));
    if (Param* p = param(index))
        p->state = Param::Other;
    return *this;
}

Statement& Statement::bind(int index, double value)
{
    check(sqlite3_bind_double(stmt_, index, value));
    if (Param* p = param(index))
        p->state = Param::Other;
    return *this;
}

namespace {
// The one reading of a QVariant as an SQLite value, for direct binds and
// encoded rows alike: a text (a null text is NULL), an integer, a real, bytes
// as they stood in a file (also when they are no valid UTF-8), and anything
// else as its text.
template <class Visitor>
void visitValue(const QVariant& value, Visitor&& v)
{
    // Texts first: they are most of what the readers bind.
    if (value.typeId() == QMetaType::QString) {
        const QString& text = *static_cast<const QString*>(value.constData());
        return text.isNull() ? v.null() : v.text(text);
    }
    if (!value.isValid() || value.isNull())
        return v.null();
    switch (value.typeId()) {
    case QMetaType::Double:
    case QMetaType::Float: return v.real(value.toDouble());
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::UInt:
    case QMetaType::ULongLong:
    case QMetaType::Bool: return v.integer(static_cast<std::int64_t>(value.toLongLong()));
    case QMetaType::QByteArray: return v.bytes(value.toByteArray());
    default: {
        const QString text = value.toString();
        return text.isNull() ? v.null() : v.text(text);
    }
    }
}
}  // namespace

Statement& Statement::bind(int index, const QVariant& value)
{
    struct Binder {
        Statement& st;
        int index;
        void null() { st.bindNull(index); }
        void text(const QString& t) { st.bindUtf8(index, t); }
        void integer(std::int64_t n) { st.bind(index, n); }
        void real(double d) { st.bind(index, d); }
        void bytes(const QByteArray& b)
        {
            st.check(sqlite3_bind_text(st.stmt_, index, b.constData(), static_cast<int>(b.size()), SQLITE_TRANSIENT));
            if (Param* p = st.param(index))
                p->state = Param::Other;
        }
    };
    visitValue(value, Binder{*this, index});
    return *this;
}

void EncodedRow::addText(QStringView text)
{
    Cell c;
    c.kind = Cell::Text;
    c.integer = static_cast<std::int64_t>(bytes_.size());
    bytes_.resize(bytes_.size() + static_cast<std::size_t>(text.size()));
    if (!narrowAscii(text, bytes_.data() + c.integer)) {
        const QByteArray utf8 = text.toUtf8();
        bytes_.resize(static_cast<std::size_t>(c.integer));
        bytes_.append(utf8.constData(), static_cast<std::size_t>(utf8.size()));
    }
    c.size = static_cast<int>(bytes_.size() - static_cast<std::size_t>(c.integer));
    cells_.push_back(c);
}

void EncodedRow::add(const QVariant& value)
{
    struct Encoder {
        EncodedRow& row;
        void null() { row.cells_.push_back(Cell{}); }
        void text(const QString& t) { row.addText(t); }
        void integer(std::int64_t n)
        {
            Cell c;
            c.kind = Cell::Integer;
            c.integer = n;
            row.cells_.push_back(c);
        }
        void real(double d)
        {
            Cell c;
            c.kind = Cell::Real;
            c.real = d;
            row.cells_.push_back(c);
        }
        void bytes(const QByteArray& b)
        {
            Cell c;
            c.kind = Cell::Text;
            c.integer = static_cast<std::int64_t>(row.bytes_.size());
            c.size = static_cast<int>(b.size());
            row.bytes_.append(b.constData(), static_cast<std::size_t>(b.size()));
            row.cells_.push_back(c);
        }
    };
    visitValue(value, Encoder{*this});
}

Statement& Statement::bind(const EncodedRow& row)
{
    for (int i = 0; i < row.size(); ++i) {
        const EncodedRow::Cell& c = row.cells_[static_cast<std::size_t>(i)];
        const int index = i + 1;
        switch (c.kind) {
        case EncodedRow::Cell::Null: bindNull(index); break;
        case EncodedRow::Cell::Integer: bind(index, c.integer); break;
        case EncodedRow::Cell::Real: bind(index, c.real); break;
        case EncodedRow::Cell::Text:
            check(sqlite3_bind_text(stmt_, index, row.bytes_.data() + c.integer, c.size, SQLITE_STATIC));
            if (Param* p = param(index))
                p->state = Param::Other;
            break;
        }
    }
    return *this;
}

Statement& Statement::bindNull(int index)
{
    Param* p = param(index);
    if (p && p->state == Param::Null)
        return *this;
    check(sqlite3_bind_null(stmt_, index));
    if (p)
        p->state = Param::Null;
    return *this;
}

bool Statement::step()
{
    const int rc = sqlite3_step(stmt_);
    if (rc == SQLITE_ROW)
        return true;
    if (rc == SQLITE_DONE)
        return false;
    const QString msg = lastError(db_);
    sqlite3_reset(stmt_);
    throw SqlError(rc, msg);
}

void Statement::run()
{
    while (step()) {
    }
}

void Statement::reset() { sqlite3_reset(stmt_); }

void Statement::clearBindings()
{
    sqlite3_clear_bindings(stmt_);
    for (Param& p : params_)
        p.state = Param::Null;
}

int Statement::columnCount() const { return sqlite3_column_count(stmt_); }

QString Statement::columnName(int col) const { return QString::fromUtf8(sqlite3_column_name(stmt_, col)); }

int Statement::columnIndex(const QString& name) const
{
    if (names_.isEmpty()) {
        for (int i = 0; i < columnCount(); ++i)
            names_.insert(columnName(i).toLower(), i);
    }
    return names_.value(name.toLower(), -1);
}

bool Statement::isNull(int col) const { return sqlite3_column_type(stmt_, col) == SQLITE_NULL; }

Statement::Type Statement::type(int col) const { return static_cast<Type>(sqlite3_column_type(stmt_, col)); }

QString Statement::text(int col) const
{
    const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, col));
    if (!p)
        return QString();
    return QString::fromUtf8(p, sqlite3_column_bytes(stmt_, col));
}

void Statement::textInto(int col, QString& out) const
{
    const auto* p = reinterpret_cast<const unsigned char*>(sqlite3_column_text(stmt_, col));
    const int n = p ? sqlite3_column_bytes(stmt_, col) : 0;
    // resize() keeps the capacity that clear() or an assignment would give back.
    out.resize(n);
    QChar* d = out.data();
    for (int i = 0; i < n; ++i) {
        if (p[i] >= 0x80) {
            out = QString::fromUtf8(reinterpret_cast<const char*>(p), n);
            return;
        }
        d[i] = QChar(p[i]);
    }
}

QByteArrayView Statement::utf8(int col) const
{
    const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, col));
    return p ? QByteArrayView(p, sqlite3_column_bytes(stmt_, col)) : QByteArrayView();
}

double Statement::real(int col) const { return sqlite3_column_double(stmt_, col); }

std::int64_t Statement::integer(int col) const { return sqlite3_column_int64(stmt_, col); }

QVariant Statement::value(int col) const
{
    switch (sqlite3_column_type(stmt_, col)) {
    case SQLITE_NULL: return QVariant();
    case SQLITE_INTEGER: return QVariant(static_cast<qlonglong>(integer(col)));
    case SQLITE_FLOAT: return QVariant(real(col));
    default: return QVariant(text(col));
    }
}

QString Statement::text(const QString& name) const
{
    const int col = columnIndex(name);
    if (col < 0)
        throw SqlError(SQLITE_ERROR, QStringLiteral("no such column: %1").arg(name));
    return text(col);
}

QVariant Statement::value(const QString& name) const
{
    const int col = columnIndex(name);
    if (col < 0)
        throw SqlError(SQLITE_ERROR, QStringLiteral("no such column: %1").arg(name));
    return value(col);
}

Transaction::Transaction(Database& db) : db_(db) { db_.exec(QStringLiteral("BEGIN TRANSACTION")); }

Transaction::~Transaction()
{
    if (open_) {
        try {
            db_.exec(QStringLiteral("ROLLBACK"));
        } catch (...) {
            // Nothing to do: the connection is closed next, which rolls back too.
        }
    }
}

void Transaction::commit()
{
    db_.exec(QStringLiteral("COMMIT"));
    open_ = false;
}

}  // namespace platform
