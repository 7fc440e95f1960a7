// SPDX-License-Identifier: GPL-3.0-or-later
// Recognises a bank file by its first bytes, never by its name.
#include <QFile>
#include <QFileInfo>

#include "store/CAMTMT940.h"
#include "store/Formats.h"

namespace {

constexpr qint64 kHeadSize = 5000;

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// A camt.052 report: the group header follows the document element, with only
// white space between them, however the writer laid the file out.
bool hasAccountReportHeader(const QByteArray& head)
{
    static const QByteArray open = "<bktocstmracctrpt>";
    static const QByteArray next = "<grphdr>";
    for (qsizetype at = head.indexOf(open); at >= 0; at = head.indexOf(open, at + 1)) {
        qsizetype i = at + open.size();
        while (i < head.size() && isBlank(head.at(i)))
            ++i;
        if (head.mid(i, next.size()) == next)
            return true;
    }
    return false;
}

}  // namespace

namespace CAMTMT940 {

QString sGetTypeBank(std::int64_t index)
{
    const QString unknown = QLatin1String(formats::kUnknown);
    if (index < 0 || index >= fBankFiles.size())
        return unknown;
    const QString path = fBankFiles.at(static_cast<qsizetype>(index));
    if (!QFileInfo(path).isFile())
        return unknown;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return unknown;
    // A UTF-8 byte-order mark is no part of the content: the CODA test counts
    // positions from the first record's first character.
    QByteArray raw = file.read(kHeadSize + 3);
    file.close();
    if (raw.startsWith("\xEF\xBB\xBF"))
        raw.remove(0, 3);
    raw.truncate(kHeadSize);
    if (raw.isEmpty())
        return unknown;
    // Letters compared without regard to case; the bytes are not decoded.
    const QByteArray head = raw.toLower();
    if (head.contains("tocstmrstmt><grphdr>") || head.contains("xsd:camt.053") || head.contains("xsd:camt.054") ||
        hasAccountReportHeader(head))
        return QLatin1String(formats::kCamt053);
    if (head.contains(":100") && head.contains(":ofxsgml"))
        return QLatin1String(formats::kOfx);
    if (head.contains(":20:") && head.contains(":25:"))
        return QLatin1String(formats::kMt940);
    if (raw.size() >= 128 && raw.startsWith("00000") && raw.at(127) == '2')
        return QLatin1String(formats::kCoda);
    return unknown;
}

}  // namespace CAMTMT940
