// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/ui/Dialogs.h"

#include <QDesktopServices>
#include <QFileDialog>
#include <QMessageBox>

#include "platform/AppPaths.h"

namespace platform::ui {

// Turns file types into Qt filter strings and answers requests for file dialogs, message boxes and
// opening URLs. Callers go through one accessor, which returns the replacement object if one is
// set and otherwise a default built on Qt's own widgets. File requests pass their folder through
// existingFolder and their types through nameFilter, then block until the user answers; a
// cancelled dialog comes back as an empty result.
QString nameFilter(const FileType& type)
{
    QStringList patterns;
    for (const QString& ext : type.extensions) {
        patterns << QStringLiteral("*.") + ext.toLower();
        // An extension without letters, such as "001", reads the same in both cases and gets one
        // pattern; "xml" gives "*.xml *.XML".
        if (ext.toUpper() != ext.toLower())
            patterns << QStringLiteral("*.") + ext.toUpper();
    }
    // Without extensions the filter matches every file, since an empty pair of parentheses would
    // hold no pattern.
    if (patterns.isEmpty())
        patterns << QStringLiteral("*");
    return type.name + QStringLiteral(" (") + patterns.join(QLatin1Char(' ')) + QLatin1Char(')');
}

namespace {

/// Qt's own dialogs: a native dialog could load a second SQLite into the process.
class QtDialogs : public Dialogs {
public:
    QStringList openFiles(QWidget* parent, const QString& title, const QString& folder, const FileType& type) override
    {
        return QFileDialog::getOpenFileNames(parent, title, platform::existingFolder(folder), nameFilter(type), nullptr,
                                             QFileDialog::DontUseNativeDialog);
    }

    QString openFile(QWidget* parent, const QString& title, const QString& folder, const FileType& type) override
    {
        return QFileDialog::getOpenFileName(parent, title, platform::existingFolder(folder), nameFilter(type), nullptr,
                                            QFileDialog::DontUseNativeDialog);
    }

    QString saveFile(QWidget* parent, const QString& title, const QString& prompt, const QString& folder,
                     const QString& suggestedName, const FileType& type) override
    {
        return saveFileOfTypes(parent, title, prompt, folder, suggestedName, {type});
    }

    QString saveFileOfTypes(QWidget* parent, const QString& title, const QString& prompt, const QString& folder,
                            const QString& suggestedName, const QList<FileType>& types) override
    {
        QStringList filters;
        for (const FileType& type : types)
            filters << nameFilter(type);
        // Built as an object, since the static save call of QFileDialog has no parameter for the
        // text of the accept button.
        QFileDialog dialog(parent, title, platform::existingFolder(folder));
        dialog.setNameFilters(filters);
        dialog.setOption(QFileDialog::DontUseNativeDialog);
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        // AnyFile also accepts a name that does not exist yet, which a save needs.
        dialog.setFileMode(QFileDialog::AnyFile);
        dialog.setLabelText(QFileDialog::Accept, prompt);
        dialog.selectFile(suggestedName);
        if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
            return QString();
        return dialog.selectedFiles().constFirst();
    }

    void message(QWidget* parent, const QString& text) override
    {
        QMessageBox box(QMessageBox::NoIcon, QString(), text, QMessageBox::Ok, parent);
        // Otherwise Qt guesses the format, and a text holding something like "<b>" could be shown
        // as markup.
        box.setTextFormat(Qt::PlainText);
        box.exec();
    }

    bool openUrl(const QUrl& url) override { return QDesktopServices::openUrl(url); }
};

// Borrowed, not owned: the object must outlive its time in this pointer.
Dialogs* replacement = nullptr;

}  // namespace

Dialogs& dialogs()
{
    // Built at the first call and kept until the program ends, so the returned reference stays
    // valid.
    static QtDialogs qt;
    return replacement ? *replacement : qt;
}

void setDialogs(Dialogs* d) { replacement = d; }

}  // namespace platform::ui
