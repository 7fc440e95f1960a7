// SPDX-License-Identifier: GPL-3.0-or-later
#include "store/CAMTMT940.h"
#include "store/DECLenFUNCT.h"

namespace DECLenFUNCT {

QString fappDATA;
QString DBfolderALG;
QString fSWAPfolder;
QString sALGkey;
QString sProgvers;
QString sTaal;
QStringList sTeksten(kTextCount);
std::atomic<std::int64_t> iBankSELECTED{99};
std::int64_t ISplitSET = 500000;
platform::GuardedString sUpdate;
std::atomic<bool> bUpdate{false};
std::atomic<bool> bUpdateklaar{false};

DatasetPtr Dshare;
QString sWindowName;
QString sInstruct;
QString sExtraInfo;
DatasetPtr DsInput;
QString Fshare;
bool bODS = false;
std::atomic<std::int64_t> iTaskprogressBar{0};
QString sSHARE;
QString sVALUE;

platform::GuardedString sMainFilter;
QStringList sFILTERoptionsIBAN;
QString sFilteroptionDATE = QStringLiteral("false||");
QString sStartDATE;
QString sEndDATE;

void resetGlobals()
{
    fappDATA.clear();
    DBfolderALG.clear();
    fSWAPfolder.clear();
    sALGkey.clear();
    sProgvers.clear();
    sTaal.clear();
    sTeksten = QStringList(kTextCount);
    iBankSELECTED = 99;
    ISplitSET = 500000;
    sUpdate.clear();
    bUpdate = false;
    bUpdateklaar = false;
    Dshare.reset();
    sWindowName.clear();
    sInstruct.clear();
    sExtraInfo.clear();
    DsInput.reset();
    Fshare.clear();
    bODS = false;
    iTaskprogressBar = 0;
    sSHARE.clear();
    sVALUE.clear();
    sMainFilter.clear();
    sFILTERoptionsIBAN.clear();
    sFilteroptionDATE = QStringLiteral("false||");
    sStartDATE.clear();
    sEndDATE.clear();
}

}  // namespace DECLenFUNCT

namespace CAMTMT940 {

platform::GuardedString sBANKactie;
platform::GuardedString sBANKtype;
QStringList fBankFiles;
std::atomic<std::int64_t> iBANKfileCurrent{0};
std::atomic<std::int64_t> iBANKfileCount{0};
QString fDATAdb;
platform::GuardedString sBANKstatus;
std::atomic<bool> bBANKklaar{false};
std::atomic<std::int64_t> iBANKcurrent{0};
std::atomic<std::int64_t> iBANKtotal{0};
platform::GuardedString sERROR;
QStringList sIBANread;
std::atomic<std::int64_t> iNTRYcount{0};
std::atomic<std::int64_t> iDETAILcount{0};
std::int64_t iBANKSCRxtop = 0;
std::int64_t iBANKSCRytop = 0;
std::int64_t iBANKSCRwidth = 0;
std::int64_t iBANKSCRheight = 0;

std::shared_ptr<platform::Database> DBbf;
bool bDeleteSpecial = false;
std::int64_t iXMLfase = 0;
QString sXMLtag;
QStringList sDROP;
std::vector<std::int64_t> iDROP;

std::int64_t filterTABLElistindex = 0;
QStringList filterVELD;
QStringList filterOPERATOR;
QStringList filterWAARDE;
QStringList filterveldenAAN;
bool filterBamt2saldo = false;
bool filterDRAAIaan = false;
QString filterDRAAIcolField;
QString filterDRAAIrowField;
QString filterDRAAIvalueField;
QString filterDRAAIbewerkingField;
std::vector<std::int64_t> filterDRAAIproperties;

std::int64_t getal = 0;

void resetGlobals()
{
    sBANKactie.clear();
    sBANKtype.clear();
    fBankFiles.clear();
    iBANKfileCurrent = 0;
    iBANKfileCount = 0;
    fDATAdb.clear();
    sBANKstatus.clear();
    bBANKklaar = false;
    iBANKcurrent = 0;
    iBANKtotal = 0;
    sERROR.clear();
    sIBANread.clear();
    iNTRYcount = 0;
    iDETAILcount = 0;
    iBANKSCRxtop = iBANKSCRytop = iBANKSCRwidth = iBANKSCRheight = 0;
    DBbf.reset();
    bDeleteSpecial = false;
    iXMLfase = 0;
    sXMLtag.clear();
    sDROP.clear();
    iDROP.clear();
    filterTABLElistindex = 0;
    filterVELD.clear();
    filterOPERATOR.clear();
    filterWAARDE.clear();
    filterveldenAAN.clear();
    filterBamt2saldo = false;
    filterDRAAIaan = false;
    filterDRAAIcolField.clear();
    filterDRAAIrowField.clear();
    filterDRAAIvalueField.clear();
    filterDRAAIbewerkingField.clear();
    filterDRAAIproperties.clear();
    getal = 0;
}

}  // namespace CAMTMT940
