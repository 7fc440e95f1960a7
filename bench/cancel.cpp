// SPDX-License-Identifier: GPL-3.0-or-later
// How long a cancel takes to end a run: starts the import of a statement file
// and each export of the data folder's data.sqlite on the worker, as the
// status window does, cancels it at a moment and times the end of the run.
//   qm-bench-cancel DATA_DIR STATEMENT_FILE OUT_DIR
// Moments: "early" (after DELAY ms, default 1500: past the export's own
// pause, inside its sort or first rows) and "half" (once half the items are
// done). Prints: job moment latency_ms outcome target_left
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

#include "driver/ThreadQVD.h"
#include "store/CAMTMT940.h"
#include "store/DECLenFUNCT.h"

namespace {

using Clock = std::chrono::steady_clock;

const char* outcomeName(driver::Outcome o)
{
    switch (o) {
    case driver::Outcome::Running: return "running";
    case driver::Outcome::Done: return "done";
    case driver::Outcome::Rejected: return "rejected";
    case driver::Outcome::Failed: return "failed";
    case driver::Outcome::Cancelled: return "cancelled";
    }
    return "?";
}

struct Job {
    const char* name;
    const char* code;  // export code, or null for the import
    const char* file;  // target name of an export
};

void prepare(const QString& dataDir, const Job& job, const QString& statements, const QString& outDir)
{
    using namespace CAMTMT940;
    DECLenFUNCT::resetGlobals();
    CAMTMT940::resetGlobals();
    DECLenFUNCT::fappDATA = dataDir;
    DECLenFUNCT::iBankSELECTED = 1;
    iBANKfileCurrent = 1;
    iBANKfileCount = 1;
    if (job.code) {
        sBANKactie = QStringLiteral("WRITE");
        sBANKtype = QString::fromLatin1(job.code);
        fBankFiles = QStringList{QDir(outDir).filePath(QString::fromLatin1(job.file))};
        QFile::remove(fBankFiles.at(0));
    } else {
        sBANKactie = QStringLiteral("READ");
        fBankFiles = QStringList{statements};
    }
}

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (argc < 4) {
        std::fprintf(stderr, "usage: qm-bench-cancel DATA_DIR STATEMENT_FILE OUT_DIR\n");
        return 2;
    }
    const QString dataDir = QFileInfo(QString::fromLocal8Bit(argv[1])).absoluteFilePath();
    const QString statements = QFileInfo(QString::fromLocal8Bit(argv[2])).absoluteFilePath();
    const QString outDir = QFileInfo(QString::fromLocal8Bit(argv[3])).absoluteFilePath();
    const char* delayText = std::getenv("QM_BENCH_CANCEL_DELAY");
    const int delay = delayText ? std::atoi(delayText) : 1500;
    QDir().mkpath(outDir);

    const Job jobs[] = {{"import", nullptr, nullptr},       {"camt053", "10", "out.xml"}, {"ofx", "11", "out.ofx"},
                        {"mt940", "20", "out.940"},         {"xlsx", "95", "out.XLSX"},   {"html", "96", "out.html"}};
    for (const Job& job : jobs) {
        for (const bool half : {false, true}) {
            prepare(dataDir, job, statements, outDir);
            driver::RunHooks hooks = driver::defaultHooks();
            hooks.switchTimerOn = nullptr;
            driver::Worker worker(hooks);
            const auto started = Clock::now();
            worker.start();
            if (half) {
                // The total is known once the rows are counted (export) or the file is read in (import).
                while (!worker.finished() && (CAMTMT940::iBANKtotal.load() <= 0 ||
                                              CAMTMT940::iBANKcurrent.load() * 2 < CAMTMT940::iBANKtotal.load()))
                    std::this_thread::sleep_for(std::chrono::milliseconds(1));
            } else {
                worker.waitFor(std::chrono::milliseconds(delay));
            }
            const double at = std::chrono::duration<double>(Clock::now() - started).count();
            const auto asked = Clock::now();
            worker.requestCancel();
            worker.wait();
            const double ms = std::chrono::duration<double, std::milli>(Clock::now() - asked).count();
            const bool left = job.code && QFileInfo::exists(CAMTMT940::fBankFiles.value(0));
            std::printf("%-8s %-6s at %6.2fs %9.1f ms %-10s %s\n", job.name, half ? "half" : "early", at, ms,
                        outcomeName(worker.outcome()), job.code ? (left ? "file-left" : "no-file") : "-");
            std::fflush(stdout);
        }
    }
    return 0;
}
