// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>

#include <QString>

namespace statements {
struct Range;
}

/// The converter object through which the import/export driver runs every
/// reader and writer. The operations are virtual and declared in their slot
/// order; each reader or writer's body lives in the folder of its format.
/// Progress and errors travel through the CAMTMT940 globals, not results.
class CAMTMT940class {
public:
    QString fFile;      ///< statement file a reader reads
    QString fDatabase;  ///< statement database CreateDatabase creates and readers fill
    /// Set by CreateDatabase when the file could not be created or opened:
    /// "Fout met aanmaken database. Fout : " and the database's error; empty otherwise.
    QString sCreateError;

    virtual void ReadCAMT053();                                                                // slot 0
    virtual void CreateDatabase();                                                             // slot 1
    virtual void WriteExcel();                                                                 // slot 2
    virtual void ReadMT940();                                                                  // slot 3
    virtual void ReadCODA();                                                                   // slot 4
    virtual void WriteHTML();                                                                  // slot 5
    virtual void WriteCAMT053(std::int64_t bank);                                              // slot 6
    virtual double dGetSaldo(const QString& iban, const QString& seqNb, const QString& date);  // slot 7
    virtual void WriteOFX();                                                                   // slot 8
    virtual void ReadOFX10();                                                                  // slot 9
    virtual void WriteMT940(std::int64_t bank);                                                // slot 10
    virtual ~CAMTMT940class() = default;

    /// dGetSaldo for one recorded statement: its opening balance (earliest PRCD,
    /// else earliest OPBD, of the account) plus its own rows booked before date,
    /// so the bank's own opening on its first booking day. Without a statement
    /// (a database without the record) it is dGetSaldo of the account and number.
    /// Inline: a call of a virtual operation here must not be compiled into the
    /// store's library, which links before the table of operations' own.
    double statementSaldo(const statements::Range* statement, const QString& iban, const QString& seqNb,
                          const QString& date)
    {
        return statement ? recordedStatementSaldo(*statement, iban, seqNb, date) : dGetSaldo(iban, seqNb, date);
    }
    static double recordedStatementSaldo(const statements::Range& statement, const QString& iban, const QString& seqNb,
                                         const QString& date);

    // MT940 and OFX writer helpers
    /// "yyyy-mm-dd" to the six digits YYMMDD; tests nothing, a short input gives a short result.
    static QString sGetMT940date(const QString& date);
    /// Indentation of an OFX line: two blanks a level.
    static QString sSpatie(std::int64_t level);
    /// Replaces "&", "<" and ">" by their SGML entities, "&" first.
    static QString escapeOFXdata(const QString& text);

    // Writer string helpers
    static QString escapeXMLdata(const QString& text);
    /// The text without the characters that XML 1.0 forbids.
    static QString dropXMLforbidden(const QString& text);
    static QString Repeat(const QString& text, std::int64_t count);
    static QString sTabs(std::int64_t count);
    /// The day before a "yyyy-mm-dd" date; throws std::invalid_argument on anything else.
    static QString sMinusOnedayDATA(const QString& date);
};
