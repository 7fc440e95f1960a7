// SPDX-License-Identifier: GPL-3.0-or-later
// The analysis menu's grid items: each has its table made and shows it in a new
// grid window titled with the item's own text; the smart filter lets the user
// build the query first.
#include <QPointer>

#include "platform/ui/Dialogs.h"
#include "store/DECLenFUNCT.h"
#include "store/TableRegistry.h"
#include "ui/Filter.h"
#include "ui/Hoofdscherm.h"
#include "ui/QVDWindowDetails.h"

namespace {

struct GridItem {
    const char* item;
    const char* table;
    bool (Hoofdscherm::*action)();
};

const GridItem kGridItems[] = {
    {"MIinfoBANKfile", tables::names::kInfo, &Hoofdscherm::_MIinfoBANKfile_Action},
    {"MItoonTransactiesDetails", tables::names::kDetails, &Hoofdscherm::_MItoonTransactiesDetails_Action},
    {"MItransPerPartyIBAN", tables::names::kPerParty, &Hoofdscherm::_MItransPerPartyIBAN_Action},
    {"MIsaldoRek", tables::names::kBalances, &Hoofdscherm::_MIsaldoRek_Action},
    {"MIbenfordLaw", tables::names::kBenford, &Hoofdscherm::_MIbenfordLaw_Action},
    {"MIdayofweek", tables::names::kWeekday, &Hoofdscherm::_MIdayofweek_Action},
    {"MIdoubleUseIBAN", tables::names::kDoubleIban, &Hoofdscherm::_MIdoubleUseIBAN_Action},
};

// Runs an action; what it throws is said in a message box and makes it false.
template <typename F>
bool shownFailure(QWidget* owner, F&& action)
{
    try {
        return action();
    } catch (const std::exception& e) {
        platform::ui::dialogs().message(owner, QString::fromUtf8(e.what()));
    } catch (...) {
        platform::ui::dialogs().message(owner, QStringLiteral("Onbekende fout"));
    }
    return false;
}

}  // namespace

void Hoofdscherm::AddAnalysisMenuHandlers(Hoofdscherm* target)
{
    for (const GridItem& g : kGridItems)
        if (tables::find(QString::fromLatin1(g.table)))
            target->registerMenuHandler(QString::fromLatin1(g.item),
                                        [target, action = g.action] { return (target->*action)(); });
    target->registerMenuHandler(QStringLiteral("MIsmartfilter"), [target] { return target->_MIsmartfilter_Action(); });
}

// A failure of the table or the window is shown, never swallowed.
bool Hoofdscherm::showAnalysis(const char* table, int titleText)
{
    return shownFailure(this, [&] {
        const tables::Entry* entry = tables::find(QString::fromLatin1(table));
        if (!entry)
            return false;
        const tables::Producer produce = entry->produce;
        tables::Table t = produce({});
        if (titleText > 0)
            t.title = DECLenFUNCT::sTeksten.value(titleText);
        QVDWindowDetails::showTable(t, this);
        return true;
    });
}

bool Hoofdscherm::_MIinfoBANKfile_Action() { return showAnalysis(tables::names::kInfo, 0); }
bool Hoofdscherm::_MItoonTransactiesDetails_Action() { return showAnalysis(tables::names::kDetails, 52); }
bool Hoofdscherm::_MItransPerPartyIBAN_Action() { return showAnalysis(tables::names::kPerParty, 53); }
bool Hoofdscherm::_MIsaldoRek_Action() { return showAnalysis(tables::names::kBalances, 54); }
bool Hoofdscherm::_MIbenfordLaw_Action() { return showAnalysis(tables::names::kBenford, 55); }
bool Hoofdscherm::_MIdayofweek_Action() { return showAnalysis(tables::names::kWeekday, 56); }
bool Hoofdscherm::_MIdoubleUseIBAN_Action() { return showAnalysis(tables::names::kDoubleIban, 57); }

// The filter window runs the query and leaves its result in Dshare, or the
// empty table put there first (a cancel or a failure). Every result of a run
// has its headings, so one of a single cell or of no rows opens its grid too.
bool Hoofdscherm::_MIsmartfilter_Action()
{
    return shownFailure(this, [this] {
        DECLenFUNCT::Dshare = std::make_shared<Dataset>();
        QPointer<Filter> filter = Filter::instance();
        filter->exec();
        const DatasetPtr result = DECLenFUNCT::Dshare;
        if (result && result->colcount > 0)
            QVDWindowDetails::showTable({result, DECLenFUNCT::sWindowName, QString()}, this);
        return true;
    });
}
