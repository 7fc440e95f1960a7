// SPDX-License-Identifier: GPL-3.0-or-later
// A thin RAII layer over the SQLCipher C API: connection, prepared statement
// with bound parameters, transaction and a row reader by column name.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include <QByteArray>
#include <QByteArrayView>
#include <QHash>
#include <QString>
#include <QStringView>
#include <QVariant>

struct sqlite3;
struct sqlite3_stmt;

namespace platform {

/// An SQLite failure, with the database's own error text.
class SqlError : public std::runtime_error {
public:
    SqlError(int code, const QString& message);
    int code() const { return code_; }
    QString message() const { return QString::fromStdString(what()); }

private:
    int code_;
};

class Statement;

/// The values of one row made ready for binding ahead of time, on whatever
/// thread: texts as UTF-8 in one buffer. Same rules as Statement::bind(int, const QVariant&).
class EncodedRow {
public:
    void clear()
    {
        bytes_.clear();
        cells_.clear();
    }
    void add(const QVariant& value);
    int size() const { return static_cast<int>(cells_.size()); }

private:
    friend class Statement;
    // Small, as rows cross from thread to thread by the thousand.
    struct Cell {
        enum Kind : unsigned char { Null, Text, Integer, Real } kind = Null;
        int size = 0;  // Text
        union {
            std::int64_t integer = 0;  // Integer; for Text the offset into bytes_
            double real;
        };
    };
    void addText(QStringView text);
    std::string bytes_;
    std::vector<Cell> cells_;
};

/// One connection. Opening never creates the file unless asked to.
class Database {
public:
    enum class Mode { ReadOnly, ReadWrite, ReadWriteCreate };

    /// Opens the file; throws SqlError when it cannot be opened. With a key the
    /// file is an SQLCipher database and the key is checked by one read.
    explicit Database(const QString& path, Mode mode = Mode::ReadWrite, const QByteArray& key = {});
    ~Database();
    Database(const Database&) = delete;
    Database& operator=(const Database&) = delete;

    /// Runs one or more statements without results.
    void exec(const QString& sql);
    Statement prepare(const QString& sql);
    std::int64_t lastInsertRowid() const;
    int changes() const;
    /// Stops a running statement from another thread.
    void interrupt();
    /// Ends a running statement with an interrupt once stop() answers true.
    /// SQLite asks every thousand steps, so unlike interrupt() it also ends a
    /// statement that began after the request. An empty function switches it off.
    void setStopCheck(std::function<bool()> stop);
    QString errorMessage() const;
    sqlite3* handle() const { return db_; }
    QString path() const { return path_; }

    /// Names of the tables in schema order.
    QStringList tables();
    /// Column names of a table as PRAGMA table_info gives them.
    QStringList columns(const QString& table);

private:
    sqlite3* db_ = nullptr;
    QString path_;
    std::function<bool()> stop_;
};

/// A prepared statement. Parameters are numbered from 1, columns from 0.
class Statement {
public:
    Statement(Database& db, const QString& sql);
    ~Statement();
    Statement(Statement&& other) noexcept;
    Statement& operator=(Statement&&) = delete;
    Statement(const Statement&) = delete;

    Statement& bind(int index, const QString& value);  // a null QString binds NULL
    Statement& bind(int index, QStringView value);     // a null view binds NULL
    Statement& bind(int index, std::int64_t value);
    Statement& bind(int index, int value) { return bind(index, static_cast<std::int64_t>(value)); }
    Statement& bind(int index, double value);
    Statement& bind(int index,
                    const QVariant& value);  // invalid or null binds NULL; a QByteArray binds its bytes as text
    Statement& bindNull(int index);
    /// Binds the row's values to parameters 1, 2, ...; texts are read in place,
    /// so the row must stay unchanged until the statement has run.
    Statement& bind(const EncodedRow& row);

    /// Steps once: true when a row is ready, false when done; throws on error.
    bool step();
    /// Steps a statement without result rows to its end.
    void run();
    void reset();
    void clearBindings();

    int columnCount() const;
    /// How many parameters the statement has (the highest number used).
    int parameterCount() const { return static_cast<int>(params_.size()); }
    QString columnName(int col) const;
    /// Column position by name, without regard to case; -1 when absent.
    int columnIndex(const QString& name) const;
    bool isNull(int col) const;
    enum class Type { Integer = 1, Real, Text, Blob, Null };  // SQLite's numbering
    Type type(int col) const;
    QString text(int col) const;  // NULL reads as an empty text
    /// The column's text into a string kept from row to row, so that its
    /// memory is reused; NULL reads as empty.
    void textInto(int col, QString& out) const;
    /// The column's text as UTF-8, valid until the next step; NULL reads as empty.
    QByteArrayView utf8(int col) const;
    double real(int col) const;
    std::int64_t integer(int col) const;
    QVariant value(int col) const;  // NULL gives an invalid QVariant
    QString text(const QString& name) const;
    QVariant value(const QString& name) const;

private:
    void check(int rc) const;
    // Binds text as UTF-8 from a buffer kept per parameter: SQLite reads it in
    // place until the parameter is bound again, so no copy is made per row.
    Statement& bindUtf8(int index, QStringView value);
    // What a parameter holds: a statement reused for row after row binds the
    // same NULLs and texts again, and those binds are left out.
    struct Buffer {
        std::unique_ptr<char[]> data;
        qsizetype size = 0;
        qsizetype capacity = 0;
        char* reserve(qsizetype n);  // keeps nothing of what it held
    };
    struct Param {
        enum State : unsigned char { Null, Text, Other };
        Buffer bound;  // the text SQLite reads, while state is Text
        Buffer next;   // the buffer the next text is written to
        State state = Null;
    };
    Param* param(int index)
    {
        return index >= 1 && static_cast<std::size_t>(index) <= params_.size()
                   ? &params_[static_cast<std::size_t>(index - 1)]
                   : nullptr;
    }
    sqlite3* db_;
    sqlite3_stmt* stmt_ = nullptr;
    std::vector<Param> params_;
    mutable QHash<QString, int> names_;
};

/// BEGIN on construction, ROLLBACK on destruction unless committed.
class Transaction {
public:
    explicit Transaction(Database& db);
    ~Transaction();
    void commit();
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;

private:
    Database& db_;
    bool open_ = true;
};

/// Pins the SQLCipher 3 parameters on a keyed connection so that later
/// SQLCipher versions keep reading the files this one writes.
void applyCipherSettings(Database& db, const QByteArray& key);

}  // namespace platform
