// SPDX-License-Identifier: GPL-3.0-or-later
// What the line-based statement readers share: reading a file as text lines,
// the located error report, and the end signal for the import driver.
#pragma once

#include <functional>
#include <optional>

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringList>

class QIODevice;
class StatementInserter;

namespace readers {

/// A value a reader cannot take: stops the file with a report on its line.
struct LineFault {
    QString reason;
};

/// How many characters an ASCII form may take: as many as its usual spelling
/// needs, or one, for records whose fields stand at fixed positions.
enum class Width { Spelled, OnePerCharacter };

/// One line of bank text in ASCII. Valid UTF-8 is read as UTF-8, anything else
/// as Windows-1252; accented letters lose their accent, a few letters and signs
/// become their usual ASCII spelling ("ss", "EUR", quotes, dashes), and any
/// other character becomes "?", so no byte disappears without a trace. With
/// Width::OnePerCharacter a spelling of more than one character is "?" as well.
QString toAsciiLine(QByteArrayView raw, Width width = Width::Spelled);

/// The lines of a file in ASCII, without their breaks (CR LF, LF or CR); a
/// break at the very end opens no further line. Empty when the file cannot be read.
std::optional<QStringList> readLines(QIODevice& in, Width width);

/// Where a reader stands in its file, for a report.
struct Place {
    qsizetype line = -1;  ///< 0-based; -1 before the first line
    qsizetype lineCount = 0;
    const QStringList* lines = nullptr;  ///< the file's lines, when the reader holds them
};

/// "Er is een fout opgetreden bij regel N van totaal M regels in bestand: F",
/// an empty line, the line's text (when the reader holds it), an empty line and
/// the reason. A place before the first line leaves out the line part.
QString lineReport(const Place& place, const QString& fileName, const QString& reason);

/// An entry, a balance or a record that is not stored, and why.
struct EntryFault {
    qsizetype line = -1;  ///< 0-based
    QString date;         ///< the entry's date as far as it was read
    QString amount;       ///< its amount likewise
    QString record;       ///< the text of the line
    QString reason;
};

/// The report of a fault in the MT940 reader's located form: "Er is een fout
/// opgetreden bij regel N van totaal M regels. Dit betreft transactie met
/// datum : D en met bedrag : A en in bestand: F", an empty line, the record, an
/// empty line and the reason.
QString entryReport(const EntryFault& fault, qsizetype lineCount, const QString& fileName);

/// Appends a report to CAMTMT940::sERROR, after the separator when it already holds one.
void appendReport(const QString& report);

/// Appends the account to CAMTMT940::sIBANread when the list does not hold it yet.
void noteAccount(const QString& account);

/// Sets CAMTMT940::bBANKklaar (release) and drops the reader's connection
/// when the reader ends, however it ends.
class EndSignal {
public:
    EndSignal() = default;
    ~EndSignal();
    EndSignal(const EndSignal&) = delete;
    EndSignal& operator=(const EndSignal&) = delete;
};

/// The frame of a reader: one connection on CAMTMT940::DBbf and one transaction
/// for the file. `read` reads the open file and keeps `place` where it is; a
/// LineFault or a failing insert ends the file with a report there, and what
/// was read before it stays.
void readFile(
    const QString& file, const QString& database,
    const std::function<void(QIODevice& in, const QString& fileName, StatementInserter& ins, Place& place)>& read);

/// readFile() for a reader that walks the ASCII lines of its file; `walk` keeps
/// `at` on the line it is at.
void readLineFile(const QString& file, const QString& database, Width width,
                  const std::function<void(const QStringList& lines, const QString& fileName, StatementInserter& ins,
                                           qsizetype& at)>& walk);

}  // namespace readers
