// SPDX-License-Identifier: GPL-3.0-or-later
#include "import/ReaderSupport.h"

#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>

#include "platform/Concurrency.h"
#include "platform/Database.h"
#include "store/CAMTMT940.h"
#include "store/StatementRows.h"

namespace readers {

namespace {
// Windows-1252 at 0x80-0x9F; the five unused bytes keep their Latin-1 value.
constexpr char16_t kCp1252High[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};
}  // namespace

QString decodeLine(const QByteArray& bytes)
{
    bool ascii = true;
    for (const char c : bytes) {
        if (static_cast<unsigned char>(c) >= 0x80) {
            ascii = false;
            break;
        }
    }
    if (ascii)
        return QString::fromLatin1(bytes);
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = utf8.decode(bytes);
    if (!utf8.hasError())
        return text;
    text.clear();
    text.reserve(bytes.size());
    for (const char c : bytes) {
        const auto b = static_cast<unsigned char>(c);
        text += QChar(b >= 0x80 && b < 0xA0 ? kCp1252High[b - 0x80] : char16_t(b));
    }
    return text;
}

std::optional<QStringList> readLines(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    QByteArray data = file.readAll();
    if (file.error() != QFileDevice::NoError)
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
        lines << decodeLine(data.mid(start, i - start));
        if (c == '\r' && i + 1 < n && data[i + 1] == '\n')
            ++i;
        start = i + 1;
    }
    if (start < n)
        lines << decodeLine(data.mid(start));
    return lines;
}

QString lineReport(qsizetype line, const QStringList& lines, const QString& fileName, const QString& reason)
{
    QString report = QStringLiteral("Er is een fout opgetreden");
    if (line >= 0)
        report += QStringLiteral(" bij regel %1 van totaal %2 regels").arg(line + 1).arg(lines.size());
    report += QStringLiteral(" in bestand: ") + fileName;
    if (line >= 0 && line < lines.size())
        report += QStringLiteral("\n\n") + lines[line];
    report += QStringLiteral("\n\n") + reason;
    return report;
}

void appendReport(const QString& report)
{
    // Reports of several files stand apart as the MT940 reader's do.
    if (!CAMTMT940::sERROR.isEmpty())
        CAMTMT940::sERROR += QStringLiteral("\n\n") + QString(87, QLatin1Char('-')) + QStringLiteral("\n\n");
    CAMTMT940::sERROR += report;
}

void noteAccount(const QString& account)
{
    if (!CAMTMT940::sIBANread.contains(account))
        CAMTMT940::sIBANread << account;
}

EndSignal::~EndSignal()
{
    CAMTMT940::DBbf.reset();
    CAMTMT940::bBANKklaar.store(true, std::memory_order_release);
}

void readLineFile(const QString& file, const QString& database,
                  const std::function<void(const QStringList&, const QString&, StatementInserter&, qsizetype&)>& walk)
{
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

    const auto read = readLines(file);
    if (!read) {
        appendReport(lineReport(-1, {}, fileName, QStringLiteral("Het bestand kan niet worden gelezen.")));
        return;
    }
    const QStringList& lines = *read;
    CAMTMT940::iBANKtotal = lines.size() - 1;
    CAMTMT940::sBANKstatus = QStringLiteral("TRAN");

    qsizetype at = -1;
    try {
        StatementInserter ins(db);
        walk(lines, fileName, ins, at);
    } catch (const LineFault& bad) {
        appendReport(lineReport(at, lines, fileName, bad.reason));
    } catch (const platform::SqlError& e) {
        platform::checkpoint();  // an insert stopped by a cancel is no fault of the file
        appendReport(lineReport(at, lines, fileName, QStringLiteral("Fout bij het opslaan: ") + e.message()));
    }
    // What was read before a failure stays, as with the other readers.
    try {
        transaction.commit();
    } catch (const platform::SqlError& e) {
        appendReport(lineReport(-1, lines, fileName, QStringLiteral("Fout bij het opslaan: ") + e.message()));
    }
}

}  // namespace readers
