// SPDX-License-Identifier: GPL-3.0-or-later
// camt.052, camt.053 and camt.054 files into data.sqlite: the frame around the
// event handlers of Camt053reader (database, pieces, pre-scan, failures).
#include <memory>

#include <QByteArray>
#include <QFile>
#include <QFileInfo>

#include "import/camt/Camt053reader.h"
#include "import/camt/CamtDrops.h"
#include "platform/Concurrency.h"
#include "platform/Database.h"
#include "store/CAMTMT940.h"
#include "store/CAMTMT940class.h"

namespace {

const QString kInvalidCharacter = QStringLiteral(
    "Er is een fout opgetreden doordat een niet toegestaan teken is gebruikt in het CAMT bestand. Probeer de optie "
    "om speciale tekens te verwijderen bij import! De import is afgebroken.");
const QString kUnknownFailure = QStringLiteral("Er is een onbekende fout omgetreden. De import is afgebroken.");

// Closes the reader's connection and then, as the very last step, tells the
// driver that the reader has ended: on every way out, a cancel included.
struct EndOfRead {
    ~EndOfRead()
    {
        CAMTMT940::DBbf.reset();
        CAMTMT940::bBANKklaar.store(true, std::memory_order_release);
    }
};

// Parses the whole file; a parse error records its fixed message. Answers
// the file's number of lines.
qsizetype parseFile(QFile& file, Camt053reader& reader)
{
    qsizetype lines = 0;
    char lastByte = '\n';
    CAMTMT940::sDROP.clear();
    CAMTMT940::iDROP.clear();
    bool questionSeen = false;
    std::int64_t k = 0;
    QByteArray piece;
    bool last = false;
    do {
        platform::checkpoint();
        piece.resize(static_cast<qsizetype>(camt::kPieceSize));
        const qint64 got = file.read(piece.data(), camt::kPieceSize);
        if (got < 0)
            throw std::runtime_error("read failed");
        piece.resize(static_cast<qsizetype>(got));
        lines += piece.count('\n');
        if (got > 0)
            lastByte = piece.back();
        ++k;
        // The end of the input is announced, so a file that breaks off is an error, not a complete statement.
        last = file.atEnd() || got == 0;
        camt::hideHighBytes(piece.data(), got, (k - 1) * camt::kPieceSize, questionSeen,
                            {CAMTMT940::sDROP, CAMTMT940::iDROP});
        if (!reader.Parse(piece.constData(), got, last)) {
            CAMTMT940::sERROR = reader.ErrorCode() == XmlEventReader::kInvalidToken ? kInvalidCharacter
                                                                                    : kUnknownFailure;
            return lines;
        }
        reader.ForgetConsumedDrops();
    } while (!last);
    return lastByte == '\n' ? lines : lines + 1;
}

}  // namespace

void CAMTMT940class::ReadCAMT053()
{
    EndOfRead end;
    if (!QFileInfo(fFile).isFile()) {
        CAMTMT940::sERROR = kUnknownFailure;
        return;
    }
    try {
        CAMTMT940::DBbf = std::make_shared<platform::Database>(fDatabase, platform::Database::Mode::ReadWrite);
    } catch (const std::exception&) {
        CAMTMT940::sERROR = kUnknownFailure;
        return;
    }
    platform::Database& db = *CAMTMT940::DBbf;
    CAMTMT940::sBANKstatus = QStringLiteral("START");
    CAMTMT940::iBANKcurrent.store(0);
    CAMTMT940::iBANKtotal.store(0);

    QFile file(fFile);
    if (!file.open(QIODevice::ReadOnly)) {
        CAMTMT940::sERROR = kUnknownFailure;
        return;
    }
    try {
        Camt053reader reader(db);
        reader.sFileName = QFileInfo(fFile).fileName();
        // A cancel unwinds through here and the transaction rolls back; any
        // other failure keeps the rows read before it, as a complete file does.
        platform::Transaction transaction(db);
        CAMTMT940::iXMLfase = camt::phase::kOutside;
        try {
            reader.ReportFaults(parseFile(file, reader));
        } catch (const platform::Cancelled&) {
            throw;
        } catch (...) {
            CAMTMT940::sERROR = kUnknownFailure;
        }
        transaction.commit();
    } catch (const platform::Cancelled&) {
        throw;
    } catch (...) {
        CAMTMT940::sERROR = kUnknownFailure;
    }
}
