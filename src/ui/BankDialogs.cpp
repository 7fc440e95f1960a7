// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/BankDialogs.h"

#include <QDir>
#include <QFileInfo>
#include <QPointer>
#include <QUrl>

#include "platform/AppPaths.h"
#include "platform/ui/Dialogs.h"
#include "store/CAMTMT940.h"
#include "store/DECLenFUNCT.h"
#include "store/Formats.h"
#include "store/OwnFiles.h"
#include "ui/MainWindowAccess.h"
#include "ui/StatusBANK.h"

namespace DECLenFUNCT {

// Runs the file dialogs for importing and exporting bank files and leaves the work itself to the
// modal status window. OpenBank and SaveBank describe the job in the CAMTMT940 globals (action,
// files, window rectangle, counters) and then block in runStatusWindow, so those globals must be
// filled before that call. Each dialog starts in a remembered folder, and the folder chosen is
// stored again for the next time. After an export SaveBank reads StatusBANK::lastRun to decide
// whether the result goes to the browser.
QString startFolder(const QString& tag, const QString& fallbackOnFailure)
{
    try {
        const QString stored = sGetALGEMEEN(tag);
        if (stored.isEmpty())
            return platform::documentsFolder();
        // nativeFolderOf stores the folder with native separators; Qt's paths use forward slashes.
        return QDir::fromNativeSeparators(stored);
    } catch (const std::exception&) {
        return fallbackOnFailure;
    }
}

QString nativeFolderOf(const QString& file) { return QDir::toNativeSeparators(QFileInfo(file).absolutePath()); }

namespace {

// Takes a snapshot: a main window moved or resized afterwards does not change these globals.
void copyMainWindowRect()
{
    const QRect r = mainwindow::geometry();
    CAMTMT940::iBANKSCRxtop = r.x();
    CAMTMT940::iBANKSCRytop = r.y();
    CAMTMT940::iBANKSCRwidth = r.width();
    CAMTMT940::iBANKSCRheight = r.height();
}

void runStatusWindow()
{
    QPointer<StatusBANK> window = StatusBANK::instance();
    // exec() returns only when the window has closed, so SaveBank can read the outcome right after
    // this function.
    window->exec();
}

}  // namespace

void OpenBank()
{
    platform::ui::FileType type{QLatin1String(formats::kBankFilesType), {}};
    for (const char* extension : formats::kBankFileExtensions)
        type.extensions << QLatin1String(extension);
    // Cleared before the dialog, so that a cancelled choice leaves no files of an earlier run in
    // the list.
    CAMTMT940::fBankFiles.clear();
    const QString folder = startFolder(QStringLiteral("OpenFolder"), platform::documentsFolder());
    const QStringList chosen = platform::ui::dialogs().openFiles(
        mainwindow::access().widget.data(), QStringLiteral("Selecteer een of meerdere bankbestanden"), folder, type);
    if (chosen.isEmpty())
        return;
    // Stored before the import runs, so the folder is remembered whatever comes of it. The first
    // file stands for the whole choice.
    SetALGEMEEN(QStringLiteral("OpenFolder"), nativeFolderOf(chosen.constFirst()));
    CAMTMT940::fBankFiles = chosen;
    CAMTMT940::sBANKactie = QStringLiteral("READ");
    copyMainWindowRect();
    CAMTMT940::iBANKfileCurrent = 1;
    CAMTMT940::iBANKfileCount = 1;
    runStatusWindow();
}

void SaveBank()
{
    CAMTMT940::sBANKactie = QStringLiteral("WRITE");
    copyMainWindowRect();
    CAMTMT940::iBANKfileCurrent = 1;
    CAMTMT940::iBANKfileCount = 1;

    const auto& main = mainwindow::access();
    // The callback may be unset; an empty code is then looked up instead of calling an empty
    // std::function, which would throw.
    const formats::Format* format = formats::writer(main.selectedExportCode ? main.selectedExportCode() : QString());
    // No export button selected cannot happen (one radio group); there is then nothing to run.
    if (!format)
        return;
    CAMTMT940::sBANKtype = QLatin1String(format->code);
    const formats::SaveType& save = format->writing.save;
    const QString upper = QLatin1String(save.upper);
    const platform::ui::FileType type{QLatin1String(save.name), {QLatin1String(save.extension)}};

    const QString folder = startFolder(QStringLiteral("SaveFolder"), platform::desktopFolder());
    const QString target = platform::ui::dialogs().saveFile(main.widget.data(), QStringLiteral("Opslaan als"),
                                                            QStringLiteral("Opslaan als"), folder,
                                                            QStringLiteral("output.") + upper, type);
    // Cleared ahead of both early returns: neither a cancelled nor a refused target leaves an old
    // file in the list.
    CAMTMT940::fBankFiles.clear();
    if (target.isEmpty())
        return;
    if (const QString refused = ownfiles::refusal(target); !refused.isEmpty()) {
        platform::ui::dialogs().message(main.widget.data(), refused);
        return;
    }
    CAMTMT940::fBankFiles << target;
    runStatusWindow();

    SetALGEMEEN(QStringLiteral("SaveFolder"), nativeFolderOf(target));
    const StatusBANK::RunResult run = StatusBANK::lastRun();
    // Only a report that was really written goes to the browser.
    if (format->writing.openAfterExport && run.outcome == driver::Outcome::Done && !run.exportReported &&
        QFileInfo(target).isFile() && !platform::ui::dialogs().openUrl(QUrl::fromLocalFile(target)))
        platform::ui::dialogs().message(
            main.widget.data(), QStringLiteral("Er kon geen browser worden gestart. Het rapport is opgeslagen als "
                                               "\"%1\".")
                                    .arg(QDir::toNativeSeparators(target)));
    // Reached after a failed run too, but not after a cancelled dialog or a refused target.
    SetALGEMEEN(QStringLiteral("LASTEXPORT"), CAMTMT940::sBANKtype.get());
}

}  // namespace DECLenFUNCT
