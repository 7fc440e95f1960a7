// SPDX-License-Identifier: GPL-3.0-or-later
// The CREATE texts of data.sqlite. SQLite keeps them byte for byte in
// sqlite_master, and files in the field were made with exactly these.
#pragma once

namespace schema {

inline constexpr const char* kTableNames[3] = {"Generiek", "Transactions", "Balansen"};

inline constexpr const char* kCreateTables[3] = {
    "CREATE TABLE Generiek (veld TEXT, info TEXT)",
    "CREATE TABLE Transactions (MsgId TEXT, CreDtTm TEXT, Nm TEXT, StmtId TEXT, StmtElctrncSeqNb TEXT,  "
    "StmtCreDtTm TEXT, StmtIBAN TEXT, StmtCcy TEXT, StmtBIC TEXT, NTRYcount INTEGER, NtryRef TEXT, Amt REAL, "
    "CdtDbtInd TEXT, BookgDt TEXT, ValDt TEXT, DomnCd TEXT, FmlyCd TEXT, SubFmlyCd TEXT, AddtlNtryInf TEXT,  "
    "PrtryCd TEXT, PrtryIssr TEXT, RefsMsgId TEXT, RefsAcctSvcrRef TEXT, RefsEndToEndId TEXT, RefsMndtId TEXT, "
    "AmtDtlsAmt REAL, PartyType TEXT, PartyNm TEXT, PartyIBAN TEXT, PartyBIC TEXT, PartyCtry TEXT, PartyAdress "
    "TEXT, PartyUltmtNm TEXT, Ustrd TEXT, Details TEXT, InitgPtyNm TEXT, PmtInfId TEXT, PrtryTp TEXT, PrvtId "
    "TEXT, InstdAmt REAL, SrcCcy TEXT, TrgtCcy TEXT, UnitCcy TEXT, XchgRate REAL, PrtryAmtTp TEXT, FileName TEXT )",
    ("CREATE TABLE Balansen (StmtIBAN TEXT, Tp TEXT, Amt REAL, Ccy TEXT, CdtDbtInd TEXT, Dt TEXT, StmtId TEXT, "
     "StmtElctrncSeqNb TEXT, FileName TEXT)"),
};

/// The columns of Transactions in the order of a new file, and of Balansen:
/// the one list from which the column enums (tx::Column, bal::Column) and
/// the names of the inserts are both made.
// clang-format off
#define QM_TRANSACTION_COLUMNS(X)                                                                              \
    X(MsgId) X(CreDtTm) X(Nm) X(StmtId) X(StmtElctrncSeqNb) X(StmtCreDtTm) X(StmtIBAN) X(StmtCcy) X(StmtBIC)   \
    X(NTRYcount) X(NtryRef) X(Amt) X(CdtDbtInd) X(BookgDt) X(ValDt) X(DomnCd) X(FmlyCd) X(SubFmlyCd)           \
    X(AddtlNtryInf) X(PrtryCd) X(PrtryIssr) X(RefsMsgId) X(RefsAcctSvcrRef) X(RefsEndToEndId) X(RefsMndtId)    \
    X(AmtDtlsAmt) X(PartyType) X(PartyNm) X(PartyIBAN) X(PartyBIC) X(PartyCtry) X(PartyAdress) X(PartyUltmtNm) \
    X(Ustrd) X(Details) X(InitgPtyNm) X(PmtInfId) X(PrtryTp) X(PrvtId) X(InstdAmt) X(SrcCcy) X(TrgtCcy)       \
    X(UnitCcy) X(XchgRate) X(PrtryAmtTp) X(FileName)
#define QM_BALANCE_COLUMNS(X) \
    X(StmtIBAN) X(Tp) X(Amt) X(Ccy) X(CdtDbtInd) X(Dt) X(StmtId) X(StmtElctrncSeqNb) X(FileName)
// clang-format on

#define QM_COLUMN_NAME(name) #name,
inline constexpr const char* kTransactionColumns[] = {QM_TRANSACTION_COLUMNS(QM_COLUMN_NAME)};
inline constexpr const char* kBalanceColumns[] = {QM_BALANCE_COLUMNS(QM_COLUMN_NAME)};
#undef QM_COLUMN_NAME

/// The six columns that files of older versions lack, added after FileName.
inline constexpr const char* kUpgradeColumns[6] = {
    "ALTER TABLE Transactions ADD COLUMN InstdAmt REAL;", "ALTER TABLE Transactions ADD COLUMN SrcCcy TEXT;",
    "ALTER TABLE Transactions ADD COLUMN TrgtCcy TEXT;",  "ALTER TABLE Transactions ADD COLUMN UnitCcy TEXT;",
    "ALTER TABLE Transactions ADD COLUMN XchgRate REAL;", "ALTER TABLE Transactions ADD COLUMN PrtryAmtTp TEXT;",
};

/// Indexes the program adds to a finished import so that the balance lookup
/// and the writers' per-statement queries do not scan the whole tables, the
/// writers read the rows in statement order without sorting them all, and
/// the analyses read in order: the dates (the transaction list's order, the
/// weekday counts, with the filter's columns) and the counter-accounts (the
/// totals and names per counter-account read from the index alone).
inline constexpr const char* kLookupIndexes[5] = {
    "CREATE INDEX IF NOT EXISTS qmTransactionsStatement ON Transactions (StmtIBAN, StmtElctrncSeqNb, BookgDt)",
    // The writers' order: account, sequence number as a number and as text, booking date, entry.
    ("CREATE INDEX IF NOT EXISTS qmTransactionsOrder ON Transactions "
     "(StmtIBAN, CAST(StmtElctrncSeqNb AS INTEGER), StmtElctrncSeqNb, BookgDt, NTRYcount)"),
    "CREATE INDEX IF NOT EXISTS qmBalansenStatement ON Balansen (StmtIBAN, StmtElctrncSeqNb, Tp)",
    "CREATE INDEX IF NOT EXISTS qmTransactionsDates ON Transactions (BookgDt, ValDt, StmtIBAN)",
    ("CREATE INDEX IF NOT EXISTS qmTransactionsParty ON Transactions "
     "(PartyIBAN, PartyNm, CdtDbtInd, Details, Amt, AmtDtlsAmt, StmtIBAN, BookgDt)"),
};

}  // namespace schema
