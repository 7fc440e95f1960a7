// SPDX-License-Identifier: GPL-3.0-or-later
// Pure text rules of the camt.053 writer: what the schema accepts, the
// identifiers and time-stamps of a run, and the amount texts.
#pragma once

#include <cstdint>
#include <string_view>

#include <QDateTime>
#include <QString>
#include <QStringView>

#include "export/common/ExportRun.h"

namespace camt053 {

/// The bank dialect of a run; any other value of the setting writes what the import stored.
enum class Dialect { Ing = 1, AbnAmro = 2, Rabobank = 3, Stored = 99 };
Dialect dialectOf(std::int64_t bank);

/// A running number written as an identifier: prefix, the number with leading zeros, suffix.
struct NumberedId {
    const char* prefix = nullptr;  // none: the element is left out
    int digits = 0;
    const char* suffix = "";
    bool written() const { return prefix != nullptr; }
    QString text(std::int64_t number) const;
};

/// A number with leading zeros in ASCII, without a string of its own.
struct PaddedDigits {
    char data[64];
    int size = 0;
    std::string_view view() const { return {data, static_cast<std::size_t>(size)}; }
};
PaddedDigits paddedDigits(std::int64_t number, int digits);

/// What the dialects write where they differ; a block a dialect does not name is left out.
struct DialectTexts {
    Dialect dialect;
    /// An identifier from the run's moment, the account, the stored id and the statement's number.
    using IdText = QString (*)(const QDateTime& now, const QString& account, const QString& stored,
                               std::int64_t number);
    IdText messageId;                   // <GrpHdr><MsgId>, from the first row
    IdText statementId;                 // <Stmt><Id>
    bool pagination = false;            // <MsgPgntn>
    NumberedId sequenceNumber{};        // <ElctrncSeqNb>, from the statement's number
    bool period = false;                // <FrToDt>
    bool accountType = false;           // <Tp><Cd>CACC</Cd></Tp>
    const char* accountName = nullptr;  // <Acct><Nm>
    const char* servicerBic = nullptr;  // <Svcr>
    bool availableBalances = false;     // OPBD, CLAV and FWAV beside PRCD and CLBD
    bool summary = false;               // <TxsSummry>
    bool codeTotals = false;            // <TtlNtriesPerBkTxCd> of each direction
    bool storedEntryRef = false;        // <NtryRef> as imported
    NumberedId entryRef{};              // <NtryRef> from the entry's number
    NumberedId servicerRef{};           // <AcctSvcrRef> from the entry's number
    /// The bank transaction code as imported; otherwise PMNT (or the row's domain), the
    /// direction's family, and the proprietary code and issuer below.
    bool storedTxCode = false;
    bool rowDomain = false;
    const char* proprietaryCode = nullptr;
    const char* proprietaryIssuer = nullptr;
    bool remittance = false;  // <RmtInf><Ustrd>
};
const DialectTexts& dialectTexts(Dialect dialect);

/// The text without the characters XML 1.0 forbids (as escapeXMLdata drops them).
QString withoutForbidden(const QString& text);
/// The first maxChars characters (code points, as the schema counts them).
QString cutTo(const QString& text, int maxChars);
/// Element content: forbidden characters dropped, cut to the schema's maximum, escaped.
/// Empty when nothing is left, so the caller can leave an optional element out.
QString content(const QString& text, int maxChars);
/// Whether withoutForbidden() would drop a character.
bool hasForbidden(QStringView text);
/// Whether content() leaves anything: a character that is not forbidden.
bool hasContent(QStringView text);

using exportrun::isXmlForbidden;
using exportrun::xmlEscapeOf;
/// content(text, maxChars) without a string of its own: runs of characters that
/// stay as they are go to keep(QStringView), escapes to escape(const char*).
template <class Keep, class Escape>
void forEachContentPiece(QStringView text, int maxChars, Keep keep, Escape escape)
{
    const qsizetype n = text.size();
    qsizetype from = 0;  // start of the run not yet handed out
    qsizetype i = 0;
    for (int kept = 0; i < n && kept < maxChars;) {
        const QChar ch = text[i];
        const char16_t u = ch.unicode();
        if (ch.isHighSurrogate() && i + 1 < n && text[i + 1].isLowSurrogate()) {
            i += 2;  // one character of the cut
            ++kept;
            continue;
        }
        const bool dropped = isXmlForbidden(u) || ch.isSurrogate();
        const char* const entity = dropped ? nullptr : xmlEscapeOf(u);
        if (dropped || entity) {
            if (i > from)
                keep(text.sliced(from, i - from));
            if (entity) {
                escape(entity);
                ++kept;
            }
            from = ++i;
            continue;
        }
        ++i;
        ++kept;
    }
    if (i > from)
        keep(text.sliced(from, i - from));
}

/// An IBAN as the schema's pattern has it, with a valid mod-97 check.
bool isIban(QStringView text);
/// A BIC as the schema's pattern has it.
bool isBic(QStringView text);
/// Three capital letters, or empty.
QString currencyCode(const QString& text);
/// A "yyyy-mm-dd" calendar date.
bool isDate(QStringView text);

/// A decimal point, two decimals, no grouping, whatever the locale.
QString amountText(double value);
/// The number with leading zeros to at least the given digits; longer numbers keep all digits.
QString padded(std::int64_t number, int digits);
/// The last count characters, or the whole text when it is shorter.
QString lastChars(const QString& text, int count);

/// yyyy-mm-ddThh:mm:ss.000+01:00: the offset is fixed, as the banks' files have it.
QString creationDateTime(const QDateTime& now);
/// ING: date, "0000000_", date and time, "000".
QString ingMessageId(const QDateTime& now);
/// ING: date and time, "0130000001".
QString ingStatementId(const QDateTime& now);
/// ABN AMRO: last ten characters of the account, ".", yyyy-mm-dd.
QString abnAmroId(const QString& account, const QDateTime& now);
/// Rabobank: "CAMT0530000000000000" and the statement number, four digits at least.
QString rabobankStatementId(std::int64_t statementNumber);

}  // namespace camt053
