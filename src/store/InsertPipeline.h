// SPDX-License-Identifier: GPL-3.0-or-later
// Builds and inserts a reader's rows on threads of their own, so that reading
// the next entries and storing the last ones overlap. Rows reach the tables in
// the order they were handed over, so rowids are those of inserting them one
// by one. For readers that need no rowid back.
#pragma once

#include <algorithm>
#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <exception>
#include <iterator>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>

#include <pthread.h>

#include "platform/Database.h"
#include "store/StatementRows.h"

/// Building or inserting one handed-over row failed. Rows handed over before
/// it are in the tables, rows after it are not.
template <class Job>
class InsertFailed : public std::runtime_error {
public:
    InsertFailed(const std::string& what, Job job, std::int64_t transactionsLeft)
        : std::runtime_error(what),
          job_(std::move(job)),
          transactionsLeft_(transactionsLeft)
    {
    }
    /// What the reader handed over with the failing row.
    const Job& job() const { return job_; }
    /// Transaction rows handed over but not inserted, the failing one included.
    std::int64_t transactionsLeft() const { return transactionsLeft_; }

private:
    Job job_;
    std::int64_t transactionsLeft_;
};

/// The reader hands over a Job per transaction row: what it found in the file,
/// from which a Builder (`void operator()(const Job&, TransactionRow&)`) makes
/// the row and turns it into bytes for SQLite: two threads do that, each with
/// a Builder of its own, taking every other row. A balance row comes ready,
/// with a Job that only serves a report. A third thread inserts the rows.
/// Each thread frees what it made itself, which spares the allocator a lock
/// per text.
///
/// Uses the connection alone from construction to destruction: the reader must
/// not touch it meanwhile (nor commit before finish()).
template <class Job, class Builder>
class InsertPipeline {
public:
    explicit InsertPipeline(platform::Database& db) : inserter_(db)
    {
        for (int k = 0; k < kBuilders; ++k) {
            built_[k] = k;  // builder k starts at row k: nothing of its own lies below
            builders_[k] = std::thread([this, k] { buildRows(k); });
        }
        stepper_ = std::thread([this] { insertRows(); });
    }

    /// Stops the threads; rows not inserted yet are dropped (the caller rolls back).
    ~InsertPipeline()
    {
        {
            std::lock_guard lock(mutex_);
            stop_ = true;
        }
        for (auto* c : {&toBuild_, &toInsert_})
            c->notify_all();
        for (auto& b : builders_)
            b.join();
        stepper_.join();
    }
    InsertPipeline(const InsertPipeline&) = delete;
    InsertPipeline& operator=(const InsertPipeline&) = delete;

    /// The rows handed over from now on are those of the file's next statement.
    void beginStatement() { opensStatement_ = true; }

    void insert(Job job)
    {
        Slot& s = claim();
        s.balance = false;
        s.job = std::move(job);
        ++transactionsWritten_;
        handOver();
    }
    void insert(const BalanceRow& row, Job job)
    {
        Slot& s = claim();
        s.balanceRow = row;
        s.balance = true;
        s.job = std::move(job);
        handOver();
    }

    /// Waits until every row is inserted; throws InsertFailed<Job> when one failed.
    void finish()
    {
        std::unique_lock lock(mutex_);
        published_ = written_;
        toBuild_.notify_all();
        done_.wait(lock, [this] { return (!failed_ && inserted_ == written_) || stepperStopped_; });
        if (failed_)
            throwFailure();
    }

private:
    static constexpr std::int64_t kSlots = 1024;
    static constexpr std::int64_t kBatch = 256;  // rows passed on at a time: one lock per batch, not per row

    struct Slot {
        Job job;
        bool balance = false;
        bool opensStatement = false;  // the first row of a statement
        BalanceRow balanceRow;
        platform::EncodedRow encoded;
    };

    Slot& slot(std::int64_t seq) { return (*slots_)[static_cast<std::size_t>(seq % kSlots)]; }

    Slot& claim()
    {
        if (written_ - freeFrom_ >= kSlots || failedSeen_.load(std::memory_order_relaxed)) {
            std::unique_lock lock(mutex_);
            published_ = written_;  // what waits for room must have been handed over
            toBuild_.notify_all();
            // After a failure: until the rows before the failing one are stored.
            done_.wait(lock, [this] { return (!failed_ && written_ - inserted_ < kSlots) || stepperStopped_; });
            if (failed_)
                throwFailure();
            freeFrom_ = inserted_;
        }
        Slot& s = slot(written_);
        s.opensStatement = opensStatement_;
        opensStatement_ = false;
        return s;
    }

    void handOver()
    {
        ++written_;
        if (written_ % kBatch == 0) {
            {
                std::lock_guard lock(mutex_);
                published_ = written_;
            }
            toBuild_.notify_all();
        }
    }

    [[noreturn]] void throwFailure()
    {
        // The inserting thread has stopped; no thread goes past the failing row, whose slot is the reader's now.
        throw InsertFailed<Job>(error_, slot(failedSeq_).job,
                                transactionsWritten_ - transactionsInserted_.load(std::memory_order_relaxed));
    }

    /// Called on a pipeline thread when row `seq` cannot be built or inserted.
    void fail(std::int64_t seq, const char* what)
    {
        {
            std::lock_guard lock(mutex_);
            if (!failed_ || seq < failedSeq_) {
                failedSeq_ = seq;
                error_ = what;
            }
            failed_ = true;
        }
        failedSeen_.store(true, std::memory_order_relaxed);
        for (auto* c : {&toBuild_, &toInsert_, &done_})
            c->notify_all();
    }

    /// One stage, or one of its workers: takes rows first, first + step, ...
    /// as `ready()` says they are there, runs `each` on them and tells `next`
    /// per batch; `passed` is where it stands (all its rows below are done).
    /// After a failure every stage still passes on the rows before the failing
    /// one, so that those are stored.
    template <class Ready, class Each>
    void stage(std::condition_variable& wait, Ready ready, std::int64_t& passed, std::int64_t first, std::int64_t step,
               std::condition_variable& next, Each each)
    {
        std::int64_t at = first;
        for (;;) {
            std::int64_t until = 0;
            {
                std::unique_lock lock(mutex_);
                wait.wait(lock, [&] { return stop_ || ready() > at || (failed_ && at >= failedSeq_); });
                if (stop_ || (failed_ && at >= failedSeq_))
                    return;
                until = failed_ ? std::min(ready(), failedSeq_) : ready();
            }
            while (at < until) {
                bool failedHere = false;
                for (std::int64_t n = 0; n < kBatch && at < until; n += step, at += step) {
                    try {
                        each(slot(at));
                    } catch (const std::exception& e) {
                        fail(at, e.what());
                        failedHere = true;
                        break;
                    }
                }
                {
                    std::lock_guard lock(mutex_);
                    passed = at;
                    if (stop_)
                        return;
                    if (failed_)
                        until = std::min(until, failedSeq_);
                }
                next.notify_all();
                if (failedHere)
                    return;
            }
        }
    }

    /// All rows below this one are built.
    std::int64_t built() const { return *std::min_element(std::begin(built_), std::end(built_)); }

    /// Builder k takes the rows k, k + kBuilders, ...: it builds each row in a row of
    /// its own, which stays in its cache, and turns it into bytes for SQLite.
    void buildRows(int k)
    {
        pthread_setname_np(pthread_self(), "qm-build");  // names for a profiler
        Builder build;
        TransactionRow row;
        stage(
            toBuild_, [this] { return published_; }, built_[k], k, kBuilders, toInsert_,
            [&](Slot& s) {
                if (s.balance) {
                    encodeRow(s.balanceRow, s.encoded);
                } else {
                    row.clear();
                    build(s.job, row);
                    encodeRow(row, s.encoded);
                }
            });
    }

    void insertRows()
    {
        pthread_setname_np(pthread_self(), "qm-insert");
        stage(
            toInsert_, [this] { return built(); }, inserted_, 0, 1, done_,
            [this](Slot& s) {
                if (s.opensStatement)
                    inserter_.beginStatement();
                if (s.balance) {
                    inserter_.insertBalance(s.encoded);
                } else {
                    inserter_.insertTransaction(s.encoded);
                    transactionsInserted_.fetch_add(1, std::memory_order_relaxed);
                }
            });
        {
            std::lock_guard lock(mutex_);
            stepperStopped_ = true;
        }
        done_.notify_all();
    }

    StatementInserter inserter_;
    std::unique_ptr<std::array<Slot, kSlots>> slots_ = std::make_unique<std::array<Slot, kSlots>>();

    // The reader's side.
    std::int64_t written_ = 0;
    std::int64_t freeFrom_ = 0;  // slots below this one are known to be free
    std::int64_t transactionsWritten_ = 0;
    bool opensStatement_ = false;
    std::atomic<bool> failedSeen_{false};

    // Shared, under mutex_: written_ >= published_ >= built() >= inserted_.
    std::mutex mutex_;
    std::condition_variable toBuild_;
    std::condition_variable toInsert_;
    std::condition_variable done_;  // rows inserted, or a failure
    std::int64_t published_ = 0;
    static constexpr int kBuilders = 2;  // building costs the most: two threads share it
    std::int64_t built_[kBuilders] = {};
    std::int64_t inserted_ = 0;
    std::atomic<std::int64_t> transactionsInserted_{0};
    bool stop_ = false;
    bool failed_ = false;
    bool stepperStopped_ = false;
    std::int64_t failedSeq_ = 0;
    std::string error_;

    // Started in the constructor's body, once every member is built.
    std::thread builders_[kBuilders];
    std::thread stepper_;
};
