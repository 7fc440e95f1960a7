// SPDX-License-Identifier: GPL-3.0-or-later
// Gathering of the ":86:" detail lines and the detail parsers of every dialect.
#include <gtest/gtest.h>

#include "Mt940TestSupport.h"
#include "import/mt940/Mt940Details.h"
#include "import/mt940/Mt940Dialect.h"
#include "import/mt940/Mt940Keywords.h"
#include "store/StatementSchema.h"

using namespace mt940;

namespace {

using Columns = std::map<QString, QString>;

// The columns a parser set, by name.
Columns setColumns(const TransactionRow& row)
{
    Columns out;
    // The index c addresses the row and the name table alike, so schema::kTransactionColumns has
    // to keep the order of the tx constants.
    for (int c = 0; c < tx::Count; ++c) {
        // A column set to an empty string is valid and appears as "", while an untouched one is
        // left out. The expected maps depend on this: {"Ustrd", ""} means that the parser stored
        // an empty description, not that it stored nothing.
        if (row[c].isValid())
            out[QString::fromLatin1(schema::kTransactionColumns[c])] = row[c].toString();
    }
    return out;
}

// Runs parseDetails on a fresh row and returns what is set afterwards. The preset goes in first
// because the ASN parser looks for the PartyNm already in the row; preset columns are in the
// result too, so a case has to repeat them in its expected map.
Columns parsed(int dialect, const QString& detail, const char* mark, const Columns& preset = {})
{
    TransactionRow row;
    for (const auto& [name, value] : preset) {
        for (int c = 0; c < tx::Count; ++c) {
            if (name == QLatin1String(schema::kTransactionColumns[c]))
                row[c] = value;
        }
    }
    QString text = detail;
    parseDetails(dialect, text, QString::fromLatin1(mark), row);
    return setColumns(row);
}

// The text in before was already collected from the statement line; after is the same text once
// the group has been added. Each list needs a line that ends the gathering, since the accessor in
// the loop has no answer for the end of the file.
struct GatherCase {
    const char* name;
    QStringList lines;  // from the last line of the statement line on
    int dialect;
    const char* before;
    const char* after;
    qsizetype index;  // where gathering leaves the current line
};

// Gathering starts with index on the last line already used and leaves it on the last line it
// consumed, passed-over fields included, so index + 1 is the next line to read. With nothing to
// consume it stays at 0.
TEST(Mt940Gathering, Groups)
{
    const GatherCase cases[] = {
        {"ING continuation then one :86: line",
         {"/TRCD/00100/", ":86:/EREF/ABC123//CNTP/X", ":62F:C"},
         kIng,
         "/TRCD/00100/",
         "/TRCD/00100/:86:/EREF/ABC123//CNTP/X",
         1},
        {"lines joined with nothing between",
         {":61:x", ":86:BETALING AAN", "WINKEL 12", ":61:y"},
         kUnknown,
         "",
         ":86:BETALING AANWINKEL 12",
         2},
        {"ASN joins with |",
         {":61:x", ":86:BETALING AAN", "WINKEL 12", ":61:y"},
         kAsn,
         "",
         "|:86:BETALING AAN|WINKEL 12",
         2},
        // A later :86: line loses its tag, so no tag ends up in the value before it.
        {"consecutive :86: lines",
         {":61:x", ":86:/EREF/X1", ":86:/REMI/Y2", ":62F:C"},
         kKnab,
         "",
         ":86:/EREF/X1/REMI/Y2",
         2},
        // An untagged line before a tagged one is kept whole.
        {"untagged line before a tagged one",
         {":61:x", ":86:AB", "CDEFG", ":86:HI", ":62M:C"},
         kUnknown,
         "",
         ":86:ABCDEFGHI",
         3},
        {"ended by :62M", {":61:x", ":86:A", ":62M:C"}, kUnknown, "", ":86:A", 1},
        // A field the reader does not read is passed over with its continuation lines.
        {"other fields are passed over", {":61:x", ":86:A", ":64:C1", "-}", ":62f:C"}, kUnknown, "", ":86:A", 3},
        {"field before the group", {":61:x", ":NS:22WINKEL", ":86:A", ":61:y"}, kUnknown, "", ":86:A", 2},
        {"field within the group",
         {":61:x", ":86:A", ":NS:22WINKEL", "23DORP", ":86:B", "C", ":62F:C"},
         kUnknown,
         "",
         ":86:ABC",
         5},
        {"field without a group", {":61:x", ":34F:EUR5", ":61:y"}, kIng, "", "", 1},
        // A wrapped text line is no field; a tag the reader reads ends a passed-over field.
        {"wrapped time", {":61:x", ":86:A 00", ":00:00/", ":61:y"}, kUnknown, "", ":86:A 00:00:00/", 2},
        {"read tag after a field", {":61:x", ":NS:22", ":20:B", ":25:1"}, kUnknown, "", "", 1},
        {"ended by the next statement's :25:",
         {":61:x", ":86:A", ":20:B", ":25:222", ":28C:2"},
         kUnknown,
         "",
         ":86:A:20:B",
         2},
        {"no :86: line", {":61:x", ":61:y"}, kIng, "", "", 0},
        {"lower-case tags", {":61:x", ":86:A", ":86:B", ":61:y"}, kTriodos, "", "|:86:A|B", 2},
    };
    for (const auto& c : cases) {
        qsizetype index = 0;
        QString detail = QString::fromLatin1(c.before);
        const LineAt line = [&](qsizetype i) -> const QString& { return c.lines.at(i); };
        gatherDetails(line, index, detailSeparator(c.dialect), detail);
        EXPECT_EQ(detail, QString::fromLatin1(c.after)) << c.name;
        EXPECT_EQ(index, c.index) << c.name;
    }
}

TEST(Mt940Gathering, GroupRunningToTheEndOfTheFileFails)
{
    const QStringList lines = {":61:x", ":86:A", "B"};
    qsizetype index = 0;
    QString detail;
    const LineAt line = [&](qsizetype i) -> const QString& {
        if (i >= lines.size())
            throw std::out_of_range("past the end");
        return lines.at(i);
    };
    EXPECT_THROW(gatherDetails(line, index, {}, detail), std::out_of_range);
    // The text is built up in the caller's string while lines are read, so it holds what was
    // gathered before the exception, which gatherDetails lets through.
    EXPECT_EQ(detail, QStringLiteral(":86:AB"));
}

struct ParseCase {
    const char* name;
    int dialect;
    const char* mark;
    QString detail;
    Columns expected;  // every column the chain sets
    Columns preset = {};
};

// Compares complete maps, so a column that is set without being listed fails the case just as a
// missing one does.
void runCases(const std::vector<ParseCase>& cases)
{
    for (const auto& c : cases)
        EXPECT_EQ(parsed(c.dialect, c.detail, c.mark, c.preset), c.expected) << c.name;
}

// In the slash-key form the text is cut at each / and a key takes the elements after it. PartyType
// goes with the party name and follows the mark: C, money coming in, gives Dbtr and D gives Cdtr.
// AddtlNtryInf keeps the text as it came in.
TEST(Mt940SlashKeys, Examples)
{
    // The part before :86: is read too: /TRCD/00100 comes from the statement line's continuation.
    // CNTP takes four values in a row: IBAN, BIC, name and address. The slash inside the
    // remittance text separates elements like the others, so 2024/07/ ends up as 2024 07.
    const QString ing = QStringLiteral(
        "/TRCD/00100/:86:/EREF/ABC123//CNTP/NL00TEST0000000001/TESTNL2A/A. VOORBEELD/"
        "UTRECHT///REMI/USTD//Factuur 2024/07/");
    // ADDR is skipped without being stored. CSID stands before the name here and sets PrvtId
    // alone; after the name on a debit it also sets PrtryTp, as the edge cases show.
    const QString rabo = QStringLiteral(
        ":86:/EREF/REF-1//MARF/M-77//CSID/NL00ZZZ000000000001//ORDP//NAME/"
        "B. VOORBEELD/ADDR/DORPSSTRAAT 1//REMI/Contributie 2024");
    // REMI runs up to the next key, so EREF after it is still read, and the description keeps the
    // blank added behind its element: "Huur januari ".
    const QString abn = QStringLiteral(
        ":86:/TRTP/SEPA OVERBOEKING/IBAN/NL00TEST0000000002/BIC/TESTNL2A/NAME/"
        "C. VOORBEELD/REMI/Huur januari/EREF/NOTPROVIDED");
    // The issuer is not in the text: a transaction code from TRCD or TRTP brings the dialect's own
    // bank code along, INGBNL2A or ABNANL2A here. For the last two dialects the text goes into
    // Ustrd whole, tag included, even where it contains a key.
    runCases({
        {"ING example",
         kIng,
         "C",
         ing,
         {{"PrtryCd", "00100"},
          {"PrtryIssr", "INGBNL2A"},
          {"RefsEndToEndId", "ABC123"},
          {"PartyIBAN", "NL00TEST0000000001"},
          {"PartyBIC", "TESTNL2A"},
          {"PartyNm", "A. VOORBEELD"},
          {"PartyAdress", "UTRECHT"},
          {"PartyType", "Dbtr"},
          {"Ustrd", "Factuur 2024 07"},
          {"AddtlNtryInf", ing}}},
        {"Rabobank example",
         kRabobank,
         "D",
         rabo,
         {{"RefsEndToEndId", "REF-1"},
          {"RefsMndtId", "M-77"},
          {"PrvtId", "NL00ZZZ000000000001"},
          {"PartyNm", "B. VOORBEELD"},
          {"PartyType", "Cdtr"},
          {"Ustrd", "Contributie 2024 "},
          {"AddtlNtryInf", rabo}}},
        {"ABN AMRO example",
         kAbnAmro,
         "C",
         abn,
         {{"PrtryCd", "SEPA OVERBOEKING"},
          {"PrtryIssr", "ABNANL2A"},
          {"PartyIBAN", "NL00TEST0000000002"},
          {"PartyBIC", "TESTNL2A"},
          {"PartyNm", "C. VOORBEELD"},
          {"PartyType", "Dbtr"},
          {"Ustrd", "Huur januari "},
          {"RefsEndToEndId", "NOTPROVIDED"},
          {"AddtlNtryInf", abn}}},
        // Two :86: lines gathered: the second tag stays out of the reference before it.
        {"two :86: lines",
         kKnab,
         "C",
         ":86:/EREF/X1/REMI/Y2",
         {{"RefsEndToEndId", "X1"}, {"Ustrd", "Y2 "}, {"AddtlNtryInf", ":86:/EREF/X1/REMI/Y2"}}},
        {"unknown dialect keeps the text whole",
         kUnknown,
         "C",
         ":86:BETALING AANWINKEL 12",
         {{"Ustrd", ":86:BETALING AANWINKEL 12"}, {"AddtlNtryInf", ":86:BETALING AANWINKEL 12"}}},
        {"dialect 3 likewise",
         kDialect3,
         "D",
         ":86:/EREF/X",
         {{"Ustrd", ":86:/EREF/X"}, {"AddtlNtryInf", ":86:/EREF/X"}}},
    });
}

// A failure halfway undoes nothing. In /EREF/E1/PREF the reference E1 is stored, then PREF has no
// value, and the whole text becomes Ustrd beside it. CNTP with two of its four values likewise
// keeps the IBAN and BIC, but without a name there is no PartyType.
TEST(Mt940SlashKeys, EdgeCases)
{
    // In "/USTD// a / b " three elements follow the key: "", " a " and " b ". Joined with blanks
    // and trimmed they give a and b with three blanks between. In /EREF/NAME/REMI/x the element
    // NAME is used up as the value of EREF and not read as a key. Without a slash key the generic
    // dialects fall back to the keyword parser, which stores even an empty text in Ustrd, whereas
    // ING leaves Ustrd unset.
    runCases({
        {"a key as the last element fails: the whole text",
         kIng,
         "C",
         ":86:/EREF/E1/PREF",
         {{"RefsEndToEndId", "E1"}, {"Ustrd", ":86:/EREF/E1/PREF"}, {"AddtlNtryInf", ":86:/EREF/E1/PREF"}}},
        {"CNTP with too few values: what was set stays",
         kIngOld,
         "C",
         ":86:/CNTP/NL01/BIC",
         {{"PartyIBAN", "NL01"},
          {"PartyBIC", "BIC"},
          {"Ustrd", ":86:/CNTP/NL01/BIC"},
          {"AddtlNtryInf", ":86:/CNTP/NL01/BIC"}}},
        {"USTD with two elements after it stays untrimmed",
         kIng,
         "C",
         ":86:/USTD// x ",
         {{"Ustrd", " x "}, {"AddtlNtryInf", ":86:/USTD// x "}}},
        {"USTD with three joins and trims",
         kIng,
         "C",
         ":86:/USTD// a / b ",
         {{"Ustrd", "a   b"}, {"AddtlNtryInf", ":86:/USTD// a / b "}}},
        {"ING without keys sets nothing", kIng, "C", ":86:VRIJE TEKST", {{"AddtlNtryInf", ":86:VRIJE TEKST"}}},
        {"Rabobank INIT without NAME",
         kRabobank,
         "D",
         ":86:/INIT/X/Y/Z/EREF/E",
         {{"RefsEndToEndId", "E"}, {"AddtlNtryInf", ":86:/INIT/X/Y/Z/EREF/E"}}},
        {"Rabobank INIT with NAME",
         kRabobank,
         "D",
         ":86:/INIT//NAME/DE INITIATOR",
         {{"InitgPtyNm", "DE INITIATOR"}, {"AddtlNtryInf", ":86:/INIT//NAME/DE INITIATOR"}}},
        {"CSID after the name on a debit",
         kRabobank,
         "D",
         ":86:/BENM//NAME/CLUB/CSID/NL00ZZZ1",
         {{"PartyNm", "CLUB"},
          {"PartyType", "Cdtr"},
          {"PrvtId", "NL00ZZZ1"},
          {"PrtryTp", "CreditorSchemeIdentification"},
          {"AddtlNtryInf", ":86:/BENM//NAME/CLUB/CSID/NL00ZZZ1"}}},
        {"CSID after the name on a credit",
         kAbnAmro,
         "C",
         ":86:/NAME/CLUB/CSID/NL00ZZZ1",
         {{"PartyNm", "CLUB"},
          {"PartyType", "Dbtr"},
          {"PrvtId", "NL00ZZZ1"},
          {"AddtlNtryInf", ":86:/NAME/CLUB/CSID/NL00ZZZ1"}}},
        {"generic CSID after the name on a debit",
         kVanLanschot,
         "D",
         ":86:/NAME/CLUB/CSID/NL00ZZZ1",
         {{"PartyNm", "CLUB"},
          {"PartyType", "Cdtr"},
          {"PrvtId", "NL00ZZZ1"},
          {"PrtryTp", "CreditorSchemeIdentification"},
          {"AddtlNtryInf", ":86:/NAME/CLUB/CSID/NL00ZZZ1"}}},
        {"a key twice: the later value stays",
         kMollie,
         "C",
         ":86:/EREF/A/EREF/B",
         {{"RefsEndToEndId", "B"}, {"AddtlNtryInf", ":86:/EREF/A/EREF/B"}}},
        {"a value that reads like a key",
         kKnab,
         "C",
         ":86:/EREF/NAME/REMI/x",
         {{"RefsEndToEndId", "NAME"}, {"Ustrd", "x "}, {"AddtlNtryInf", ":86:/EREF/NAME/REMI/x"}}},
        {"issuer of the dialect",
         kVanLanschot,
         "C",
         ":86:/TRTP/ACCEPTGIRO",
         {{"PrtryCd", "ACCEPTGIRO"}, {"PrtryIssr", "FVLBNL22A"}, {"AddtlNtryInf", ":86:/TRTP/ACCEPTGIRO"}}},
        {"keys in lower case", kKnab, "C", ":86:/eref/E7", {{"RefsEndToEndId", "E7"}, {"AddtlNtryInf", ":86:/eref/E7"}}},
        // A reversed debit books money in: its counterparty paid.
        {"reversed debit",
         kAbnAmro,
         "RD",
         ":86:/NAME/X",
         {{"PartyNm", "X"}, {"PartyType", "Dbtr"}, {"AddtlNtryInf", ":86:/NAME/X"}}},
        {"reversed credit",
         kIng,
         "RC",
         ":86:/CNTP/A/B/C/D",
         {{"PartyIBAN", "A"},
          {"PartyBIC", "B"},
          {"PartyNm", "C"},
          {"PartyAdress", "D"},
          {"PartyType", "Cdtr"},
          {"AddtlNtryInf", ":86:/CNTP/A/B/C/D"}}},
        {"generic text without keys goes to the keyword parser",
         kKnab,
         "C",
         ":86: REK: NL26/NAAM: X",
         {{"Ustrd", " REK: NL26/NAAM: X"}, {"AddtlNtryInf", ":86: REK: NL26/NAAM: X"}}},
        {"one key anywhere keeps the keyword parser out",
         kKnab,
         "C",
         ":86:IBAN: A NAAM: B OMSCHRIJVING: C/EREF/E",
         {{"RefsEndToEndId", "E"}, {"AddtlNtryInf", ":86:IBAN: A NAAM: B OMSCHRIJVING: C/EREF/E"}}},
        {"empty detail, unknown dialect", kUnknown, "C", "", {{"Ustrd", ""}, {"AddtlNtryInf", ""}}},
        {"empty detail, generic dialect", kAbnAmro, "C", "", {{"Ustrd", ""}, {"AddtlNtryInf", ""}}},
        {"empty detail, ING", kIng, "C", "", {{"AddtlNtryInf", ""}}},
    });
}

// These texts hold no slash key, so parseDetails passes them on to the keyword parser. It
// recognises a form by its labels and their order, and a value runs to the next label of that form
// and is trimmed. Words before the first label, such as OVERBOEKING, get no column of their own.
TEST(Mt940Keywords, Examples)
{
    const QString one = QStringLiteral(
        ":86:OVERBOEKING IBAN: NL12XMPL345 BIC: XMPLNL2A NAAM: VOORBEELD BV OMSCHRIJVING: FACTUUR 12 KENMERK: REF 77");
    // INCASSANT: goes to PmtInfId and MACHTIGING: to RefsMndtId. More than one form may fit the
    // same text, and the later one overwrites the columns they share.
    const QString two = QStringLiteral(
        ":86:INCASSO INCASSANT: NL99ZZZ0 NAAM: VOORBEELD VERZEKERING MACHTIGING: M-5 OMSCHRIJVING: PREMIE JUNI "
        "IBAN: NL34XMPL678 KENMERK: E-9");
    // The first NAAM: supplies the name. The second stands behind OMSCHRIJVING:, the last label of
    // this form, and so remains part of the description.
    const QString three = QStringLiteral(
        ":86:IBAN: NL56XMPL901 NAAM: VOORBEELD STICHTING OMSCHRIJVING: GIFT NAAM: ONBEKEND");
    runCases({
        {"form 1",
         kAbnAmro,
         "C",
         one,
         {{"PartyIBAN", "NL12XMPL345"},
          {"PartyBIC", "XMPLNL2A"},
          {"PartyNm", "VOORBEELD BV"},
          {"PartyType", "Dbtr"},
          {"Ustrd", "FACTUUR 12"},
          {"RefsEndToEndId", "REF 77"},
          {"AddtlNtryInf", one}}},
        // Form 2 fits first; its account ends at a label before it and is empty, then form 4 stores over it.
        {"forms 2 and 4",
         kKnab,
         "D",
         two,
         {{"PmtInfId", "NL99ZZZ0"},
          {"PartyNm", "VOORBEELD VERZEKERING"},
          {"PartyType", "Cdtr"},
          {"RefsMndtId", "M-5"},
          {"Ustrd", "PREMIE JUNI"},
          {"PartyIBAN", "NL34XMPL678"},
          {"RefsEndToEndId", "E-9"},
          {"AddtlNtryInf", two}}},
        {"form 3 with a repeated label",
         kMollie,
         "C",
         three,
         {{"PartyIBAN", "NL56XMPL901"},
          {"PartyNm", "VOORBEELD STICHTING"},
          {"PartyType", "Dbtr"},
          {"Ustrd", "GIFT NAAM: ONBEKEND"},
          {"AddtlNtryInf", three}}},
    });
}

TEST(Mt940Keywords, EdgeCases)
{
    // Calls parseKeywordText directly, so AddtlNtryInf is not among the expected columns. The
    // parser changes keyFound itself: it comes back true when a form fitted and stays false when
    // the text went to Ustrd as a fallback.
    const auto keywords = [](const char* text, const char* mark, bool keyFound = false) {
        TransactionRow row;
        parseKeywordText(QString::fromLatin1(text), QString::fromLatin1(mark), keyFound, row);
        Columns c = setColumns(row);
        // Puts the flag into the same map under a name that is no column, so that one comparison
        // covers columns and flag.
        if (keyFound)
            c[QStringLiteral("<found>")] = QStringLiteral("yes");
        return c;
    };
    // A label counts from position 1 on: the :86: tag pushes a leading label to position 4, but
    // without a tag IBAN: stands at 0 and no form fits. In the case that fits forms 1 and 4, form
    // 1 takes the BIC between BIC: and NAAM:; form 4 then stores "P BIC: B", the stretch from
    // INCASSANT: to NAAM:, and sets the account to I.
    struct Case {
        const char* name;
        const char* text;
        Columns expected;
    } cases[] = {
        {"no label: the text without its tag, blank kept", ":86: BETALING", {{"Ustrd", " BETALING"}}},
        {"no tag at all", "BETALING", {{"Ustrd", "BETALING"}}},
        {"empty text", "", {{"Ustrd", ""}}},
        {"no OMSCHRIJVING: fits no form", ":86:IBAN: A NAAM: B KENMERK: C", {{"Ustrd", "IBAN: A NAAM: B KENMERK: C"}}},
        // Form 4's order without KENMERK: and BIC: is form 3; the account's end label stands before it.
        {"form 4 order without KENMERK:",
         ":86:X INCASSANT: A NAAM: B MACHTIGING: C OMSCHRIJVING: D IBAN: E",
         {{"PartyIBAN", ""},
          {"PartyNm", "B MACHTIGING: C"},
          {"PartyType", "Dbtr"},
          {"Ustrd", "D IBAN: E"},
          {"<found>", "yes"}}},
        {"labels in mixed case",
         ":86:iban: A Naam: B omschrijving: C",
         {{"PartyIBAN", "A"}, {"PartyNm", "B"}, {"PartyType", "Dbtr"}, {"Ustrd", "C"}, {"<found>", "yes"}}},
        {"a label at position 0 is neither present nor absent",
         "IBAN: A NAAM: B OMSCHRIJVING: C",
         {{"Ustrd", "IBAN: A NAAM: B OMSCHRIJVING: C"}}},
        {"adjacent labels give empty values",
         ":86:IBAN: NAAM:  OMSCHRIJVING:",
         {{"PartyIBAN", ""}, {"PartyNm", ""}, {"PartyType", "Dbtr"}, {"Ustrd", ""}, {"<found>", "yes"}}},
        {"form 4 with BIC: also fits form 1, whose BIC stays",
         ":86:INCASSANT: P BIC: B NAAM: N MACHTIGING: M OMSCHRIJVING: O IBAN: I KENMERK: K",
         {{"PmtInfId", "P BIC: B"},
          {"PartyNm", "N"},
          {"PartyType", "Dbtr"},
          {"RefsMndtId", "M"},
          {"Ustrd", "O"},
          {"PartyIBAN", "I"},
          {"PartyBIC", "B"},
          {"RefsEndToEndId", "K"},
          {"<found>", "yes"}}},
        {"text after the last label ends up in its value",
         ":86:IBAN: A NAAM: B OMSCHRIJVING: C BIC",
         {{"PartyIBAN", "A"}, {"PartyNm", "B"}, {"PartyType", "Dbtr"}, {"Ustrd", "C BIC"}, {"<found>", "yes"}}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(keywords(c.text, "C"), c.expected) << c.name;

    // Found before: nothing is looked at, no fallback either.
    EXPECT_EQ(keywords(":86:IBAN: A NAAM: B OMSCHRIJVING: C", "D", true), Columns({{"<found>", "yes"}}));
    // Form 1's party type follows the mark.
    EXPECT_EQ(keywords(":86:IBAN: A NAAM: B OMSCHRIJVING: C", "D").at(QStringLiteral("PartyType")),
              QStringLiteral("Cdtr"));
}

// Both dialects work line by line, relying on the | that gathering puts before each line. The
// parsers drop that mark, so neither Ustrd nor AddtlNtryInf contains one and the lines run
// together, as in "Invoice 17customer 47".
TEST(Mt940AsnTriodos, Examples)
{
    // For ASN the known name is taken out of the first line, what is left is the IBAN, and later
    // lines form the description. For Triodos >20 and >21 alone on a line give BIC and IBAN, and
    // the first line with a second marker starts the description. From there >24customer 47 and
    // >25ref 9 are added without their markers, and page 2, which has no marker, is left out.
    runCases({
        {"ASN example",
         kAsn,
         "D",
         "|:86:NL00TEST0123456789 A. SAMPLE|Invoice 17|customer 47",
         {{"PartyNm", "A. SAMPLE"},
          {"PartyIBAN", "NL00TEST0123456789"},
          {"Ustrd", "Invoice 17customer 47"},
          {"AddtlNtryInf", ":86:NL00TEST0123456789 A. SAMPLEInvoice 17customer 47"}},
         {{"PartyNm", "A. SAMPLE"}}},
        {"Triodos example",
         kTriodos,
         "D",
         "|:86:000|>20ZZZZNL2A|>21NL00TEST0123456789|>22A. SAMPLE>23Invoice 17|>24customer 47|page 2|>25ref 9",
         {{"PartyBIC", "ZZZZNL2A"},
          {"PartyIBAN", "NL00TEST0123456789"},
          {"Ustrd", "A. SAMPLEInvoice 17customer 47ref 9"},
          {"AddtlNtryInf",
           ":86:000>20ZZZZNL2A>21NL00TEST0123456789>22A. SAMPLE>23Invoice 17>24customer 47page 2>25ref 9"}}},
        {"Triodos markers out of order",
         kTriodos,
         "D",
         "|:86:000|>22A. SAMPLE>23Rent|>20ZZZZNL2A|>23May",
         {{"Ustrd", "A. SAMPLERent>20ZZZZNL2A>23May"}, {"AddtlNtryInf", ":86:000>22A. SAMPLE>23Rent>20ZZZZNL2A>23May"}}},
    });
}

TEST(Mt940AsnTriodos, EdgeCases)
{
    // The marker is followed by 101 letters and two blanks: the column takes the first 100
    // characters, so one letter and the blanks fall off, while AddtlNtryInf keeps the full string.
    // The variable has no | because it also serves as that expected value.
    const QString longBic = QStringLiteral(">20") + QString(101, QLatin1Char('B')) + QStringLiteral("  ");
    // The ASN name is matched without regard to case and removed once: with anna, the line ANNA
    // NL01 ANNA leaves NL01 ANNA. Without a name in the row the whole trimmed first line becomes
    // the IBAN. A | from the bank itself splits a line like a gathered one: >22A|B>23C becomes
    // >22A and B>23C, neither has two markers, so no description starts and Ustrd is empty.
    runCases({
        {"ASN, empty text", kAsn, "D", "", {{"Ustrd", ""}, {"AddtlNtryInf", ""}}},
        {"Triodos, empty text", kTriodos, "D", "", {{"Ustrd", ""}, {"AddtlNtryInf", ""}}},
        {"ASN without a name: the whole first line",
         kAsn,
         "D",
         "|:86: NL01 A. SAMPLE |x",
         {{"PartyIBAN", "NL01 A. SAMPLE"}, {"Ustrd", "x"}, {"AddtlNtryInf", ":86: NL01 A. SAMPLE x"}}},
        {"ASN with the :86: line only",
         kAsn,
         "D",
         "|:86:NL01 X",
         {{"PartyNm", "X"}, {"PartyIBAN", "NL01"}, {"Ustrd", ""}, {"AddtlNtryInf", ":86:NL01 X"}},
         {{"PartyNm", "X"}}},
        {"ASN trims each line and removes the name once",
         kAsn,
         "D",
         "|:86:ANNA NL01 ANNA|  a  | b ",
         {{"PartyNm", "anna"},
          {"PartyIBAN", "NL01 ANNA"},
          {"Ustrd", "ab"},
          {"AddtlNtryInf", ":86:ANNA NL01 ANNA  a   b "}},
         {{"PartyNm", "anna"}}},
        {"Triodos >20 with a further marker starts the description",
         kTriodos,
         "C",
         "|:86:000|>20BIC>21NL01",
         {{"Ustrd", "BICNL01"}, {"AddtlNtryInf", ":86:000>20BIC>21NL01"}}},
        {"Triodos: the last of several >20 wins",
         kTriodos,
         "C",
         "|>20ONE|>20TWO",
         {{"PartyBIC", "TWO"}, {"Ustrd", ""}, {"AddtlNtryInf", ">20ONE>20TWO"}}},
        {"Triodos >20 after the start stays in the description",
         kTriodos,
         "C",
         "|>22A>23B|>20BIC",
         {{"Ustrd", "AB>20BIC"}, {"AddtlNtryInf", ">22A>23B>20BIC"}}},
        {"Triodos >2n without a further marker is ignored",
         kTriodos,
         "C",
         "|>25ALONE|x",
         {{"Ustrd", ""}, {"AddtlNtryInf", ">25ALONEx"}}},
        {"Triodos: a marker twice loses its first occurrence",
         kTriodos,
         "C",
         "|>22A>22B",
         {{"Ustrd", "A>22B"}, {"AddtlNtryInf", ">22A>22B"}}},
        {"Triodos: no digit after >2 removes >02 to >29",
         kTriodos,
         "C",
         "|>2X>02A>20B>30C",
         {{"Ustrd", ">2XAB>30C"}, {"AddtlNtryInf", ">2X>02A>20B>30C"}}},
        {"Triodos: a line without >2 in the description is dropped",
         kTriodos,
         "C",
         "|>22A>23B|page|>24C",
         {{"Ustrd", "ABC"}, {"AddtlNtryInf", ">22A>23Bpage>24C"}}},
        {"Triodos: BIC cut after 100 characters",
         kTriodos,
         "C",
         QStringLiteral("|") + longBic,
         {{"PartyBIC", QString(100, QLatin1Char('B'))}, {"Ustrd", ""}, {"AddtlNtryInf", longBic}}},
        {"Triodos: IBAN keeps its trailing blanks",
         kTriodos,
         "C",
         "|>21NL01  ",
         {{"PartyIBAN", "NL01  "}, {"Ustrd", ""}, {"AddtlNtryInf", ">21NL01  "}}},
        {"Triodos: a bank's own | is gone too",
         kTriodos,
         "C",
         "|>22A|B>23C",
         {{"Ustrd", ""}, {"AddtlNtryInf", ">22AB>23C"}}},
    });
}

}  // namespace
