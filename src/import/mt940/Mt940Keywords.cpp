// SPDX-License-Identifier: GPL-3.0-or-later
#include "import/mt940/Mt940Keywords.h"

#include "import/mt940/Mt940Details.h"

namespace mt940 {

namespace {
// Locates Dutch labels in a detail text and copies what stands between them into the row. The
// label positions are searched once, then tested against four label combinations; each form names
// the start and end label of the values it stores. When no combination fits, the text goes to
// Ustrd undivided.
enum Label { kIban, kBic, kNaam, kOmschrijving, kKenmerk, kIncassant, kMachtiging, kLabels };
// Indexed by Label, so both lists must keep the same order.
constexpr const char16_t* kLabelText[kLabels] = {u"IBAN:",    u"BIC:",       u"NAAM:",      u"OMSCHRIJVING:",
                                                 u"KENMERK:", u"INCASSANT:", u"MACHTIGING:"};

struct Positions {
    qsizetype at[kLabels];
    // A label at position 0 is neither present nor absent: the text normally
    // begins with its ":86:" tag, so no label stands there.
    bool present(Label l) const { return at[l] > 0; }
    bool absent(Label l) const { return at[l] == -1; }
};

qsizetype labelLength(Label l) { return QStringView(kLabelText[l]).size(); }

// The value after label `from` up to label `to` (kLabels: the end of the text),
// trimmed. An end label that stands before the start label gives the empty text.
QString value(QStringView detail, const Positions& p, Label from, Label to)
{
    // In ":86:NAAM: Jan OMSCHRIJVING: Huur" the label NAAM: is at 4, so its value starts at 9;
    // OMSCHRIJVING: at 14 leaves 5 characters, trimmed to "Jan".
    const qsizetype start = p.at[from] + labelLength(from);
    const qsizetype count = (to == kLabels ? detail.size() : p.at[to]) - start;
    if (count <= 0)
        return QStringLiteral("");
    return detail.mid(start, count).trimmed().toString();
}
}  // namespace

void parseKeywordText(QStringView detail, QStringView mark, bool& keyFound, TransactionRow& row)
{
    // Columns already filled from slash keys stay untouched.
    if (keyFound)
        return;
    Positions p{};
    for (int l = 0; l < kLabels; ++l)
        p.at[l] = detail.indexOf(QStringView(kLabelText[l]), 0, Qt::CaseInsensitive);

    const auto set = [&](int column, Label from, Label to) { setColumn(row, column, value(detail, p, from, to)); };
    const auto name = [&](Label from, Label to) {
        set(tx::PartyNm, from, to);
        setColumn(row, tx::PartyType, partyType(mark));
    };

    // This form and the next two exclude each other, through BIC: and KENMERK: being present or
    // absent.
    if (p.present(kIban) && p.present(kBic) && p.present(kNaam) && p.present(kOmschrijving) && p.present(kKenmerk)) {
        set(tx::PartyIBAN, kIban, kBic);
        set(tx::PartyBIC, kBic, kNaam);
        name(kNaam, kOmschrijving);
        set(tx::Ustrd, kOmschrijving, kKenmerk);
        set(tx::RefsEndToEndId, kKenmerk, kLabels);
        keyFound = true;
    }
    if (p.present(kIban) && p.present(kNaam) && p.present(kOmschrijving) && p.present(kKenmerk) && p.absent(kBic)) {
        set(tx::PartyIBAN, kIban, kNaam);
        name(kNaam, kOmschrijving);
        set(tx::Ustrd, kOmschrijving, kKenmerk);
        set(tx::RefsEndToEndId, kKenmerk, kLabels);
        keyFound = true;
    }
    if (p.present(kIban) && p.present(kNaam) && p.present(kOmschrijving) && p.absent(kBic) && p.absent(kKenmerk)) {
        set(tx::PartyIBAN, kIban, kNaam);
        name(kNaam, kOmschrijving);
        set(tx::Ustrd, kOmschrijving, kLabels);
        keyFound = true;
    }
    // Must stay last: without BIC: such a text also fits the second form, which cuts the IBAN from
    // IBAN: to NAAM: and gets an empty text when NAAM: stands first. The assignments here
    // overwrite every column that form sets.
    if (p.present(kIncassant) && p.present(kNaam) && p.present(kMachtiging) && p.present(kOmschrijving) &&
        p.present(kIban) && p.present(kKenmerk)) {
        set(tx::PmtInfId, kIncassant, kNaam);
        name(kNaam, kMachtiging);
        set(tx::RefsMndtId, kMachtiging, kOmschrijving);
        set(tx::Ustrd, kOmschrijving, kIban);
        set(tx::PartyIBAN, kIban, kKenmerk);
        set(tx::RefsEndToEndId, kKenmerk, kLabels);
        keyFound = true;
    }
    if (!keyFound) {
        QString text = detail.toString();
        // Just the first tag is taken out, wherever it stands; without one the text is kept whole.
        const qsizetype tag = text.indexOf(u":86:");
        if (tag >= 0)
            text.remove(tag, 4);
        setColumn(row, tx::Ustrd, text);
    }
}

}  // namespace mt940
