// SPDX-License-Identifier: GPL-3.0-or-later
// The import and export worker of the status window, without any widget: the
// status window and qm-batch run the very same code on a thread of their own.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

#include <QString>

#include "platform/Concurrency.h"
#include "store/CAMTMT940class.h"

namespace driver {

/// What a run uses besides the CAMTMT940 globals. The defaults are the real
/// converter and format detection; tests put their own in.
struct RunHooks {
    /// A new converter object for one run.
    std::function<std::unique_ptr<CAMTMT940class>()> makeConverter;
    /// The format code of CAMTMT940::fBankFiles at a position.
    std::function<QString(std::int64_t)> detect;
    /// Switches the progress timer on; called on the worker's thread.
    std::function<void()> switchTimerOn;
    /// Called on the thread that reads an import's totals, once it holds its
    /// read lock and while the indexes are being built (tests cancel there).
    std::function<void()> totalsRead;
};

/// The hooks every new worker starts from (real converter and detection).
RunHooks& defaultHooks();

enum class Outcome {
    Running,
    Done,       ///< every file read, or the export's writer returned
    Rejected,   ///< stopped at a file that is not a bank file
    Failed,     ///< a failure ended the run; its report is in sERROR
    Empty,      ///< the files were read but held no statement; the previous database stays
    Cancelled,  ///< stopped at a yield point on request
};

/// The text shown when a chosen file is not a bank file.
inline constexpr const char* kNotRecognised = "Bestand werd niet herkend als een bankbestand!";

/// The phase of an import's last stretch, after the readers: the new database is
/// counted, indexed, given its summary facts, checked and put in place. It has
/// its own steps in iBANKcurrent / iBANKtotal; the end flag comes only once the
/// database is in place, so "Klaar" never stands over work still going on.
inline constexpr const char* kLastStretchPhase = "INDEX";

/// The text shown when the files were recognised but held no statement.
inline constexpr const char* kNothingImported =
    "Er is niets ingelezen: de bestanden bevatten geen afschrift met saldi of transacties. "
    "De vorige database is bewaard.";

/// Progress bar value of done out of total, clamped to 0..100; 0 while the
/// total is unknown (0 or negative).
int progressValue(std::int64_t done, std::int64_t total);

/// One import or export run on its own thread (the status window's ThreadQVD).
class Worker {
public:
    explicit Worker(RunHooks hooks = defaultHooks());
    /// Cancels a run still going and waits for it.
    ~Worker();
    Worker(const Worker&) = delete;
    Worker& operator=(const Worker&) = delete;

    void start();
    /// Asks the run to stop at its next yield point (a running query is
    /// interrupted) and returns at once; finished() tells when it has ended.
    void requestCancel();
    /// Asks the run to stop and waits until it has ended.
    void cancel();
    /// Waits until the run has ended.
    void wait();
    /// Waits until the run has ended or the time is up; true when it has ended.
    bool waitFor(std::chrono::milliseconds timeout);
    /// True once the run has done its very last step (facts and database swap included).
    bool finished() const { return finished_.load(std::memory_order_acquire); }
    /// The outcome; meaningful once finished().
    Outcome outcome() const { return outcome_.load(std::memory_order_acquire); }
    /// Whether an export's writer added to the error report (a nothing-to-export notice included).
    bool exportReported() const { return exportReported_.load(std::memory_order_acquire); }

    /// Whether a cancel has been asked for (the run may still be winding down).
    bool cancelRequested() const { return token_.requested(); }
    /// Whether the import had read its files and begun its last stretch.
    bool reachedLastStretch() const { return lastStretch_.load(std::memory_order_acquire); }

    /// Counts the phases begun so far (each reader, the last stretch); read by a
    /// tick before the end flag.
    std::uint64_t readerEpoch() const { return epoch_.load(std::memory_order_acquire); }
    /// Stores "FINISH" as the phase unless another phase has begun since the
    /// tick read readerEpoch(): a late "FINISH" would hide the next file's progress.
    void storeFinishedIf(std::uint64_t epoch);

    /// The run itself, on the calling thread: ThreadQVD_Run. Never throws.
    void ThreadQVD_Run();

private:
    void beginPhase(const QString& phase);

    std::mutex phaseMutex_;
    std::atomic<std::uint64_t> epoch_{0};
    RunHooks hooks_;
    platform::CancelToken token_;
    std::thread thread_;
    std::mutex endMutex_;
    std::condition_variable ended_;
    std::atomic<bool> finished_{false};
    std::atomic<Outcome> outcome_{Outcome::Running};
    std::atomic<bool> exportReported_{false};
    std::atomic<bool> lastStretch_{false};
};

}  // namespace driver
