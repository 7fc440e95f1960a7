// SPDX-License-Identifier: GPL-3.0-or-later
#include "export/table/ODSwrite.h"

#include <stdexcept>

#include "export/table/XlsxTableWriter.h"
#include "platform/TempFiles.h"
#include "store/CAMTMT940.h"
#include "store/DECLenFUNCT.h"
#include "store/OwnFiles.h"

void ODSwrite::XLSXcreate()
{
    if (const QString refused = ownfiles::refusal(fODSfileOUT); !refused.isEmpty())
        throw std::runtime_error(refused.toStdString());
    if (!datasetIN)
        throw std::runtime_error("no table to write");
    CAMTMT940::sBANKstatus = QStringLiteral("HEAD");
    CAMTMT940::iBANKcurrent = 0;
    // The content of a killed OpenDocument copy holds bank data in the clear.
    platform::removeLeftovers(DECLenFUNCT::fappDATA);
    tablexport::XlsxTableWriter writer(datasetIN, fODSfileOUT);
    writer.setSplit(DECLenFUNCT::ISplitSET);
    writer.setCancelFlag(&cancel);
    // Counted as the rows go, so that the task window's bar moves.
    writer.setRowCounter(&iRowCount);
    writer.setPackagingFlag(&bPackaging);
    notice.clear();
    writer.write();
    notice = writer.notice();
}
