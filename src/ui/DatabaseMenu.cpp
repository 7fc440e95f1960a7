// SPDX-License-Identifier: GPL-3.0-or-later
// The menu "Bestand": the whole statement database written to a .QMK file and
// read back. Neither action ever leaves the program without its working database.
#include <QDir>
#include <QFileInfo>

#include "driver/DatabaseSwap.h"
#include "platform/AppPaths.h"
#include "platform/FileIdentity.h"
#include "platform/ui/Dialogs.h"
#include "store/CAMTMT940.h"
#include "store/DECLenFUNCT.h"
#include "store/OwnFiles.h"
#include "ui/BankDialogs.h"
#include "ui/Hoofdscherm.h"
#include "ui/Taalkeuze.h"

// Copies the whole database out to a chosen file and back in through dbswap, with the dialogs and
// messages around it. Both actions treat an empty problem text as success and otherwise show it,
// and both return true on every path, a cancelled dialog included. The export stores its folder
// after the copy, the import before it.
bool Hoofdscherm::_MexportDatabase_Action()
{
    const QList<platform::ui::FileType> types{
        {QStringLiteral("QMK database"), {QStringLiteral("QMK")}},
        {QStringLiteral("Alle bestanden"), {QStringLiteral("*")}},
    };
    const QString folder = DECLenFUNCT::startFolder(QStringLiteral("SaveFolder"), platform::documentsFolder());
    const QString target = platform::ui::dialogs().saveFileOfTypes(this, texts::tekst(201), texts::tekst(201), folder,
                                                                   texts::tekst(13) + QStringLiteral(".QMK"), types);
    if (target.isEmpty())
        return true;
    if (const QString refused = ownfiles::refusal(target); !refused.isEmpty()) {
        platform::ui::dialogs().message(this, refused);
        return true;
    }
    const QString data = CAMTMT940::dataDatabasePath();
    // With no database yet there is nothing to export: no file is made and the folder setting
    // stays as it was.
    if (!QFileInfo::exists(data))
        return true;
    // The problem text is set in the middle of a sentence, after "het bestand" and before the full
    // stop, so it has to read as the rest of that clause.
    if (const QString problem = dbswap::writeCopy(data, target); !problem.isEmpty())
        platform::ui::dialogs().message(this, QStringLiteral("De database kan niet worden geëxporteerd: het bestand ") +
                                                  problem + QLatin1Char('.'));
    DECLenFUNCT::SetALGEMEEN(QStringLiteral("SaveFolder"), DECLenFUNCT::nativeFolderOf(target));
    return true;
}

bool Hoofdscherm::_MimportDatabase_Action()
{
    const platform::ui::FileType type{QStringLiteral("Quillmark database"), {QStringLiteral("QMK")}};
    const QString folder = DECLenFUNCT::startFolder(QStringLiteral("OpenFolder"), platform::documentsFolder());
    const QString chosen = platform::ui::dialogs().openFile(this, texts::tekst(14), folder, type);
    if (chosen.isEmpty())
        return true;
    // Stored before the copy, so the folder is remembered even when the import fails.
    DECLenFUNCT::SetALGEMEEN(QStringLiteral("OpenFolder"), DECLenFUNCT::nativeFolderOf(chosen));
    const QString data = CAMTMT940::dataDatabasePath();
    // The data folder may not exist yet; mkpath also creates missing parents and accepts a folder
    // that is already there.
    QDir().mkpath(DECLenFUNCT::fappDATA);
    // Importing the working database itself changes nothing.
    if (!platform::sameFileOrPlace(chosen, data)) {
        // The message promises that the current database is kept, so replaceWithCopy must leave
        // `data` intact whenever it returns a problem.
        if (const QString problem = dbswap::replaceWithCopy(chosen, data); !problem.isEmpty())
            platform::ui::dialogs().message(this,
                                            QStringLiteral("De database kan niet worden geïmporteerd: het bestand ") +
                                                problem + QStringLiteral(". De huidige database is bewaard."));
    }
    // Runs after a successful import, a failed one and a skipped one alike.
    updateFileOpen();
    return true;
}
