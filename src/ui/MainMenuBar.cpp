// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/MainMenuBar.h"

#include <QAction>
#include <QKeySequence>
#include <QMenu>

// Builds the main window's menu bar and lets the rest of the program find its menus and items by
// object name. The constructor runs the four builders, which create everything through
// addNamedMenu and addNamedItem, and those give each object its name and a parent inside the bar.
// menu() and item() search that tree, so a name used here has to match the one used by the
// window's accessors and handlers. No actions are connected here; the window does that.
QPointer<MainMenuBar> MainMenuBar::_implicitInstance;

MainMenuBar* MainMenuBar::instance()
{
    if (!_implicitInstance)
        _implicitInstance = new MainMenuBar();
    return _implicitInstance.data();
}

// The order of these calls is the order of the menus on the bar: Bestand, Analyse, Instellingen,
// Info.
MainMenuBar::MainMenuBar() : QMenuBar(nullptr)
{
    setObjectName(QStringLiteral("MainMenuBar"));
    Untitled0();
    Untitled1();
    Untitled2();
    Untitled3();
}

// The search goes through all levels, so the submenu MIsoortCAMT is found as well. An unknown name
// gives null.
QMenu* MainMenuBar::menu(const QString& name) const { return findChild<QMenu*>(name); }

// Actions that open a menu are passed over, so only real items and separators are returned; null
// when there is none.
QAction* MainMenuBar::item(const QString& name) const
{
    for (QAction* a : findChildren<QAction*>(name))
        if (!a->menu())
            return a;
    return nullptr;
}

// A null parent puts the menu on the bar itself, otherwise it becomes a submenu. The Qt parent set
// here also decides ownership and makes the menu reachable for menu().
QMenu* MainMenuBar::addNamedMenu(QMenu* parent, const QString& name, const QString& text)
{
    QMenu* m = new QMenu(text, parent ? static_cast<QWidget*>(parent) : this);
    m->setObjectName(name);
    if (parent)
        parent->addMenu(m);
    else
        addMenu(m);
    return m;
}

// The parent must not be null: it owns the action and is the menu that shows it.
QAction* MainMenuBar::addNamedItem(QMenu* parent, const QString& name, const QString& text)
{
    QAction* a = new QAction(parent);
    a->setObjectName(name);
    // "-" makes the item a separator line; the dash itself is not shown.
    if (text == QLatin1String("-"))
        a->setSeparator(true);
    else
        a->setText(text);
    parent->addAction(a);
    return a;
}

void MainMenuBar::Untitled0()
{
    QMenu* m = addNamedMenu(nullptr, QStringLiteral("FileMenu"), QStringLiteral("Bestand"));
    addNamedItem(m, QStringLiteral("MexportDatabase"), QStringLiteral("Export database"));
    addNamedItem(m, QStringLiteral("MimportDatabase"), QStringLiteral("Import database"));
    addNamedItem(m, QStringLiteral("UntitledSeparator"), QStringLiteral("-"));
    QAction* quit = addNamedItem(m, QStringLiteral("FileQuit"), QStringLiteral("Einde"));
    // The role lets macOS move the item to the application menu, and the shortcut follows the
    // platform's own standard for quitting.
    quit->setMenuRole(QAction::QuitRole);
    quit->setShortcut(QKeySequence::Quit);
}

void MainMenuBar::Untitled1()
{
    QMenu* m = addNamedMenu(nullptr, QStringLiteral("MIanalyse"), QStringLiteral("Analyse"));
    addNamedItem(m, QStringLiteral("MIinfoBANKfile"), QStringLiteral("Info bankbestand"));
    addNamedItem(m, QStringLiteral("MIsmartfilter"), QStringLiteral("Smartfilter"));
    addNamedItem(m, QStringLiteral("MIstreep1"), QStringLiteral("-"));
    addNamedItem(m, QStringLiteral("MItoonTransactiesDetails"), QStringLiteral("Transactiedetails"));
    addNamedItem(m, QStringLiteral("MItransPerPartyIBAN"), QStringLiteral("Som per tegenrekening"));
    addNamedItem(m, QStringLiteral("MIsaldoRek"), QStringLiteral("Saldo details per afschrift"));
    addNamedItem(m, QStringLiteral("MIstreep3"), QStringLiteral("-"));
    addNamedItem(m, QStringLiteral("MIbenfordLaw"), QStringLiteral("Benford Law"));
    addNamedItem(m, QStringLiteral("MIdayofweek"), QStringLiteral("Dag van de week"));
    addNamedItem(m, QStringLiteral("MIdoubleUseIBAN"), QStringLiteral("Dubbel gebr. tegenrekening"));
    addNamedItem(m, QStringLiteral("MIstreep2"), QStringLiteral("-"));
    addNamedItem(m, QStringLiteral("MIGrapverloop"), QStringLiteral("Grafisch verloop"));
    addNamedItem(m, QStringLiteral("MIGrapBijAf"), QStringLiteral("Grafisch bij / af per maand"));
}

void MainMenuBar::Untitled2()
{
    QMenu* m = addNamedMenu(nullptr, QStringLiteral("MIinstellingen"), QStringLiteral("Instellingen"));
    QMenu* dialects = addNamedMenu(m, QStringLiteral("MIsoortCAMT"), QStringLiteral("Soort CAMT053 / MT940 export"));
    for (const auto& [name, text] :
         {std::pair{"MICAMT053B01", "ING Bank (NL)"}, std::pair{"MICAMT053B02", "ABN AMRO Bank (NL)"},
          std::pair{"MICAMT053B03", "Rabobank (NL)"}}) {
        QAction* a = addNamedItem(dialects, QString::fromLatin1(name), QString::fromLatin1(text));
        // The items are checkable but form no exclusive group, so the window's code has to keep a
        // single tick.
        a->setCheckable(true);
    }
    addNamedItem(m, QStringLiteral("MIstreep7"), QStringLiteral("-"));
}

void MainMenuBar::Untitled3()
{
    QMenu* m = addNamedMenu(nullptr, QStringLiteral("MIinfo"), QStringLiteral("Info"));
    // Menu and item share the caption "Info"; their object names keep them apart.
    addNamedItem(m, QStringLiteral("MIinfoshow"), QStringLiteral("Info"));
}
