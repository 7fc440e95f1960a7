// SPDX-License-Identifier: GPL-3.0-or-later
#include <QDate>

#include "export/common/ExportRun.h"
#include "export/mt940/Mt940Writer.h"
#include "store/CAMTMT940class.h"

QString CAMTMT940class::sGetMT940date(const QString& date)
{
    QString out;
    mt940out::appendShortDate(out, date);
    return out;
}

namespace {

// Keeps only a reference to the converter, which must outlive it; WriteMT940 runs it to the end
// before returning.
class Mt940File : public exportrun::FileWriter {
public:
    Mt940File(CAMTMT940class& converter, std::int64_t bank) : converter_(converter), bank_(bank) {}
    QString failure(const QString& what) const override
    {
        return QStringLiteral("Fout met exporteren naar MT940. Fout : ") + what;
    }
    bool write(const exportrun::Run& run, QIODevice& out) override
    {
        // The date is read once here, so one run uses the same date throughout, even past
        // midnight.
        mt940out::writeStatements(out, *run.db, converter_, bank_, QDate::currentDate(), run.filter);
        return true;
    }

private:
    CAMTMT940class& converter_;
    std::int64_t bank_;
};

}  // namespace

// The bank number is passed on unchanged as the dialect: 1 ING, 2 ABN AMRO, 3 Rabobank.
void CAMTMT940class::WriteMT940(std::int64_t bank)
{
    Mt940File writer(*this, bank);
    exportrun::run(writer);
}
