// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <QVariant>

#include "store/CAMTMT940.h"
#include "store/DECLenFUNCT.h"

namespace {

struct Initial {
    const char* name;
    QVariant actual;
    QVariant expected;
};

// Every global now, beside its initial value.
std::vector<Initial> valuesNow()
{
    using namespace DECLenFUNCT;
    namespace C = CAMTMT940;
    const QString empty;
    return {
        {"fappDATA", fappDATA, empty},
        {"DBfolderALG", DBfolderALG, empty},
        {"fSWAPfolder", fSWAPfolder, empty},
        {"sALGkey", sALGkey, empty},
        {"sProgvers", sProgvers, empty},
        {"sTaal", sTaal, empty},
        {"sTeksten size", int(sTeksten.size()), 301},
        {"sTeksten all empty", sTeksten.join(QString()).isEmpty(), true},
        {"iBankSELECTED", qlonglong(iBankSELECTED.load()), 99LL},
        {"ISplitSET", qlonglong(ISplitSET), 500000LL},
        {"sUpdate", sUpdate.get(), empty},
        {"bUpdate", bUpdate.load(), false},
        {"bUpdateklaar", bUpdateklaar.load(), false},
        {"Dshare", Dshare == nullptr, true},
        {"sWindowName", sWindowName, empty},
        {"sInstruct", sInstruct, empty},
        {"sExtraInfo", sExtraInfo, empty},
        {"DsInput", DsInput == nullptr, true},
        {"Fshare", Fshare, empty},
        {"bODS", bODS, false},
        {"iTaskprogressBar", qlonglong(iTaskprogressBar.load()), 0LL},
        {"sSHARE", sSHARE, empty},
        {"sVALUE", sVALUE, empty},
        {"sMainFilter", sMainFilter.get(), empty},
        {"sFILTERoptionsIBAN", int(sFILTERoptionsIBAN.size()), 0},
        {"sFilteroptionDATE", sFilteroptionDATE, QStringLiteral("false||")},
        {"sStartDATE", sStartDATE, empty},
        {"sEndDATE", sEndDATE, empty},
        {"sBANKactie", C::sBANKactie.get(), empty},
        {"sBANKtype", C::sBANKtype.get(), empty},
        {"fBankFiles", int(C::fBankFiles.size()), 0},
        {"iBANKfileCurrent", qlonglong(C::iBANKfileCurrent.load()), 0LL},
        {"iBANKfileCount", qlonglong(C::iBANKfileCount.load()), 0LL},
        {"fDATAdb", C::fDATAdb, empty},
        {"sBANKstatus", C::sBANKstatus.get(), empty},
        {"bBANKklaar", C::bBANKklaar.load(), false},
        {"iBANKcurrent", qlonglong(C::iBANKcurrent.load()), 0LL},
        {"iBANKtotal", qlonglong(C::iBANKtotal.load()), 0LL},
        {"sERROR", C::sERROR.get(), empty},
        {"sIBANread", int(C::sIBANread.size()), 0},
        {"iNTRYcount", qlonglong(C::iNTRYcount.load()), 0LL},
        {"iDETAILcount", qlonglong(C::iDETAILcount.load()), 0LL},
        {"iBANKSCRxtop", qlonglong(C::iBANKSCRxtop), 0LL},
        {"iBANKSCRytop", qlonglong(C::iBANKSCRytop), 0LL},
        {"iBANKSCRwidth", qlonglong(C::iBANKSCRwidth), 0LL},
        {"iBANKSCRheight", qlonglong(C::iBANKSCRheight), 0LL},
        {"DBbf", C::DBbf == nullptr, true},
        {"bDeleteSpecial", C::bDeleteSpecial, false},
        {"iXMLfase", qlonglong(C::iXMLfase), 0LL},
        {"sXMLtag", C::sXMLtag, empty},
        {"sDROP", int(C::sDROP.size()), 0},
        {"iDROP", int(C::iDROP.size()), 0},
        {"filterTABLElistindex", qlonglong(C::filterTABLElistindex), 0LL},
        {"filterVELD", int(C::filterVELD.size()), 0},
        {"filterOPERATOR", int(C::filterOPERATOR.size()), 0},
        {"filterWAARDE", int(C::filterWAARDE.size()), 0},
        {"filterveldenAAN", int(C::filterveldenAAN.size()), 0},
        {"filterBamt2saldo", C::filterBamt2saldo, false},
        {"filterDRAAIaan", C::filterDRAAIaan, false},
        {"filterDRAAIcolField", C::filterDRAAIcolField, empty},
        {"filterDRAAIrowField", C::filterDRAAIrowField, empty},
        {"filterDRAAIvalueField", C::filterDRAAIvalueField, empty},
        {"filterDRAAIbewerkingField", C::filterDRAAIbewerkingField, empty},
        {"filterDRAAIproperties", int(C::filterDRAAIproperties.size()), 0},
        {"getal", qlonglong(C::getal), 0LL},
    };
}

// The values as the program starts, read before the first test: a test (or
// its AppDataDir) may reset or change them.
std::vector<Initial> gAtStart;

class AtStart : public ::testing::Environment {
public:
    void SetUp() override { gAtStart = valuesNow(); }
};
[[maybe_unused]] const ::testing::Environment* const kAtStart = ::testing::AddGlobalTestEnvironment(new AtStart);

TEST(Globals, EveryGlobalStartsWithItsInitialValue)
{
    ASSERT_FALSE(gAtStart.empty());
    for (const Initial& row : gAtStart)
        EXPECT_EQ(row.actual, row.expected) << row.name;
}

TEST(Globals, ResetUndoesARun)
{
    CAMTMT940::sIBANread << QStringLiteral("NL01");
    CAMTMT940::iNTRYcount = 7;
    CAMTMT940::sERROR += QStringLiteral("fout");
    DECLenFUNCT::sTeksten[5] = QStringLiteral("x");
    DECLenFUNCT::iBankSELECTED = 2;
    DECLenFUNCT::sFilteroptionDATE = QStringLiteral("true|2024-01-01|2024-12-31");
    DECLenFUNCT::resetGlobals();
    CAMTMT940::resetGlobals();
    for (const Initial& row : valuesNow())
        EXPECT_EQ(row.actual, row.expected) << row.name;
}

}  // namespace
