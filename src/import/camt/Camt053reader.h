// SPDX-License-Identifier: GPL-3.0-or-later
// The event handlers that turn a camt.052, camt.053 or camt.054 document into
// rows of Transactions and Balansen: a flat phase machine over the element
// names (CAMTMT940::iXMLfase), with the current leaf in CAMTMT940::sXMLtag.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <QByteArray>
#include <QString>
#include <QVariant>

#include "import/camt/XmlEventReader.h"
#include "import/mt940/Mt940Report.h"
#include "platform/Database.h"
#include "store/StatementRows.h"

namespace camt::phase {

/// Where in the document the parser is. CAMTMT940::iXMLfase holds these as
/// plain numbers, so the values stay as they are.
enum : std::int64_t {
    kOutside = 0,              // before Document
    kDocument = 1,             // in Document, before the message element
    kMessage = 2,              // in BkToCstmrStmt, BkToCstmrAcctRpt or BkToCstmrDbtCdtNtfctn
    kGroupHeader = 3,          // GrpHdr
    kStatement = 4,            // Stmt, Rpt or Ntfctn
    kAccount = 41,             // the statement's Acct
    kAccountOther = 42,        // Acct/Id/Othr
    kEntry = 5,                // Ntry
    kEntryDate = 6,            // Ntry/BookgDt or Ntry/ValDt
    kBankCode = 7,             // Ntry/BkTxCd
    kDomain = 8,               // BkTxCd/Domn
    kBankProprietary = 9,      // BkTxCd/Prtry
    kEntryDetails = 10,        // NtryDtls
    kDetail = 11,              // NtryDtls/TxDtls
    kBatch = 12,               // NtryDtls/Btch
    kReferences = 13,          // TxDtls/Refs or TxDtls/AmtDtls
    kParties = 14,             // TxDtls/RltdPties, RltdAgts or RmtInf
    kParty = 15,               // a Cdtr or Dbtr, or its agent
    kUltimateDebtor = 16,      // RltdPties/UltmtDbtr
    kPartyAccount = 151,       // RltdPties/DbtrAcct or CdtrAcct
    kPartyAccountOther = 152,  // an Othr in that account
    kProprietary = 153,        // a Prtry of the parties block
    kProprietaryOther = 154,   // an Othr in that Prtry
    kBalance = 20,             // Bal
    kSummary = 21,             // TxsSummry
    kSummaryEntries = 22,      // TxsSummry/TtlNtries
    kInitiatingParty = 23,     // RltdPties/InitgPty
    kProprietaryAmount = 131,  // AmtDtls/PrtryAmt
    kInstructedAmount = 132,   // AmtDtls/InstdAmt
    kExchange = 133,           // a CcyXchg of the amount details
};

}  // namespace camt::phase

class Camt053reader : public XmlEventReader {
public:
    /// Writes through db, which must outlive the reader.
    explicit Camt053reader(platform::Database& db);

    // The three events, in their slot order.
    void StartElement(std::string_view name) override;
    void EndElement(std::string_view name) override;
    void Characters(std::string_view text) override;

    bool IsEventImplemented(std::string_view event) const override;
    /// Empties the detail columns of DBtransaction.
    void ResetDBtransaction();

    /// Appends the reports of the entries and balances that were not stored
    /// because a value could not be read; lineCount is the file's.
    void ReportFaults(qsizetype lineCount);

    /// Drops the hidden bytes that the handlers have put back (or passed over).
    void ForgetConsumedDrops();

    bool bData = false;  ///< inside an element: character data is collected
    QByteArray sDataIN;  ///< text of the current leaf, in the file's bytes
    TransactionRow DBtransaction;
    QString sDateType;  ///< "BookgDt" or "ValDt" of the date being read; "Fmly" inside Fmly
    BalanceRow DBbalans;
    bool bDetails = false;  ///< the current entry has transaction details
    QString sFileName;      ///< file name without folder, into FileName of every row

private:
    // One side of a detail's related parties; the counterparty is picked from
    // them by the direction of the row.
    struct Party {
        bool seen = false;   // any block of this side met
        bool named = false;  // its Dbtr or Cdtr block met
        QVariant nm, ctry, iban, bic;
        QByteArray adr;
        bool hasAdr = false;
    };

    void push(std::string_view name);
    std::string_view parentName(int up) const;
    void leaf(std::string_view name);
    void storeLeaf();
    void exitBlock(std::string_view name);

    void messageStart();
    void statementStart();
    void entryStart();
    void detailStart();
    void balanceStart();
    Party& sideOf(std::string_view name);
    void entryEnd();
    void shareRemainder();
    void detailEnd();
    void balanceEnd();
    void applyParty();
    void currencyOfAmount();
    void account(const QVariant& id);
    void lateAddtlNtryInf(const QVariant& text);

    // The first value of an entry or balance that could not be read.
    struct Fault {
        bool seen = false;
        qsizetype line = 0;
        QString element;  // as the file wrote it
    };

    QVariant text() const;
    QVariant number() const;
    /// The current leaf as an amount or a calendar date; what cannot be read is
    /// noted in fault (and bad set) and comes back as text, for the report only.
    QVariant amount(Fault& fault, bool* bad = nullptr);
    QVariant decimal(Fault& fault, bool* bad = nullptr);  ///< the same for a number that is no amount
    QVariant date(Fault& fault, bool withTime, bool* bad = nullptr);
    void noteFault(Fault& fault);
    void queueFault(const Fault& fault, const QVariant& date, const QVariant& amount);

    platform::Database& db_;
    std::optional<StatementInserter> inserter_;
    std::optional<platform::Statement> lateUpdate_;
    std::optional<platform::Statement> shareUpdate_;

    std::vector<std::string> names_;  // local names of the open elements
    int depth_ = 0;
    std::string leaf_;
    int leafDepth_ = -1;
    std::int64_t leafPhase_ = -1;

    std::vector<std::int64_t> detailRowids_;      // rows of the current entry
    std::vector<std::int64_t> amountlessRowids_;  // its details without their own amount
    double ownAmounts_ = 0;                       // the others' amounts, signed by the entry's direction
    bool ownAmountsRead_ = true;                  // every one of them was a number
    int amountDecimals_ = 0;                      // the most decimals among the entry's amounts
    Fault entryFault_, balanceFault_;
    bool entryBad_ = false;   // the entry's own amount or a date cannot be read: nothing of it is stored
    bool detailBad_ = false;  // an amount of the current detail cannot be read
    std::vector<mt940::ReportPlace> faults_;
    Party debtor_, creditor_;
    Party* side_ = nullptr;      // side whose block is being read
    Party* lastSide_ = nullptr;  // side met last in the detail
    bool agent_ = false;         // reading an agent: only its BIC counts
    bool detailOwnAmt_ = false;  // TxDtls/Amt met
    QVariant detailCdtDbtInd_;   // TxDtls/CdtDbtInd

    std::size_t dropHead_ = 0;
};
