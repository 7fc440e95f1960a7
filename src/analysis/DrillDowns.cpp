// SPDX-License-Identifier: GPL-3.0-or-later
// The tables behind one cell of a grid, and their hand-off to the next grid.
#include "analysis/AnalysisSupport.h"
#include "analysis/Tallyfen.h"
#include "store/CAMTMT940.h"
#include "store/DECLenFUNCT.h"
#include "store/Numbers.h"

namespace Tallyfen {

namespace {

// A static inside the function is built at the first call, so setPresenter works even from another
// file's static initialiser. The reference lets setPresenter assign to the same object that show
// tests and calls.
Presenter& presenter()
{
    static Presenter p;
    return p;
}

void show(const TableResult& result)
{
    // The globals are filled before the presenter runs, so it can read them. A failed result
    // leaves them as they were but still reaches the presenter, which can then show the error.
    if (result.ok())
        handOff(result);
    if (presenter())
        presenter()(result);
}

QString dayName(const QString& digit)
{
    // Indexed by the digit of strftime('%w'), where 0 is Sunday: "3" gives Woensdag. Text that is
    // no number, or lies outside 0 to 6, gives an empty name.
    static const char* const kDays[7] = {"Zondag",    "Maandag", "Dinsdag", "Woensdag",
                                         "Donderdag", "Vrijdag", "Zaterdag"};
    bool ok = false;
    const int d = digit.toInt(&ok);
    return ok && d >= 0 && d <= 6 ? QString::fromLatin1(kDays[d]) : QString();
}

}  // namespace

TableResult ibanTransactions(const QString& partyIban)
{
    TableResult r = DSanalyse(1, Condition{QStringLiteral("PartyIBAN = ?"), QVariant(partyIban), detail::kPartyIndex});
    r.title = QStringLiteral("Transacties IBAN #") + partyIban;
    return r;
}

TableResult weekdayTransactions(const QString& digit, const QString& column)
{
    // The column name goes into the statement, so only the two date columns pass.
    if (column != QLatin1String("BookgDt") && column != QLatin1String("ValDt"))
        return detail::badArguments(QStringLiteral("Onbekende datumkolom: ") + column +
                                    QStringLiteral(" (BookgDt of ValDt)"));
    TableResult r = DSanalyse(1, Condition{QStringLiteral("strftime('%w', ") + column + QStringLiteral(") = ?"),
                                           QVariant(digit)});
    r.title = QStringLiteral("Banktransacties op ") + dayName(digit) + QStringLiteral(" van ") + column;
    return r;
}

TableResult amountFrequency(std::int64_t digit)
{
    // The digit travels through this global and not as an argument, so it has to be set before
    // DSanalyse runs.
    CAMTMT940::getal = digit;
    return DSanalyse(8);
}

TableResult amountTransactions(const QString& amount)
{
    QString normal = amount;
    // A comma marks Dutch notation: "1.234,56" loses its dots and becomes "1234.56". Without a
    // comma the text stays as it is, so the dot in "1234.56" remains the decimal point.
    if (normal.contains(QLatin1Char(','))) {
        normal.remove(QLatin1Char('.'));
        normal.replace(QLatin1Char(','), QLatin1Char('.'));
    }
    const auto value = numbers::parseDecimal(normal);
    if (!value)
        return detail::badArguments(QStringLiteral("Geen geldig bedrag: ") + amount);
    // ABS finds bookings of either sign, 50 as well as -50.
    TableResult r = DSanalyse(1, Condition{QStringLiteral("ABS(Amount) = ?"), QVariant(*value), detail::kPartyIndex});
    r.title = QStringLiteral("Boekingen met bedrag: ") + normal;
    return r;
}

void handOff(const TableResult& result)
{
    DECLenFUNCT::Dshare = result.table;
    DECLenFUNCT::sWindowName = result.title;
    DECLenFUNCT::sInstruct = result.instruct;
    // Without extra info the text of an earlier hand-off stays in place.
    if (!result.extraInfo.isEmpty())
        DECLenFUNCT::sExtraInfo = result.extraInfo;
}

void setPresenter(Presenter p) { presenter() = std::move(p); }

void ShowInfo() { show(importInfo()); }
void ShowIBAN(const QString& partyIban) { show(ibanTransactions(partyIban)); }
void Showweekdaytransactions(const QString& digit, const QString& column) { show(weekdayTransactions(digit, column)); }
void ShowGetalfreqentie(std::int64_t digit) { show(amountFrequency(digit)); }
void ShowAMNT(const QString& amount) { show(amountTransactions(amount)); }

}  // namespace Tallyfen
