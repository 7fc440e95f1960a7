// SPDX-License-Identifier: GPL-3.0-or-later
// The program's one menu bar: four menus whose items carry names unique in the
// whole bar; code finds menus and items by these names, never by position.
#pragma once

#include <QMenuBar>
#include <QPointer>

class QAction;
class QMenu;

class MainMenuBar : public QMenuBar {
    Q_OBJECT
public:
    /// The one menu bar, built on first use. The main window takes it over; a
    /// new one is built only after that window (and with it the bar) is gone.
    static MainMenuBar* instance();

    /// A menu (or the sub-menu MIsoortCAMT) by name, or nullptr.
    QMenu* menu(const QString& name) const;
    /// An item by name anywhere in the bar, sub-menus included, or nullptr.
    QAction* item(const QString& name) const;

    void Untitled0();  // "Bestand"
    void Untitled1();  // "Analyse"
    void Untitled2();  // "Instellingen"
    void Untitled3();  // "Info"

private:
    MainMenuBar();
    QMenu* addNamedMenu(QMenu* parent, const QString& name, const QString& text);
    QAction* addNamedItem(QMenu* parent, const QString& name, const QString& text);
    static QPointer<MainMenuBar> _implicitInstance;
};
