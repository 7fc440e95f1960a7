// SPDX-License-Identifier: GPL-3.0-or-later
#include "import/camt/Camt053reader.h"

#include <algorithm>
#include <cmath>

#include <QStringDecoder>

#include "import/camt/CamtDrops.h"
#include "import/mt940/Mt940Values.h"
#include "platform/Concurrency.h"
#include "store/CAMTMT940.h"
#include "store/DECLenFUNCT.h"
#include "store/Numbers.h"

using std::string_view;
namespace ph = camt::phase;

namespace {

bool isMessage(string_view n)
{
    // The account statement, the account report and the debit/credit notification share one path
    // from here on: the container's name is checked once, and no later phase tells the three
    // apart.
    return n == "BkToCstmrStmt" || n == "BkToCstmrAcctRpt" || n == "BkToCstmrDbtCdtNtfctn";
}
bool isStatement(string_view n) { return n == "Stmt" || n == "Rpt" || n == "Ntfctn"; }
// RmtInf counts as a party block so that it opens the same phase as RltdPties and RltdAgts. That
// is why storeLeaf() looks for Ustrd under kParties, and why the end of any of the three leads
// back to the detail.
bool isPartyBlock(string_view n) { return n == "RltdPties" || n == "RltdAgts" || n == "RmtInf"; }
bool isPartySide(string_view n) { return n == "Cdtr" || n == "Dbtr"; }

// Element names are compared without their prefix: <ns2:Ntry> is an Ntry.
string_view localName(string_view name)
{
    // The last colon counts. A name without a prefix comes back whole. The result is a view into
    // the caller's text, so it lives no longer than that text.
    const auto colon = name.rfind(':');
    return colon == string_view::npos ? name : name.substr(colon + 1);
}

// A non-null empty text: stored as '' where NULL would mean "never set".
QString emptyText() { return QStringLiteral(""); }

// Takes an invalid value, NULL and '' alike as empty. isUnset() is narrower: '' counts as set
// there. Columns reset to '' therefore need this test, and columns reset to NULL can use either.
bool isEmptyText(const QVariant& v) { return !v.isValid() || v.isNull() || v.toString().isEmpty(); }

// The file's bytes as text; bytes that are no UTF-8 are kept as they stood.
QVariant textOf(const QByteArray& bytes)
{
    if (bytes.isEmpty())
        return emptyText();
    bool ascii = true;
    for (char c : bytes)
        ascii = ascii && static_cast<unsigned char>(c) < 128;
    // Pure ASCII reads the same in Latin-1 and UTF-8, so most values skip the decoder and its
    // error check.
    if (ascii)
        return QString::fromLatin1(bytes);
    // Stateless makes a multi-byte sequence that is cut off at the end count as an error instead
    // of being held back for a next call. Such a value then takes the byte branch below and is not
    // shortened.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString s = decoder.decode(bytes);
    if (decoder.hasError())
        return bytes;
    return s;
}

bool isXmlSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// Amounts with the strict number reader; what it cannot read stays text (never an invented 0).
QVariant numberOf(const QByteArray& bytes)
{
    // Narrows the range [b, e) from both ends. For "\n 12.50 " b stops at 2 and e at 7, so "12.50"
    // is parsed. Text of white space only leaves an empty range.
    qsizetype b = 0;
    qsizetype e = bytes.size();
    while (b < e && isXmlSpace(bytes[b]))
        ++b;
    while (e > b && isXmlSpace(bytes[e - 1]))
        --e;
    if (const auto v = numbers::parseDecimal(QString::fromLatin1(bytes.constData() + b, e - b)))
        return *v;
    // The fallback returns the untrimmed text, so a caller has to check that the type is Double
    // before it calculates with the result, as storeLeaf() does for NbOfNtries.
    return textOf(bytes);
}

// An amount as the formats allow it: the strict number reader's, with at most
// 15 digits before the decimal point.
std::optional<double> readableAmount(const QByteArray& bytes)
{
    const QByteArray t = bytes.trimmed();
    // Skips a sign and leading zeros so that only significant digits count towards the limit.
    // "-000012.50" has two whole digits and passes; "1234567890123456" has sixteen and is refused.
    // A double holds every whole number of 15 digits exactly, but not every one of 16.
    qsizetype i = t.startsWith('+') || t.startsWith('-') ? 1 : 0;
    while (i < t.size() && t[i] == '0')
        ++i;
    qsizetype whole = 0;
    while (i + whole < t.size() && t[i + whole] >= '0' && t[i + whole] <= '9')
        ++whole;
    if (whole > 15)
        return std::nullopt;
    // The count above only limits the size. Whether the whole text is a number, including what
    // follows the digits, is decided here.
    return numbers::parseDecimal(QString::fromLatin1(t));
}

// The calendar date of an xs:date ("2024-01-05", also with a time zone) or of
// an xs:dateTime ("2024-01-05T10:00:00+01:00" is 5 January); nothing for
// any other text.
QVariant calendarDateOf(const QByteArray& bytes, bool withTime)
{
    // The first ten characters are the date and the rest is only checked for form.
    // "2024-01-05+01:00" leaves "+01:00", six characters with a colon at index 3, and passes as a
    // date. The zone is dropped without shifting the day.
    const QByteArray t = bytes.trimmed();
    const QByteArray rest = t.mid(10);
    const bool zone = rest.isEmpty() || rest == "Z" ||
                      (rest.size() == 6 && (rest[0] == '+' || rest[0] == '-') && rest[3] == ':');
    // The two forms exclude each other: a Dt with a time part is refused, and so is a DtTm without
    // its "T". The invalid value returned here is what date() turns into a fault.
    if (withTime ? !rest.startsWith('T') : !zone)
        return {};
    if (const auto date = DECLenFUNCT::bankDate(QString::fromLatin1(t.left(10))))
        return *date;
    return {};
}

bool isUnset(const QVariant& v) { return !v.isValid() || v.isNull(); }

// The number of digits after the decimal point of an amount as the file writes it.
int decimalsIn(const QByteArray& bytes)
{
    // "12.50" gives 2, "100" gives 0 and "12.345 " gives 3, because counting stops at the first
    // character that is no digit. Trailing zeros count, as they show the precision the file writes
    // in.
    const qsizetype point = bytes.indexOf('.');
    if (point < 0)
        return 0;
    int n = 0;
    for (qsizetype i = point + 1; i < bytes.size() && bytes[i] >= '0' && bytes[i] <= '9'; ++i)
        ++n;
    return n;
}

// Reset to '' at the start of an entry and again at each TxDtls, so a detail takes nothing from
// the detail before it. A column that is filled per detail belongs in this list.
constexpr int kDetailColumns[] = {
    tx::RefsMsgId, tx::RefsAcctSvcrRef, tx::RefsEndToEndId, tx::RefsMndtId, tx::AmtDtlsAmt,   tx::PartyType,
    tx::PartyNm,   tx::PartyIBAN,       tx::PartyBIC,       tx::PartyCtry,  tx::PartyAdress,  tx::PartyUltmtNm,
    tx::Ustrd,     tx::InitgPtyNm,      tx::PrtryTp,        tx::PrvtId,     tx::AddtlNtryInf, tx::InstdAmt,
    tx::SrcCcy,    tx::TrgtCcy,         tx::UnitCcy,        tx::XchgRate,   tx::PrtryAmtTp};

// Emptied at every entry, so that no entry inherits the dates, reference or codes of the one before.
constexpr int kEntryColumns[] = {tx::NtryRef, tx::Amt,    tx::CdtDbtInd, tx::BookgDt, tx::ValDt,
                                 tx::DomnCd,  tx::FmlyCd, tx::SubFmlyCd, tx::PrtryCd, tx::PrtryIssr};

// Reset to NULL at each statement. The columns from GrpHdr are left out on purpose of this list:
// they hold for all statements of a message and go only when messageStart() clears the whole row.
constexpr int kStatementColumns[] = {tx::StmtId,   tx::StmtElctrncSeqNb, tx::StmtCreDtTm,
                                     tx::StmtIBAN, tx::StmtCcy,          tx::StmtBIC};

}  // namespace

// names_ grows to the deepest nesting met and keeps its strings, so room for 32 levels spares most
// files a reallocation.
Camt053reader::Camt053reader(platform::Database& db) : db_(db) { names_.reserve(32); }

bool Camt053reader::IsEventImplemented(string_view event) const
{
    return event == "StartElement" || event == "EndElement" || event == "Characters";
}

void Camt053reader::ResetDBtransaction()
{
    // Writes '' and not NULL. detailEnd() tests AmtDtlsAmt with isEmptyText() for this reason,
    // since isUnset() would take the emptied column for a filled one.
    for (int c : kDetailColumns)
        DBtransaction[c] = emptyText();
}

void Camt053reader::ForgetConsumedDrops() { camt::forgetConsumed({CAMTMT940::sDROP, CAMTMT940::iDROP}, dropHead_); }

void Camt053reader::push(string_view name)
{
    // depth_ marks the current level, not names_.size(): entries from depth_ upward are leftovers
    // of closed elements. Their strings are reused, so only a new deepest level adds one.
    if (static_cast<std::size_t>(depth_) == names_.size())
        names_.emplace_back(name);
    else
        names_[static_cast<std::size_t>(depth_)].assign(name);
    ++depth_;
}

std::string_view Camt053reader::parentName(int up) const
{
    // Level 0 is the current element, 1 its parent. With Document, BkToCstmrStmt, Stmt, Ntry and
    // Amt open, depth_ is 5 and parentName(1) reads index 3, Ntry. Above the root the result is an
    // empty name, which matches no comparison.
    const int i = depth_ - 1 - up;
    return i >= 0 ? string_view(names_[static_cast<std::size_t>(i)]) : string_view();
}

void Camt053reader::leaf(string_view name)
{
    // A new leaf replaces the one before it, so of nested elements only the innermost keeps its
    // text. For Id around IBAN, IBAN takes over, and the end of Id finds no leaf left to store.
    // Depth and phase are noted for the check in EndElement().
    leaf_.assign(name);
    leafDepth_ = depth_;
    leafPhase_ = CAMTMT940::iXMLfase;
    CAMTMT940::sXMLtag = QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size()));
    sDataIN.truncate(0);
}

QVariant Camt053reader::text() const { return textOf(sDataIN); }

QVariant Camt053reader::number() const { return numberOf(sDataIN); }

QVariant Camt053reader::amount(Fault& fault, bool* bad)
{
    // Keeps the largest number of decimals seen since the entry began; shareRemainder() takes its
    // unit from it. Exchange rates go straight to decimal(), because a rate such as 1.08345 would
    // otherwise make the shares finer than the amounts.
    amountDecimals_ = std::max(amountDecimals_, decimalsIn(sDataIN));
    return decimal(fault, bad);
}

QVariant Camt053reader::decimal(Fault& fault, bool* bad)
{
    if (const auto v = readableAmount(sDataIN))
        return *v;
    // The fault tells what to report, `bad` tells how much is lost. Entry and details share
    // entryFault_, so the flag passed in decides whether the whole entry or one detail is dropped.
    // Balances pass no flag, as balanceEnd() looks at the fault itself.
    noteFault(fault);
    if (bad)
        *bad = true;
    return text();  // only for the report: the row is not stored
}

QVariant Camt053reader::date(Fault& fault, bool withTime, bool* bad)
{
    const QVariant d = calendarDateOf(sDataIN, withTime);
    if (d.isValid())
        return d;
    // The text returned after this is neither invalid nor null, so the column counts as set: a
    // DtTm that follows an unreadable Dt does not take its place.
    noteFault(fault);
    if (bad)
        *bad = true;
    return text();
}

void Camt053reader::noteFault(Fault& fault)
{
    // Only the first fault of an entry or balance is kept, so each gives at most one report. Later
    // faults still set their `bad` flag, because the callers do that themselves.
    if (fault.seen)
        return;
    fault.seen = true;
    fault.line = CurrentLineNumber();
    const QString name = QString::fromUtf8(leaf_.data(), static_cast<qsizetype>(leaf_.size()));
    // Rebuilt from the leaf's name and text, for example <Amt>abc</Amt>. Prefix and attributes are
    // not part of it. It has to happen before EndElement() clears leaf_.
    fault.element = u'<' + name + u'>' + text().toString() + QStringLiteral("</") + name + u'>';
}

void Camt053reader::queueFault(const Fault& fault, const QVariant& date, const QVariant& amount)
{
    // The report waits in faults_ because it names the total number of lines, which is passed in
    // only later, to ReportFaults(). A date or amount that was not read becomes an empty text.
    mt940::ReportPlace place;
    place.lineNumber = fault.line;
    place.bookingDate = date.isValid() ? date.toString() : QString();
    place.amount = amount.isValid() ? amount.toString() : QString();
    place.fileName = sFileName;
    place.statementLine = fault.element;
    faults_.push_back(place);
}

void Camt053reader::ReportFaults(qsizetype lineCount)
{
    // Reports come out in the order in which the faults were queued. Clearing the list afterwards
    // keeps a second call from repeating them.
    for (mt940::ReportPlace& place : faults_) {
        place.lineCount = lineCount;
        mt940::appendReport(mt940::locatedReport(place));
    }
    faults_.clear();
}

void Camt053reader::StartElement(string_view name)
{
    // Text is collected only between a start tag and the next end tag. The white space between a
    // closing tag and the next opening one is thus ignored.
    bData = true;
    const string_view n = localName(name);
    // The name goes on the stack before the switch, so within it parentName(1) is the parent of
    // the element that starts. An element that matches no branch still takes its level, which
    // keeps the depths right at its end.
    push(n);
    std::int64_t& phase = CAMTMT940::iXMLfase;
    switch (phase) {
    case ph::kOutside:
        if (n == "Document")
            phase = ph::kDocument;
        break;
    case ph::kDocument:
        if (isMessage(n)) {
            messageStart();
            phase = ph::kMessage;
        }
        break;
    case ph::kMessage:
        if (n == "GrpHdr") {
            CAMTMT940::sBANKstatus = QStringLiteral("TRAN");
            phase = ph::kGroupHeader;
        } else if (isStatement(n)) {
            statementStart();
            phase = ph::kStatement;
        }
        break;
    case ph::kGroupHeader:
    case ph::kStatement:
        if (n == "Ntry") {
            entryStart();
            phase = ph::kEntry;
        } else if (n == "Acct") {
            phase = ph::kAccount;
        } else if (n == "Bal") {
            balanceStart();
            phase = ph::kBalance;
        } else if (n == "TxsSummry") {
            phase = ph::kSummary;
        } else {
            // Every other element is only a candidate for a value; storeLeaf() decides by name and
            // parent whether it has a column.
            leaf(n);
        }
        break;
    case ph::kAccount:
        // Only the account's own Acct/Id/Othr: the owner's or servicer's identification is no account.
        if (n == "Othr" && parentName(1) == "Id" && parentName(2) == "Acct")
            phase = ph::kAccountOther;
        else
            leaf(n);
        break;
    case ph::kEntry:
        // An attribute can be read only while its start tag is handled, so the currency is taken
        // here and not when the amount is stored.
        if (n == "Amt" && parentName(1) == "Ntry")
            currencyOfAmount();
        if (n == "BookgDt" || n == "ValDt") {
            // Dt and DtTm have the same names under both dates. sDateType remembers which of the
            // two opened the block, and storeLeaf() picks the column by it.
            sDateType = QString::fromLatin1(n.data(), static_cast<qsizetype>(n.size()));
            phase = ph::kEntryDate;
        } else if (n == "BkTxCd") {
            phase = ph::kBankCode;
        } else if (n == "NtryDtls") {
            phase = ph::kEntryDetails;
        } else {
            leaf(n);
        }
        break;
    case ph::kBankCode:
        if (n == "Domn")
            phase = ph::kDomain;
        else if (n == "Prtry")
            phase = ph::kBankProprietary;
        break;
    case ph::kDomain:
        leaf(n);
        // Cd occurs directly in Domn and again in Fmly. While sDateType holds "Fmly" a Cd goes to
        // FmlyCd; with any other content, even a date's name left from before, it goes to DomnCd.
        if (n == "Fmly")
            sDateType = QStringLiteral("Fmly");
        break;
    case ph::kEntryDetails:
        if (n == "TxDtls") {
            detailStart();
            phase = ph::kDetail;
        } else if (n == "Btch") {
            // A batch gets its own phase so that its totals are passed over. No leaf starts there,
            // and so nothing of it reaches a column.
            phase = ph::kBatch;
        }
        break;
    case ph::kDetail:
        if (n == "Refs" || n == "AmtDtls")
            phase = ph::kReferences;
        else if (isPartyBlock(n))
            phase = ph::kParties;
        else if ((n == "Amt" || n == "CdtDbtInd") && parentName(1) == "TxDtls")
            leaf(n);  // the detail's own amount and direction (camt versions from .04 on)
        break;
    case ph::kBatch: break;
    case ph::kReferences:
        // Amt occurs in several blocks of AmtDtls. InstdAmt and PrtryAmt get phases of their own,
        // so their values go to other columns than the Amt of TxAmt.
        if (n == "PrtryAmt")
            phase = ph::kProprietaryAmount;
        else if (n == "InstdAmt")
            phase = ph::kInstructedAmount;
        else if (n == "CcyXchg")
            phase = ph::kExchange;
        else
            leaf(n);
        break;
    case ph::kParties: {
        // Only blocks directly inside RltdPties or RltdAgts: a tax remittance's Cdtr is no counterparty.
        const bool direct = isPartyBlock(parentName(1));
        if (direct && isPartySide(n)) {
            // side_ is where the values of this block go until it closes. The flag `named` is set
            // only here, so a side known just by its bank or account leaves PartyType empty. The
            // address starts afresh, or its lines would be joined to those of an earlier block.
            side_ = &sideOf(n);
            side_->seen = side_->named = true;
            side_->adr.clear();
            side_->hasAdr = false;
            lastSide_ = side_;
            agent_ = false;
            phase = ph::kParty;
        } else if (direct && (n == "CdtrAgt" || n == "DbtrAgt")) {
            // A bank makes its side present but does not become lastSide_. Without a direction the
            // choice then falls first on a side that has a name or an account. While agent_ is
            // set, storeLeaf() takes nothing but the BIC.
            side_ = &sideOf(n);
            side_->seen = true;
            agent_ = true;
            phase = ph::kParty;
        } else if (direct && (n == "DbtrAcct" || n == "CdtrAcct")) {
            side_ = &sideOf(n);
            side_->seen = true;
            lastSide_ = side_;
            phase = ph::kPartyAccount;
        } else if (direct && n == "Prtry") {
            phase = ph::kProprietary;
        } else if (direct && n == "UltmtDbtr") {
            phase = ph::kUltimateDebtor;
        } else if (direct && n == "InitgPty") {
            phase = ph::kInitiatingParty;
        } else {
            leaf(n);
        }
        break;
    }
    case ph::kPartyAccount:
        if (n == "Othr")
            phase = ph::kPartyAccountOther;
        else
            leaf(n);
        break;
    case ph::kProprietary:
        if (n == "Othr")
            phase = ph::kProprietaryOther;
        else
            leaf(n);
        break;
    case ph::kSummary:
        if (n == "TtlNtries")
            phase = ph::kSummaryEntries;
        else
            leaf(n);
        break;
    case ph::kBalance:
        if (n == "Amt" && parentName(1) == "Bal")
            currencyOfAmount();
        leaf(n);
        break;
    case ph::kAccountOther:
    case ph::kEntryDate:
    case ph::kBankProprietary:
    case ph::kParty:
    case ph::kUltimateDebtor:
    case ph::kPartyAccountOther:
    case ph::kProprietaryOther:
    case ph::kSummaryEntries:
    case ph::kInitiatingParty:
    case ph::kProprietaryAmount:
    case ph::kInstructedAmount:
    case ph::kExchange: leaf(n); break;
    default: break;
    }
}

void Camt053reader::EndElement(string_view name)
{
    // The order below matters. The value is stored first, while phase and names are still those of
    // its element; then the block may close, which can write a row; the level goes last, since
    // parentName() counts from it.
    bData = false;
    const string_view n = localName(name);
    // A value counts only at the end of its own element and in the block where it began:
    // a leaf left over from an inner block never fills a column of an outer one.
    if (!leaf_.empty() && leafDepth_ == depth_) {
        if (leafPhase_ == CAMTMT940::iXMLfase)
            storeLeaf();
        leaf_.clear();
        leafDepth_ = -1;
        CAMTMT940::sXMLtag.clear();
    }
    exitBlock(n);
    // The test keeps the depth from going below zero, where it would index names_ outside its
    // range.
    if (depth_ > 0)
        --depth_;
}

void Camt053reader::exitBlock(string_view n)
{
    std::int64_t& phase = CAMTMT940::iXMLfase;
    // A phase ends only on the name that opened it, so the end tags of elements inside a block
    // pass without effect. Where a row is due, the ...End() method runs before the phase changes.
    switch (phase) {
    case ph::kGroupHeader:
        if (n == "GrpHdr")
            phase = ph::kMessage;
        break;
    case ph::kStatement:
        if (isStatement(n))
            phase = ph::kMessage;
        break;
    case ph::kAccount:
        if (n == "Acct")
            phase = ph::kStatement;
        break;
    case ph::kAccountOther:
        if (n == "Othr")
            phase = ph::kAccount;
        break;
    case ph::kEntry:
        if (n == "Ntry") {
            entryEnd();
            phase = ph::kStatement;
        }
        break;
    case ph::kEntryDate:
        if (n == "BookgDt" || n == "ValDt")
            phase = ph::kEntry;
        break;
    case ph::kBankCode:
        if (n == "BkTxCd")
            phase = ph::kEntry;
        break;
    case ph::kDomain:
        // Without this a Cd that follows the family inside Domn would still be filed as the
        // family's code.
        if (n == "Fmly")
            sDateType.clear();
        if (n == "Domn")
            phase = ph::kBankCode;
        break;
    case ph::kBankProprietary:
        if (n == "Prtry")
            phase = ph::kBankCode;
        break;
    case ph::kEntryDetails:
        if (n == "NtryDtls")
            phase = ph::kEntry;
        break;
    case ph::kDetail:
        if (n == "TxDtls") {
            detailEnd();
            phase = ph::kEntryDetails;
        }
        break;
    case ph::kBatch:
        if (n == "Btch")
            phase = ph::kEntryDetails;
        break;
    case ph::kReferences:
        if (n == "Refs" || n == "AmtDtls")
            phase = ph::kDetail;
        break;
    case ph::kParties:
        if (isPartyBlock(n))
            phase = ph::kDetail;
        break;
    case ph::kParty:
        if (n == "Cdtr" || n == "Dbtr" || n == "CdtrAgt" || n == "DbtrAgt") {
            // side_ goes at the end of the block, so no later value lands in this party. lastSide_
            // stays, because applyParty() needs it once the whole detail is read.
            side_ = nullptr;
            agent_ = false;
            phase = ph::kParties;
        }
        break;
    case ph::kUltimateDebtor:
        if (n == "UltmtDbtr")
            phase = ph::kParties;
        break;
    case ph::kPartyAccount:
        if (n == "DbtrAcct" || n == "CdtrAcct") {
            // Only the target is dropped; the account number stays in debtor_ or creditor_ until
            // detailEnd(), where party, bank and account of one side form one row.
            side_ = nullptr;
            phase = ph::kParties;
        }
        break;
    case ph::kPartyAccountOther:
        if (n == "Othr")
            phase = ph::kPartyAccount;
        break;
    case ph::kProprietary:
        if (n == "Prtry")
            phase = ph::kParties;
        break;
    case ph::kProprietaryOther:
        if (n == "Othr")
            phase = ph::kProprietary;
        break;
    case ph::kBalance:
        if (n == "Bal") {
            balanceEnd();
            phase = ph::kStatement;
        }
        break;
    case ph::kSummary:
        if (n == "TxsSummry")
            phase = ph::kStatement;
        break;
    case ph::kSummaryEntries:
        if (n == "TtlNtries")
            phase = ph::kSummary;
        break;
    case ph::kInitiatingParty:
        if (n == "InitgPty")
            phase = ph::kParties;
        break;
    case ph::kProprietaryAmount:
        if (n == "PrtryAmt")
            phase = ph::kReferences;
        break;
    case ph::kInstructedAmount:
        if (n == "InstdAmt")
            phase = ph::kReferences;
        break;
    case ph::kExchange:
        if (n == "CcyXchg")
            phase = ph::kReferences;
        break;
    default: break;
    }
}

void Camt053reader::storeLeaf()
{
    const string_view l = leaf_;
    // This runs before the level is taken off, so parentName(0) is the leaf itself and this is the
    // element around it.
    const string_view parent = parentName(1);
    TransactionRow& t = DBtransaction;
    switch (CAMTMT940::iXMLfase) {
    case ph::kGroupHeader:
        // GrpHdr's own identification and time, not those of OrgnlBizQry inside it.
        if (l == "MsgId" && parent == "GrpHdr")
            t[tx::MsgId] = text();
        else if (l == "CreDtTm" && parent == "GrpHdr")
            t[tx::CreDtTm] = text();
        else if (l == "Nm")
            t[tx::Nm] = text();
        break;
    case ph::kStatement:
        if (l == "Id" && isStatement(parent)) {
            // The identification goes into both rows, since balances are stored from DBbalans and
            // entries from DBtransaction, each without looking at the other.
            t[tx::StmtId] = text();
            DBbalans[bal::StmtId] = text();
        } else if (l == "ElctrncSeqNb" && isStatement(parent)) {
            t[tx::StmtElctrncSeqNb] = text();
            DBbalans[bal::StmtElctrncSeqNb] = text();
        } else if (l == "CreDtTm" && isStatement(parent)) {
            t[tx::StmtCreDtTm] = text();
        } else if (l == "Ccy") {
            t[tx::StmtCcy] = text();
        } else if (l == "BIC") {
            t[tx::StmtBIC] = text();
        }
        break;
    case ph::kAccount:
        if (l == "IBAN")
            account(text());
        else if (l == "Ccy" && parent == "Acct")
            t[tx::StmtCcy] = text();
        break;
    case ph::kAccountOther:
        if (l == "Id" && parent == "Othr")
            account(text());
        break;
    case ph::kEntry:
        // The entry's own elements only: an Amt or CdtDbtInd of its charges,
        // interest or availability is no entry amount.
        if (parent != "Ntry")
            break;
        if (l == "NtryRef") {
            t[tx::NtryRef] = text();
        } else if (l == "Amt") {
            // An unreadable entry amount sets entryBad_, which stops the entry and the details
            // that close after it. Amounts inside a detail set detailBad_ and cost only that
            // detail.
            t[tx::Amt] = amount(entryFault_, &entryBad_);
        } else if (l == "CdtDbtInd") {
            t[tx::CdtDbtInd] = text();
        } else if (l == "AddtlNtryInf") {
            // Once a detail has started, rows of this entry may already be stored, so setting the
            // column would come too late for them.
            if (bDetails)
                lateAddtlNtryInf(text());
            else
                t[tx::AddtlNtryInf] = text();
        }
        break;
    case ph::kEntryDate: {
        // The order of Dt and DtTm does not matter: Dt overwrites, while DtTm fills only a column
        // that is still NULL. This works because entryStart() resets both date columns to NULL and
        // not to ''.
        const int column = sDateType == QLatin1String("BookgDt") ? tx::BookgDt
                           : sDateType == QLatin1String("ValDt") ? tx::ValDt
                                                                 : -1;
        if (column < 0)
            break;
        // A date given with its time counts by its date; a Dt beside it wins.
        if (l == "Dt")
            t[column] = date(entryFault_, false, &entryBad_);
        else if (l == "DtTm" && isUnset(t[column]))
            t[column] = date(entryFault_, true, &entryBad_);
        break;
    }
    case ph::kDomain:
        if (l == "Cd")
            t[sDateType == QLatin1String("Fmly") ? tx::FmlyCd : tx::DomnCd] = text();
        else if (l == "SubFmlyCd")
            t[tx::SubFmlyCd] = text();
        break;
    case ph::kBankProprietary:
        if (l == "Cd")
            t[tx::PrtryCd] = text();
        else if (l == "Issr")
            t[tx::PrtryIssr] = text();
        break;
    case ph::kDetail:
        if (l == "Amt") {
            t[tx::AmtDtlsAmt] = amount(entryFault_, &detailBad_);
            // Tells the kReferences case to leave AmtDtlsAmt alone when a TxAmt follows, so the
            // detail's own amount wins over it.
            detailOwnAmt_ = true;
        } else if (l == "CdtDbtInd") {
            detailCdtDbtInd_ = text();
        }
        break;
    case ph::kReferences:
        if (l == "MsgId")
            t[tx::RefsMsgId] = text();
        else if (l == "AcctSvcrRef")
            t[tx::RefsAcctSvcrRef] = text();
        else if (l == "EndToEndId")
            t[tx::RefsEndToEndId] = text();
        else if (l == "MndtId")
            t[tx::RefsMndtId] = text();
        else if (l == "Amt" && parent == "TxAmt" && !detailOwnAmt_) {
            t[tx::AmtDtlsAmt] = amount(entryFault_, &detailBad_);  // not the counter value or announced posting amount
        }
        break;
    case ph::kParties:
        if (l == "Ustrd")
            t[tx::Ustrd] = text();
        break;
    case ph::kParty:
        if (!side_)
            break;
        if (l == "BIC" || l == "BICOrBEI" || l == "BICFI") {
            side_->bic = text();
        } else if (agent_) {
            // The bank's name and address are not the counterparty's.
        } else if (l == "Nm" && (isPartySide(parent) || (parent == "Pty" && isPartySide(parentName(2))))) {
            // From version .07 on the party stands in Cdtr/Pty.
            side_->nm = text();
        } else if (l == "Ctry") {
            side_->ctry = text();
        } else if (l == "AdrLine") {
            if (side_->hasAdr)
                side_->adr.append('|');
            side_->adr.append(sDataIN);
            side_->hasAdr = true;
        } else if (l == "IBAN") {
            side_->iban = text();
        }
        break;
    case ph::kUltimateDebtor:
        if (l == "Nm")
            t[tx::PartyUltmtNm] = text();
        break;
    case ph::kPartyAccount:
        if (l == "IBAN" && side_)
            side_->iban = text();
        break;
    case ph::kPartyAccountOther:
        // An account without an IBAN is kept in the same field, so the row shows whichever
        // identification the file gives.
        if (l == "Id" && side_)
            side_->iban = text();
        break;
    case ph::kProprietary:
        if (l == "Tp")
            t[tx::PrtryTp] = text();
        break;
    case ph::kProprietaryOther:
        if (l == "Id")
            t[tx::PrvtId] = text();
        break;
    case ph::kBalance:
        // The balance's own code, amount, direction and date, not its sub-type or availability.
        if (l == "Cd" && parent == "CdOrPrtry")
            DBbalans[bal::Tp] = text();
        else if (l == "Amt" && parent == "Bal")
            DBbalans[bal::Amt] = amount(balanceFault_);
        else if (l == "CdtDbtInd" && parent == "Bal")
            DBbalans[bal::CdtDbtInd] = text();
        else if (l == "Dt" && parent == "Dt")
            DBbalans[bal::Dt] = date(balanceFault_, false);
        else if (l == "DtTm" && parent == "Dt" && isUnset(DBbalans[bal::Dt]))
            DBbalans[bal::Dt] = date(balanceFault_, true);
        break;
    case ph::kSummaryEntries:
        if (l == "NbOfNtries") {
            // The counts of successive summaries are added up: 10 from one and 5 from the next
            // make 15. A count that is no number comes back as text and is skipped.
            const QVariant v = number();
            if (v.typeId() == QMetaType::Double)
                CAMTMT940::iBANKtotal.store(
                    static_cast<std::int64_t>(static_cast<double>(CAMTMT940::iBANKtotal.load()) + v.toDouble()));
        }
        break;
    case ph::kInitiatingParty:
        if (l == "Nm")
            t[tx::InitgPtyNm] = text();
        break;
    case ph::kProprietaryAmount:
        if (l == "Tp")
            t[tx::PrtryAmtTp] = text();
        break;
    case ph::kInstructedAmount:
        if (l == "Amt")
            t[tx::InstdAmt] = amount(entryFault_, &detailBad_);
        break;
    case ph::kExchange:
        if (l == "SrcCcy")
            t[tx::SrcCcy] = text();
        else if (l == "TrgtCcy")
            t[tx::TrgtCcy] = text();
        else if (l == "UnitCcy")
            t[tx::UnitCcy] = text();
        else if (l == "XchgRate")
            t[tx::XchgRate] = decimal(entryFault_, &detailBad_);
        break;
    default: break;
    }
}

void Camt053reader::Characters(string_view chunk)
{
    if (!bData)
        return;
    // One value can arrive in several pieces, so each is appended. restoreBytes() gets only the
    // new part, with its position in the input, and works on the copy in sDataIN because the chunk
    // is read-only.
    const qsizetype at = sDataIN.size();
    sDataIN.append(chunk.data(), static_cast<qsizetype>(chunk.size()));
    camt::restoreBytes(sDataIN.data() + at, static_cast<std::int64_t>(chunk.size()), CurrentByteIndex(),
                       {CAMTMT940::sDROP, CAMTMT940::iDROP}, dropHead_);
}

void Camt053reader::messageStart()
{
    // Both rows are emptied here so that a further message does not keep the group header of the
    // one before.
    DBtransaction.clear();
    DBbalans.clear();
    DBbalans[bal::StmtElctrncSeqNb] = emptyText();
}

void Camt053reader::statementStart()
{
    // No statement inherits the identification, sequence number or account of the one before.
    for (int c : kStatementColumns)
        DBtransaction[c] = QVariant();
    DBbalans[bal::StmtIBAN] = QVariant();
    DBbalans[bal::StmtId] = QVariant();
    DBbalans[bal::StmtElctrncSeqNb] = emptyText();
    // The inserter is made on first use and kept for the later statements. It is needed here even
    // for a statement without entries, because beginStatement() has to come before the rows.
    if (!inserter_)
        inserter_.emplace(db_);
    inserter_->beginStatement();
}

void Camt053reader::entryStart()
{
    // fetch_add() returns the count before the addition, so the first entry gets 0 + 1 = 1.
    // Entries are counted when they start, also those that are later refused; iDETAILcount goes up
    // only for rows about to be inserted.
    const std::int64_t entry = CAMTMT940::iNTRYcount.fetch_add(1) + 1;
    DBtransaction[tx::NTRYcount] = QVariant::fromValue<qlonglong>(entry);
    DBtransaction[tx::FileName] = sFileName;
    bDetails = false;
    CAMTMT940::iBANKcurrent.fetch_add(1);
    for (int c : kEntryColumns)
        DBtransaction[c] = QVariant();
    ResetDBtransaction();
    // The rowids belong to one entry. If they stayed, lateAddtlNtryInf() and shareRemainder()
    // would write into the rows of the entry before.
    detailRowids_.clear();
    amountlessRowids_.clear();
    ownAmounts_ = 0;
    ownAmountsRead_ = true;
    amountDecimals_ = 0;
    entryFault_ = Fault();
    entryBad_ = false;
}

void Camt053reader::detailStart()
{
    // Set even if the detail later proves unreadable. entryEnd() then does not store the entry as
    // a row without details in its place.
    bDetails = true;
    ResetDBtransaction();
    debtor_ = Party();
    creditor_ = Party();
    // Both pointers refer to debtor_ and creditor_, which have just been emptied. Left as they
    // were, lastSide_ could choose a side that this detail does not have.
    side_ = lastSide_ = nullptr;
    agent_ = false;
    detailOwnAmt_ = false;
    detailCdtDbtInd_ = QVariant();
    detailBad_ = false;
}

void Camt053reader::balanceStart()
{
    // Each balance has its own code, amount, direction and date.
    DBbalans[bal::Tp] = QVariant();
    DBbalans[bal::Amt] = QVariant();
    DBbalans[bal::CdtDbtInd] = QVariant();
    DBbalans[bal::Dt] = QVariant();
    // Only the balance's own fault is cleared. Number and account of the statement stay in
    // DBbalans, as they apply to all its balances.
    balanceFault_ = Fault();
}

// Only Cdtr, Dbtr and their Agt and Acct forms are passed in, so everything that does not start
// with "Cdtr" belongs to the debtor.
Camt053reader::Party& Camt053reader::sideOf(string_view name) { return name.starts_with("Cdtr") ? creditor_ : debtor_; }

void Camt053reader::currencyOfAmount()
{
    // An account without Ccy (common in Belgian files): the statement is in the
    // currency of its first balance or entry amount.
    if (!isEmptyText(DBtransaction[tx::StmtCcy]))
        return;
    // Since a filled StmtCcy returns early above, the account's own Ccy wins over that of the
    // amounts, and a first balance wins over later entries.
    const string_view ccy = Attribute("Ccy");
    if (!ccy.empty())
        DBtransaction[tx::StmtCcy] = QString::fromUtf8(ccy.data(), static_cast<qsizetype>(ccy.size()));
}

void Camt053reader::account(const QVariant& id)
{
    // Both rows need the account, for the same reason as the statement's identification. sIBANread
    // lists an account once, however many statements the file holds for it.
    DBtransaction[tx::StmtIBAN] = id;
    DBbalans[bal::StmtIBAN] = id;
    const QString s = id.toString();
    if (!CAMTMT940::sIBANread.contains(s))
        CAMTMT940::sIBANread.append(s);
}

void Camt053reader::lateAddtlNtryInf(const QVariant& value)
{
    // The entry's rows are reached by their rowids, never by a search of the table.
    try {
        // Prepared once and reused for later entries. reset() comes before the new values, so that
        // the statement is ready to run again for the next row.
        if (!lateUpdate_)
            lateUpdate_.emplace(db_.prepare(QStringLiteral("UPDATE Transactions SET AddtlNtryInf = ? WHERE rowid = ?")));
        for (std::int64_t rowid : detailRowids_) {
            lateUpdate_->reset();
            lateUpdate_->bind(1, value).bind(2, rowid).run();
        }
    } catch (const platform::SqlError&) {
        // The rows keep the text they had.
    }
}

void Camt053reader::entryEnd()
{
    // An amount or date that cannot be read: the entry is reported, and none of
    // its rows (or only its readable details) are stored.
    if (entryFault_.seen)
        queueFault(entryFault_, DBtransaction[tx::BookgDt], DBtransaction[tx::Amt]);
    // Three outcomes: a bad entry stores nothing more, an entry without details becomes one row,
    // and an entry with details already has its rows and needs only the missing amounts.
    if (entryBad_) {
    } else if (!bDetails) {
        CAMTMT940::iDETAILcount.fetch_add(1);
        DBtransaction[tx::Details] = QStringLiteral("false");
        // The statement's Id stands in for a missing sequence number. It stays in the row for the
        // rest of the statement, until statementStart() empties it.
        if (isEmptyText(DBtransaction[tx::StmtElctrncSeqNb]))
            DBtransaction[tx::StmtElctrncSeqNb] = DBtransaction[tx::StmtId];
        if (!inserter_)
            inserter_.emplace(db_);
        inserter_->insert(DBtransaction);
    } else {
        shareRemainder();
    }
    platform::checkpoint();
}

void Camt053reader::shareRemainder()
{
    // One detail without an amount already holds the entry's; only a share needs writing.
    if (amountlessRowids_.empty() || detailRowids_.size() < 2 || !ownAmountsRead_)
        return;
    const QVariant entry = DBtransaction[tx::Amt];
    // An entry without an Amt has NULL here, and then there is nothing to divide.
    if (entry.typeId() != QMetaType::Double)
        return;
    // In units of the amounts' last decimal, so the shares add up exactly.
    const double scale = std::pow(10.0, std::min(amountDecimals_, 6));
    const auto count = static_cast<std::int64_t>(amountlessRowids_.size());
    // Rounding removes the small error of binary fractions, and the lower bound of 0 covers
    // details that together exceed the entry.
    const std::int64_t remainder = std::max<std::int64_t>(0, std::llround((entry.toDouble() - ownAmounts_) * scale));
    const std::int64_t share = remainder / count;
    if (!shareUpdate_)
        shareUpdate_.emplace(db_.prepare(QStringLiteral("UPDATE Transactions SET AmtDtlsAmt = ? WHERE rowid = ?")));
    for (std::int64_t i = 0; i < count; ++i) {
        // The last row takes what division leaves over. An entry of 100.00 with three details
        // without amounts gives 10000 units and a share of 3333; the rows get 33.33, 33.33 and
        // 33.34. They replace the entry's amount that detailEnd() put there.
        const std::int64_t units = i + 1 == count ? remainder - share * (count - 1) : share;
        shareUpdate_->reset();
        shareUpdate_->bind(1, static_cast<double>(units) / scale)
            .bind(2, amountlessRowids_[static_cast<std::size_t>(i)])
            .run();
    }
}

void Camt053reader::applyParty()
{
    // The counterparty is the debtor of a credit and the creditor of a debit;
    // without a direction, or without that side, the side that is there.
    const QString direction = DBtransaction[tx::CdtDbtInd].toString();
    // detailEnd() has already put the detail's own direction in this column, so in a mixed batch
    // each detail gets the counterparty of its own direction.
    Party* preferred = direction == QLatin1String("CRDT")   ? &debtor_
                       : direction == QLatin1String("DBIT") ? &creditor_
                                                            : lastSide_;
    // The preferred side comes first, then the other one. If there is no preferred side the order
    // is creditor, then debtor. A repeated debtor does no harm, because the loop keeps the first
    // side that was seen.
    Party* const order[] = {preferred, preferred == &creditor_ ? &debtor_ : &creditor_, &debtor_};
    Party* p = nullptr;
    for (Party* candidate : order) {
        if (!p && candidate && candidate->seen)
            p = candidate;
    }
    TransactionRow& t = DBtransaction;
    auto orEmpty = [](const QVariant& v) { return v.isValid() ? v : QVariant(emptyText()); };
    // Without any side this gives "Cdtr", but the next line uses it only for a side with its own
    // Cdtr or Dbtr block.
    const QString type = p == &debtor_ ? QStringLiteral("Dbtr") : QStringLiteral("Cdtr");
    t[tx::PartyType] = p && p->named ? type : emptyText();
    t[tx::PartyNm] = p ? orEmpty(p->nm) : QVariant(emptyText());
    t[tx::PartyIBAN] = p ? orEmpty(p->iban) : QVariant(emptyText());
    t[tx::PartyBIC] = p ? orEmpty(p->bic) : QVariant(emptyText());
    t[tx::PartyCtry] = p ? orEmpty(p->ctry) : QVariant(emptyText());
    t[tx::PartyAdress] = p && p->hasAdr ? textOf(p->adr) : QVariant(emptyText());
}

void Camt053reader::detailEnd()
{
    if (entryBad_ || detailBad_) {
        ownAmountsRead_ = false;  // what the others leave is not known
        return;
    }
    CAMTMT940::iDETAILcount.fetch_add(1);
    TransactionRow& t = DBtransaction;
    t[tx::Details] = QStringLiteral("true");
    // A detail without its own amount shares what the others leave of the entry's
    // (shareRemainder at the entry's end); until then it holds the entry's.
    const bool amountless = isEmptyText(t[tx::AmtDtlsAmt]);
    if (amountless) {
        // The entry's amount is the right one when this is the only detail, which is why
        // shareRemainder() leaves that case alone.
        t[tx::AmtDtlsAmt] = t[tx::Amt];
    } else if (t[tx::AmtDtlsAmt].typeId() == QMetaType::Double) {
        // A detail against the entry's direction counts negative. In a credit of 100 a debit
        // detail of 10 leaves 110 for the others. This has to be worked out before the direction
        // column is overwritten below.
        const bool opposite = !isEmptyText(detailCdtDbtInd_) && detailCdtDbtInd_ != t[tx::CdtDbtInd];
        const double amount = t[tx::AmtDtlsAmt].toDouble();
        ownAmounts_ += opposite ? -amount : amount;
    } else {
        ownAmountsRead_ = false;
    }
    if (isEmptyText(t[tx::StmtElctrncSeqNb]))
        t[tx::StmtElctrncSeqNb] = t[tx::StmtId];
    // A detail of a mixed batch carries its own direction.
    const QVariant entryDirection = t[tx::CdtDbtInd];
    if (!isEmptyText(detailCdtDbtInd_))
        t[tx::CdtDbtInd] = detailCdtDbtInd_;
    applyParty();
    if (!inserter_)
        inserter_.emplace(db_);
    // The rowid is kept because the amount and the additional text can still change after this row
    // is stored.
    detailRowids_.push_back(inserter_->insert(t));
    if (amountless)
        amountlessRowids_.push_back(detailRowids_.back());
    // Puts the entry's direction back, since the next detail compares its own with it and falls
    // back on it when it has none.
    t[tx::CdtDbtInd] = entryDirection;
}

void Camt053reader::balanceEnd()
{
    if (balanceFault_.seen) {
        // The balance is reported and not stored. The next Bal starts clean through
        // balanceStart().
        queueFault(balanceFault_, DBbalans[bal::Dt], DBbalans[bal::Amt]);
        return;
    }
    if (isEmptyText(DBbalans[bal::StmtElctrncSeqNb]))
        DBbalans[bal::StmtElctrncSeqNb] = DBbalans[bal::StmtId];
    // Amounts are never negative: a balance without its indicator is no debit.
    if (isEmptyText(DBbalans[bal::CdtDbtInd]))
        DBbalans[bal::CdtDbtInd] = QStringLiteral("CRDT");
    DBbalans[bal::FileName] = sFileName;
    if (!inserter_)
        inserter_.emplace(db_);
    inserter_->insert(DBbalans);
}
