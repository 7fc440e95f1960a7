// SPDX-License-Identifier: GPL-3.0-or-later
// File dialogs, message boxes and opening a file in its default program,
// behind one small interface so that tests can answer them.
#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QUrl>

class QWidget;

namespace platform::ui {

/// A file type of a dialog: its name and its extensions without the dot.
struct FileType {
    QString name;
    QStringList extensions;
};

/// The name filter of a file type; each extension matches in lower and upper case,
/// since the file dialogs on Linux compare case.
QString nameFilter(const FileType& type);

class Dialogs {
public:
    virtual ~Dialogs() = default;
    /// A multi-select open dialog; the chosen files, or none when cancelled.
    virtual QStringList openFiles(QWidget* parent, const QString& title, const QString& folder,
                                  const FileType& type) = 0;
    /// A save-as dialog; the chosen file, or an empty text when cancelled.
    virtual QString saveFile(QWidget* parent, const QString& title, const QString& prompt, const QString& folder,
                             const QString& suggestedName, const FileType& type) = 0;
    /// A single-selection open dialog; the chosen file, or an empty text when cancelled.
    virtual QString openFile(QWidget* parent, const QString& title, const QString& folder, const FileType& type)
    {
        return openFiles(parent, title, folder, type).value(0);
    }
    /// A save-as dialog that offers several file types in their order.
    virtual QString saveFileOfTypes(QWidget* parent, const QString& title, const QString& prompt, const QString& folder,
                                    const QString& suggestedName, const QList<FileType>& types)
    {
        return saveFile(parent, title, prompt, folder, suggestedName, types.value(0));
    }
    /// A plain message box with an OK button.
    virtual void message(QWidget* parent, const QString& text) = 0;
    /// Opens a URL (a file URL opens the file in its default program); never through a shell.
    /// False when no program could be started for it.
    virtual bool openUrl(const QUrl& url) = 0;
};

/// The dialogs in use: Qt's own unless a test has put others in place.
Dialogs& dialogs();
/// Puts other dialogs in place (null: Qt's own again). The caller keeps ownership.
void setDialogs(Dialogs* replacement);

}  // namespace platform::ui
