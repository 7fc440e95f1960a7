// SPDX-License-Identifier: GPL-3.0-or-later
// Runs the developer tool qm-batch as its own process.
#pragma once

#include <QProcess>
#include <QString>
#include <QStringList>

namespace qmtest {

struct BatchResult {
    int status = -1;  // -1: it crashed or did not end
    QString output;
};

/// qm-batch with these arguments; the output is stdout and stderr together, or
/// stdout alone with SeparateChannels.
inline BatchResult runQmBatch(const QStringList& args, QProcess::ProcessChannelMode channels = QProcess::MergedChannels)
{
    QProcess p;
    p.setProcessChannelMode(channels);
    p.start(QStringLiteral(QM_BIN_DIR "/qm-batch"), args);
    if (!p.waitForFinished(120000))
        return {};
    return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1,
            QString::fromUtf8(channels == QProcess::MergedChannels ? p.readAll() : p.readAllStandardOutput())};
}

}  // namespace qmtest
