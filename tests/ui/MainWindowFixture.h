// SPDX-License-Identifier: GPL-3.0-or-later
// What the window tests share: a fresh HOME (so the start-up's application-data
// folder is a temporary one), settings files written with the build's key, and
// answering a message box.
#pragma once

#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include <QApplication>
#include <QByteArray>
#include <QDir>
#include <QFileInfo>
#include <QMessageBox>
#include <QPixmap>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTextDocument>
#include <QTimer>
#include <QToolButton>

#include "BuildConfig.h"
#include "platform/AppPaths.h"
#include "platform/Database.h"
#include "store/CAMTMT940.h"
#include "store/DECLenFUNCT.h"
#include "support/TestSupport.h"
#include "ui/Hoofdscherm.h"
#include "ui/Pictures.h"
#include "ui/Taalkeuze.h"
#include "ui/UpdateCheck.h"

namespace qmtest {

using Settings = std::vector<std::pair<QString, QString>>;

class StartupEnv {
public:
    StartupEnv() : oldHome_(qgetenv("HOME"))
    {
        qputenv("HOME", home_.path().toUtf8());
        DECLenFUNCT::resetGlobals();
        CAMTMT940::resetGlobals();
        texts::setLanguageDbPath(QString());
        Hoofdscherm::updateCheck() = [] { return true; };
    }
    ~StartupEnv()
    {
        qputenv("HOME", oldHome_);
        DECLenFUNCT::resetGlobals();
        CAMTMT940::resetGlobals();
        texts::setLanguageDbPath(QString());
        Hoofdscherm::updateCheck() = [] { return DECLenFUNCT::Uptodate(); };
    }
    QString appData() const { return platform::appDataFolder(); }
    QString mainDb() const { return QDir(appData()).filePath(QStringLiteral("main.sqlite")); }
    QString dataDb() const { return QDir(appData()).filePath(QStringLiteral("data.sqlite")); }
    QString homePath() const { return home_.path(); }

    /// A settings file with both tables and the given rows, encrypted with `key`.
    void writeSettings(const Settings& rows, const QByteArray& key = QByteArray(buildconfig::kSettingsKey)) const
    {
        QDir().mkpath(appData());
        platform::Database db(mainDb(), platform::Database::Mode::ReadWriteCreate, key);
        db.exec(QStringLiteral("CREATE TABLE Algemeen (Tag TEXT,Info TEXT)"));
        db.exec(QStringLiteral("CREATE TABLE Swap (Code TEXT, IBAN TEXT, LastDT TEXT, Datum TEXT)"));
        for (const auto& [tag, info] : rows)
            db.prepare(QStringLiteral("INSERT INTO Algemeen (Tag, Info) VALUES (?, ?)"))
                .bind(1, tag)
                .bind(2, info)
                .run();
    }

    /// The Info of every row of the tag, read straight from main.sqlite.
    QStringList setting(const QString& tag) const
    {
        QStringList values;
        platform::Database db(mainDb(), platform::Database::Mode::ReadOnly, QByteArray(buildconfig::kSettingsKey));
        platform::Statement st = db.prepare(QStringLiteral("SELECT Info FROM Algemeen WHERE Tag = ?"));
        st.bind(1, tag);
        while (st.step())
            values << st.text(0);
        return values;
    }

private:
    QTemporaryDir home_;
    QByteArray oldHome_;
};

/// The text a tooltip shows: Qt takes what looks like markup as markup.
inline QString tooltipAsShown(const QString& tip)
{
    QTextDocument doc;
    if (Qt::mightBeRichText(tip))
        doc.setHtml(tip);
    else
        doc.setPlainText(tip);
    return doc.toPlainText();
}

/// A window that has run its start-up, deleted at the end of the test.
inline std::unique_ptr<Hoofdscherm> startWindow()
{
    auto w = std::make_unique<Hoofdscherm>();
    w->Event_Open();
    return w;
}

/// Which of the four flags the language button shows, or "" for none of them.
inline QString flagOf(const QToolButton* button)
{
    const QImage shown = button->icon().pixmap(QSize(96, 64)).toImage().convertToFormat(QImage::Format_ARGB32);
    for (const char* name : {"Netherlands_flat", "UnitedKingdom_flat", "Germany_flat", "France_flat"}) {
        const QImage flag = pictures::get(QString::fromLatin1(name)).toImage().convertToFormat(QImage::Format_ARGB32);
        if (shown == flag)
            return QString::fromLatin1(name);
    }
    return QString();
}

/// Presses `button` of the next message box that opens and reports its text.
inline void answerNextMessageBox(QMessageBox::StandardButton button, QString* text = nullptr)
{
    auto* poll = new QTimer(qApp);
    poll->setInterval(10);
    auto tries = std::make_shared<int>(0);
    QObject::connect(poll, &QTimer::timeout, [poll, tries, button, text] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (box) {
            if (text)
                *text = box->text();
            box->button(button)->click();
        }
        if (box || ++*tries > 1000)
            poll->deleteLater(), poll->stop();
    });
    poll->start();
}

}  // namespace qmtest
