// SPDX-License-Identifier: GPL-3.0-or-later
// How long a cancel takes to end a run: starts the import of a statement file
// and each export of the data folder's data.sqlite on the worker, as the
// status window does, cancels it at a moment and times the end of the run.
//   qm-bench-cancel DATA_DIR STATEMENT_FILE OUT_DIR   (QM_BENCH_CANCEL_JOBS=xlsx,html for some)
// Moments: "early" (after QM_BENCH_CANCEL_DELAY ms, default 1500: past the
// export's own pause, inside its sort or first rows), "half" (half the rows
// written; for the import three times the delay) and "late" (every row
// written, the file being closed; for the import the file read, the new
// database being checked). Prints: job moment at latency outcome target_left
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>
#include <utility>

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
    case driver::Outcome::Empty: return "nothing imported";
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

    const Job jobs[] = {{"import", nullptr, nullptr}, {"camt053", "10", "out.xml"}, {"ofx", "11", "out.ofx"},
                        {"mt940", "20", "out.940"},   {"xlsx", "95", "out.XLSX"},   {"html", "96", "out.html"}};
    enum class Moment { Early, Half, Late };
    const std::pair<Moment, const char*> moments[] = {
        {Moment::Early, "early"}, {Moment::Half, "half"}, {Moment::Late, "late"}};
    const char* only = std::getenv("QM_BENCH_CANCEL_JOBS");  // e.g. "xlsx,html"; default all
    for (const Job& job : jobs) {
        if (only && !QString::fromLatin1(only).split(QLatin1Char(',')).contains(QLatin1String(job.name)))
            continue;
        for (const auto& [moment, momentName] : moments) {
            prepare(dataDir, job, statements, outDir);
            driver::RunHooks hooks = driver::defaultHooks();
            hooks.switchTimerOn = nullptr;
            driver::Worker worker(hooks);
            const auto started = Clock::now();
            worker.start();
            const auto until = [&](auto&& reached) {
                while (!worker.finished() && !reached())
                    std::this_thread::sleep_for(std::chrono::milliseconds(1));
            };
            const auto current = [] { return CAMTMT940::iBANKcurrent.load(); };
            const auto total = [] { return CAMTMT940::iBANKtotal.load(); };
            if (moment == Moment::Early)
                worker.waitFor(std::chrono::milliseconds(delay));
            else if (!job.code && moment == Moment::Half)
                worker.waitFor(std::chrono::milliseconds(delay * 3));  // the import counts lines and entries apart
            else if (!job.code)
                // The file read: the new database is indexed and checked.
                until([] { return CAMTMT940::sBANKstatus.get() == QLatin1String(driver::kLastStretchPhase); });
            else if (moment == Moment::Half)
                until([&] { return total() > 0 && current() * 2 >= total(); });
            else
                until([&] { return total() > 0 && current() >= total(); });  // the last row written: the file is closed
            const double at = std::chrono::duration<double>(Clock::now() - started).count();
            const auto asked = Clock::now();
            worker.requestCancel();
            worker.wait();
            const double ms = std::chrono::duration<double, std::milli>(Clock::now() - asked).count();
            const bool left = job.code && QFileInfo::exists(CAMTMT940::fBankFiles.value(0));
            std::printf("%-8s %-6s at %6.2fs %9.1f ms %-10s %s\n", job.name, momentName, at, ms,
                        outcomeName(worker.outcome()), job.code ? (left ? "file-left" : "no-file") : "-");
            std::fflush(stdout);
        }
    }
    return 0;
}
