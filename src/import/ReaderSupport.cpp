// SPDX-License-Identifier: GPL-3.0-or-later
#include "import/ReaderSupport.h"

#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>

#include "import/mt940/Mt940Report.h"
#include "platform/Concurrency.h"
#include "platform/Database.h"
#include "store/CAMTMT940.h"
#include "store/StatementRows.h"
#include "store/Windows1252.h"

namespace readers {

namespace {
// Turns statement files into ASCII lines and runs a reader over them inside one database
// transaction. readLineFile wraps readFile, which opens the database and the file, calls the
// reader's function and commits; readLines cuts the bytes into lines and toAsciiLine converts
// them, choosing UTF-8 or Windows-1252 line by line. Place carries the current line from the walk
// to the reports. EndSignal marks the end on every way out of readFile.
QString decode(QByteArrayView raw)
{
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = utf8.decode(raw);
    if (!utf8.hasError())
        return text;
    // One byte is one character in Windows-1252, so the text gets the length of raw. The byte E9
    // alone is no valid UTF-8 and becomes U+00E9; the byte 80 takes kHigh[0].
    text.resize(raw.size());
    for (qsizetype i = 0; i < raw.size(); ++i) {
        const auto b = static_cast<unsigned char>(raw[i]);
        text[i] = QChar(b >= 0x80 && b < 0xA0 ? cp1252::kHigh[b - 0x80] : char16_t(b));
    }
    return text;
}

// Letters and signs whose decomposition gives no ASCII letter.
const char* special(char32_t c)
{
    switch (c) {
    case 0x00DF: return "ss";
    case 0x00C6: return "AE";
    case 0x00E6: return "ae";
    case 0x0152: return "OE";
    case 0x0153: return "oe";
    case 0x00D8: return "O";
    case 0x00F8: return "o";
    case 0x0110: return "D";
    case 0x0111: return "d";
    case 0x00D0: return "D";
    case 0x00F0: return "d";
    case 0x0141: return "L";
    case 0x0142: return "l";
    case 0x00DE: return "TH";
    case 0x00FE: return "th";
    case 0x0131: return "i";
    case 0x20AC: return "EUR";
    case 0x00A3: return "GBP";
    case 0x00A0: return " ";
    case 0x00AB:
    case 0x00BB:
    case 0x201C:
    case 0x201D:
    case 0x201E: return "\"";
    case 0x2018:
    case 0x2019:
    case 0x201A:
    case 0x2039:
    case 0x203A:
    case 0x00B4:
    case 0x0060: return "'";
    case 0x2010:
    case 0x2011:
    case 0x2012:
    case 0x2013:
    case 0x2014:
    case 0x2015:
    case 0x00AD: return "-";
    case 0x2026: return "...";
    case 0x2022:
    case 0x00B7: return "*";
    case 0x00D7: return "x";
    case 0x00B0: return "o";
    case 0x00A7: return "S";
    case 0x00A9: return "(C)";
    case 0x00AE: return "(R)";
    case 0x2122: return "TM";
    default: return nullptr;
    }
}

// Appends the ASCII spelling of one code point, or a question mark where there is none. Under
// OnePerCharacter exactly one character is added, so later columns keep their positions: U+00DF
// then gives ? instead of ss.
void appendAscii(QString& out, char32_t c, Width width)
{
    if (const char* s = special(c)) {
        // A spelling of several letters would move the fields after it.
        out += width == Width::OnePerCharacter && s[1] != '\0' ? QLatin1String("?") : QLatin1String(s);
        return;
    }
    // Compatibility decomposition: the base letter of an accented one, the
    // parts of a ligature; the combining marks are left out.
    const QString parts = QString::fromUcs4(&c, 1).normalized(QString::NormalizationForm_KD);
    QString ascii;
    // U+00E9 falls apart into e and a combining accent, which leaves e. The ligature U+FB01 gives
    // fi, or ? under OnePerCharacter. A Greek letter stops the loop at once and gives ?.
    for (QChar p : parts) {
        if (p.unicode() < 0x80)
            ascii += p;
        else if (p.category() != QChar::Mark_NonSpacing)
            break;
    }
    if (ascii.isEmpty() || (width == Width::OnePerCharacter && ascii.size() > 1))
        out += QLatin1Char('?');
    else
        out += ascii;
}
}  // namespace

QString toAsciiLine(QByteArrayView raw, Width width)
{
    // One pass without a branch per byte (the compiler vectorises it): most lines are ASCII.
    unsigned char any = 0;
    for (char b : raw)
        any |= static_cast<unsigned char>(b);
    // The OR of the bytes stays below 0x80 only when no byte has its high bit set, and then no
    // decoding is needed. An empty line passes here too.
    if (any < 0x80)
        return QString::fromLatin1(raw.data(), raw.size());
    const QString text = decode(raw);
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        char32_t c = text[i].unicode();
        // A surrogate pair is one code point, so it is joined first; taken apart, U+1F600 would
        // give two question marks and shift the columns.
        if (text[i].isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
            c = QChar::surrogateToUcs4(text[i], text[i + 1]);
            ++i;
        }
        if (c < 0x80)
            out += QChar(char16_t(c));
        else
            appendAscii(out, c, width);
    }
    return out;
}

std::optional<QStringList> readLines(QIODevice& in, Width width)
{
    QByteArray data = in.readAll();
    // readAll hands back what it got before a failure, so only the error state tells a partial
    // file from a whole one. An empty file gives an empty list, not nullopt.
    if (auto* file = qobject_cast<QFileDevice*>(&in); file && file->error() != QFileDevice::NoError)
        return std::nullopt;
    if (data.startsWith("\xEF\xBB\xBF"))
        data.remove(0, 3);
    QStringList lines;
    qsizetype start = 0;
    const qsizetype n = data.size();
    for (qsizetype i = 0; i < n; ++i) {
        const char c = data[i];
        if (c != '\n' && c != '\r')
            continue;
        lines << toAsciiLine(QByteArrayView(data).sliced(start, i - start), width);
        // CR LF counts as one ending, while two LF in a row leave an empty line between them. A
        // file that ends in a line break gets no empty line after it.
        if (c == '\r' && i + 1 < n && data[i + 1] == '\n')
            ++i;
        start = i + 1;
    }
    if (start < n)
        lines << toAsciiLine(QByteArrayView(data).sliced(start), width);
    return lines;
}

QString lineReport(const Place& place, const QString& fileName, const QString& reason)
{
    QString report = QStringLiteral("Er is een fout opgetreden");
    if (place.line >= 0)
        report += QStringLiteral(" bij regel %1 van totaal %2 regels").arg(place.line + 1).arg(place.lineCount);
    report += QStringLiteral(" in bestand: ") + fileName;
    if (place.lines && place.line >= 0 && place.line < place.lines->size())
        report += QStringLiteral("\n\n") + (*place.lines)[place.line];
    report += QStringLiteral("\n\n") + reason;
    return report;
}

QString entryReport(const EntryFault& fault, qsizetype lineCount, const QString& fileName)
{
    // Fields that are null go into the report as empty, non-null strings.
    auto text = [](const QString& s) { return s.isNull() ? QStringLiteral("") : s; };
    mt940::ReportPlace place;
    place.lineNumber = fault.line + 1;
    place.lineCount = lineCount;
    place.bookingDate = text(fault.date);
    place.amount = text(fault.amount);
    place.fileName = fileName;
    place.statementLine = text(fault.record);
    place.detail = text(fault.reason);
    return mt940::locatedReport(place);
}

void appendReport(const QString& report)
{
    // Reports of several files stand apart as the MT940 reader's do.
    mt940::appendReport(report);
}

void noteAccount(const QString& account)
{
    if (!CAMTMT940::sIBANread.contains(account))
        CAMTMT940::sIBANread << account;
}

// The connection is let go before the flag is set. With release order, a thread that loads true
// with acquire order also sees DBbf already reset.
EndSignal::~EndSignal()
{
    CAMTMT940::DBbf.reset();
    CAMTMT940::bBANKklaar.store(true, std::memory_order_release);
}

void readFile(
    const QString& file, const QString& database,
    const std::function<void(QIODevice& in, const QString& fileName, StatementInserter& ins, Place& place)>& read)
{
    // Declared first and so destroyed last: the transaction is gone before DBbf is reset. It also
    // fires on the early returns, so a database that does not open still ends the reading, without
    // a report.
    EndSignal end;
    try {
        CAMTMT940::DBbf = std::make_shared<platform::Database>(database);
    } catch (const platform::SqlError&) {
        return;
    }
    platform::Database& db = *CAMTMT940::DBbf;
    const QString fileName = QFileInfo(file).fileName();
    platform::Transaction transaction(db);
    CAMTMT940::sBANKstatus = QStringLiteral("START");

    Place place;
    QFile in(file);
    if (!in.open(QIODevice::ReadOnly)) {
        appendReport(lineReport(place, fileName, QStringLiteral("Het bestand kan niet worden gelezen.")));
        return;
    }
    try {
        StatementInserter ins(db);
        read(in, fileName, ins, place);
    } catch (const LineFault& bad) {
        appendReport(lineReport(place, fileName, bad.reason));
    } catch (const platform::SqlError& e) {
        platform::checkpoint();  // an insert stopped by a cancel is no fault of the file
        appendReport(lineReport(place, fileName, QStringLiteral("Fout bij het opslaan: ") + e.message()));
    }
    // What was read before a failure stays, as with the other readers.
    try {
        transaction.commit();
    } catch (const platform::SqlError& e) {
        // A failed commit belongs to no single line, so the report drops the number and the
        // quotation.
        place.line = -1;
        appendReport(lineReport(place, fileName, QStringLiteral("Fout bij het opslaan: ") + e.message()));
    }
}

void readLineFile(const QString& file, const QString& database, Width width,
                  const std::function<void(const QStringList&, const QString&, StatementInserter&, qsizetype&)>& walk)
{
    // Outside the reading, so that a report on a line can still quote it.
    std::optional<QStringList> lines;
    readFile(file, database, [&](QIODevice& in, const QString& fileName, StatementInserter& ins, Place& place) {
        lines = readLines(in, width);
        if (!lines)
            throw LineFault{QStringLiteral("Het bestand kan niet worden gelezen.")};
        place.lines = &*lines;
        place.lineCount = lines->size();
        // The index of the last line, counted from zero: 9 for ten lines, -1 for an empty file.
        CAMTMT940::iBANKtotal = lines->size() - 1;
        CAMTMT940::sBANKstatus = QStringLiteral("TRAN");
        // place.line goes by reference, so the line the walk last set before it throws is the one
        // the report names.
        walk(*lines, fileName, ins, place.line);
    });
}

}  // namespace readers
