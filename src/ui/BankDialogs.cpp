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
#include "ui/MainWindowAccess.h"
#include "ui/StatusBANK.h"

namespace DECLenFUNCT {

QString startFolder(const QString& tag, const QString& fallbackOnFailure)
{
    try {
        const QString stored = sGetALGEMEEN(tag);
        if (stored.isEmpty())
            return platform::documentsFolder();
        return QDir::fromNativeSeparators(stored);
    } catch (const std::exception&) {
        return fallbackOnFailure;
    }
}

QString nativeFolderOf(const QString& file) { return QDir::toNativeSeparators(QFileInfo(file).absolutePath()); }

namespace {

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
    window->exec();
}

struct ExportChoice {
    const char* code;
    const char* typeName;
    const char* upper;
    const char* extension;
};

// In the order the export buttons are tested.
constexpr ExportChoice kExports[] = {
    {"95", "XLSX/Excel", "XLSX", "xlsx"},
    {"96", "HTM/Webpage", "HTM", "htm"},
    {"10", "XML/CAMT053", "XML", "xml"},
    {"20", "TEXT/MT940", "TXT", "txt"},
    {"11", "OFX/Open Financial Exchange", "OFX", "ofx"},
};

}  // namespace

void OpenBank()
{
    const platform::ui::FileType type{
        QStringLiteral("bankbestanden"),
        {QStringLiteral("xml"), QStringLiteral("txt"), QStringLiteral("940"), QStringLiteral("swi"),
         QStringLiteral("sta"), QStringLiteral("pcc"), QStringLiteral("cod"), QStringLiteral("coda"),
         QStringLiteral("mt940"), QStringLiteral("ofx")}};
    CAMTMT940::fBankFiles.clear();
    const QString folder = startFolder(QStringLiteral("OpenFolder"), platform::documentsFolder());
    const QStringList chosen =
        platform::ui::dialogs().openFiles(mainwindow::access().widget.data(),
                                          QStringLiteral("Selecteer een of meerdere bankbestanden"), folder, type);
    if (chosen.isEmpty())
        return;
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

    platform::ui::FileType type{QStringLiteral("bankbestand/excel"), {}};
    QString upper;
    const auto& main = mainwindow::access();
    const QString selected = main.selectedExportCode ? main.selectedExportCode() : QString();
    for (const ExportChoice& e : kExports) {
        if (selected == QLatin1String(e.code)) {
            CAMTMT940::sBANKtype = QLatin1String(e.code);
            upper = QLatin1String(e.upper);
            type = {QLatin1String(e.typeName), {QLatin1String(e.extension)}};
        }
    }
    // No export button selected cannot happen (one radio group); there is then nothing to run.
    if (upper.isEmpty())
        return;

    const QString folder = startFolder(QStringLiteral("SaveFolder"), platform::desktopFolder());
    const QString target = platform::ui::dialogs().saveFile(main.widget.data(), QStringLiteral("Opslaan als"),
                                                            QStringLiteral("Opslaan als"), folder,
                                                            QStringLiteral("output.") + upper, type);
    CAMTMT940::fBankFiles.clear();
    if (target.isEmpty())
        return;
    CAMTMT940::fBankFiles << target;
    runStatusWindow();

    SetALGEMEEN(QStringLiteral("SaveFolder"), nativeFolderOf(target));
    const StatusBANK::RunResult run = StatusBANK::lastRun();
    // Only a report that was really written goes to the browser.
    if (CAMTMT940::sBANKtype == QStringLiteral("96") && run.outcome == driver::Outcome::Done && !run.exportReported &&
        QFileInfo(target).isFile())
        platform::ui::dialogs().openUrl(QUrl::fromLocalFile(target));
    SetALGEMEEN(QStringLiteral("LASTEXPORT"), CAMTMT940::sBANKtype.get());
}

}  // namespace DECLenFUNCT
