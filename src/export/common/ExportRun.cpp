// SPDX-License-Identifier: GPL-3.0-or-later
#include "export/common/ExportRun.h"

#include <stdexcept>

#include <QFileInfo>

#include "store/CAMTMT940.h"
#include "store/DECLenFUNCT.h"
#include "store/StorageFailure.h"

namespace exportrun {

std::unique_ptr<platform::Database> openStatementDatabase()
{
    if (DECLenFUNCT::fappDATA.isEmpty())
        return nullptr;
    const QString path = CAMTMT940::dataDatabasePath();
    if (!QFileInfo::exists(path))
        return nullptr;
    try {
        return std::make_unique<platform::Database>(path, platform::Database::Mode::ReadOnly);
    } catch (const platform::SqlError&) {
        return nullptr;
    }
}

void appendReport(const QString& written)
{
    const QString report = storage::withWriteCause(written, CAMTMT940::fBankFiles.value(0));
    const QString before = CAMTMT940::sERROR.get();
    CAMTMT940::sERROR += (before.isEmpty() || before.endsWith(u'\n')) ? report : QStringLiteral("\n") + report;
}

void reportNothingToExport() { appendReport(QString::fromUtf8(CAMTMT940::kNothingToExport)); }

void reportFailure(const QString& what, const QString& detail) { appendReport(what + QStringLiteral(" : ") + detail); }

void finish() { CAMTMT940::bBANKklaar.store(true, std::memory_order_release); }

void LineWriter::line(const QString& text) { line(text.toUtf8()); }

void LineWriter::line(const QByteArray& text)
{
    buffer_ += text;
    buffer_ += "\r\n";
    if (buffer_.size() >= 1 << 16)
        flush();
}

void LineWriter::flush()
{
    if (buffer_.isEmpty())
        return;
    if (out_.write(buffer_) != buffer_.size())
        throw std::runtime_error(out_.errorString().toStdString());
    buffer_.clear();
}

}  // namespace exportrun
