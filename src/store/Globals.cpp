// SPDX-License-Identifier: GPL-3.0-or-later
#include "store/CAMTMT940.h"
#include "store/DECLenFUNCT.h"

// The globals are defined without values: their initial values stand once, in
// resetGlobals(), which also gives them at start-up.

namespace DECLenFUNCT {

QString fappDATA;
QString DBfolderALG;
QString fSWAPfolder;
QString sALGkey;
QString sProgvers;
QString sTaal;
QStringList sTeksten;
std::atomic<std::int64_t> iBankSELECTED;
std::int64_t ISplitSET;
platform::GuardedString sUpdate;
std::atomic<bool> bUpdate;
std::atomic<bool> bUpdateklaar;

DatasetPtr Dshare;
QString sWindowName;
QString sInstruct;
QString sExtraInfo;
DatasetPtr DsInput;
QString Fshare;
bool bODS;
std::atomic<std::int64_t> iTaskprogressBar;
QString sSHARE;
QString sVALUE;

platform::GuardedString sMainFilter;
QStringList sFILTERoptionsIBAN;
QString sFilteroptionDATE;
QString sStartDATE;
QString sEndDATE;

// A global added above needs its line here too, as its definition gives no value. The globals of
// CAMTMT940 have their own resetGlobals(), so a full reset calls both.
void resetGlobals()
{
    fappDATA.clear();
    DBfolderALG.clear();
    fSWAPfolder.clear();
    sALGkey.clear();
    sProgvers.clear();
    sTaal.clear();
    // Makes 301 empty texts, so every text number from 0 to 300 can be looked up before any text
    // is filled in.
    sTeksten = QStringList(kTextCount);
    iBankSELECTED = 99;
    ISplitSET = 500000;
    sUpdate.clear();
    bUpdate = false;
    bUpdateklaar = false;
    // Gives up only this reference; the table lives on while another DatasetPtr holds it.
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
    // Not empty like its neighbours: split at "|" it still gives three parts, "false" and two
    // empty ones.
    sFilteroptionDATE = QStringLiteral("false||");
    sStartDATE.clear();
    sEndDATE.clear();
}

namespace {
// Initialising this constant runs the reset at start-up. Within one source file such initialisers
// run in order of definition, so it must stay below every global that the reset touches; otherwise
// a value could be set before its object is constructed. The order between source files is not
// fixed, so a static object elsewhere cannot count on these values.
const bool kStarted = (resetGlobals(), true);
}

}  // namespace DECLenFUNCT

namespace CAMTMT940 {

platform::GuardedString sBANKactie;
platform::GuardedString sBANKtype;
// sGetTypeBank() takes an index into this list, and the writers in formats::kFormats use element 0
// as their output file.
QStringList fBankFiles;
std::atomic<std::int64_t> iBANKfileCurrent;
std::atomic<std::int64_t> iBANKfileCount;
QString fDATAdb;
platform::GuardedString sBANKstatus;
std::atomic<bool> bBANKklaar;
std::atomic<std::int64_t> iBANKcurrent;
std::atomic<std::int64_t> iBANKtotal;
platform::GuardedString sERROR;
QStringList sIBANread;
std::atomic<std::int64_t> iNTRYcount;
std::atomic<std::int64_t> iDETAILcount;
std::int64_t iBANKSCRxtop;
std::int64_t iBANKSCRytop;
std::int64_t iBANKSCRwidth;
std::int64_t iBANKSCRheight;

std::shared_ptr<platform::Database> DBbf;
bool bDeleteSpecial;
std::int64_t iXMLfase;
QString sXMLtag;
QStringList sDROP;
std::vector<std::int64_t> iDROP;

std::int64_t filterTABLElistindex;
QStringList filterVELD;
QStringList filterOPERATOR;
QStringList filterWAARDE;
QStringList filterveldenAAN;
bool filterBamt2saldo;
bool filterDRAAIaan;
QString filterDRAAIcolField;
QString filterDRAAIrowField;
QString filterDRAAIvalueField;
QString filterDRAAIbewerkingField;
std::vector<std::int64_t> filterDRAAIproperties;

std::int64_t getal;

// Each value is reset on its own, and the plain lists, texts and integers have no lock. Call it
// only while no other thread uses these globals, or a reader could see half of the old state.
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

namespace {
// The unqualified call finds the resetGlobals() of CAMTMT940, the enclosing namespace. This
// constant too must stay below the globals it resets.
const bool kStarted = (resetGlobals(), true);
}

}  // namespace CAMTMT940
