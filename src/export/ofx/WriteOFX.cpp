// SPDX-License-Identifier: GPL-3.0-or-later
#include <QDateTime>

#include "export/common/ExportRun.h"
#include "export/ofx/OfxWriter.h"
#include "store/CAMTMT940class.h"

namespace {

// Exports to OFX: WriteOFX wraps its own object in a writer and hands that to exportrun::run,
// which supplies the run's database, filter and output device for one document.
class OfxFile : public exportrun::FileWriter {
public:
    explicit OfxFile(CAMTMT940class& converter) : converter_(converter) {}
    QString failure(const QString& what) const override
    {
        return QStringLiteral("Fout met exporteren naar OFX. Fout : ") + what;
    }
    bool write(const exportrun::Run& run, QIODevice& out) override
    {
        ofxout::writeDocument(out, *run.db, converter_, QDateTime::currentDateTime(), run.filter);
        return true;
    }

private:
    CAMTMT940class& converter_;
};

}  // namespace

void CAMTMT940class::WriteOFX()
{
    // Holds only a reference to this object, which outlives the call.
    OfxFile writer(*this);
    exportrun::run(writer);
}
