// SPDX-License-Identifier: GPL-3.0-or-later
// Inserts a reader's rows on a thread of its own, so that reading the next
// entries and storing the last ones overlap. Rows reach the tables in the
// order they were handed over, so rowids are those of inserting them one by
// one. For readers that need no rowid back.
#pragma once

#include <algorithm>
#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <exception>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <utility>

#include "platform/Database.h"
#include "store/StatementRows.h"

/// The insert of one handed-over row failed. Rows handed over before it are
/// in the tables, rows after it are not.
template <class Place>
class InsertFailed : public std::runtime_error {
public:
    InsertFailed(const std::string& what, Place place, std::int64_t transactionsLeft)
        : std::runtime_error(what), place_(std::move(place)), transactionsLeft_(transactionsLeft)
    {
    }
    /// What the reader gave with the failing row.
    const Place& place() const { return place_; }
    /// Transaction rows handed over but not inserted, the failing one included.
    std::int64_t transactionsLeft() const { return transactionsLeft_; }

private:
    Place place_;
    std::int64_t transactionsLeft_;
};

/// Each row comes with a Place: what the reader would say about it if its
/// insert fails. Two threads of its own: one turns the rows into bytes for
/// SQLite, one inserts them. Uses the connection alone
/// from construction to destruction: the reader must not touch it meanwhile
/// (nor commit before finish()).
template <class Place>
class InsertPipeline {
public:
    explicit InsertPipeline(platform::Database& db)
        : inserter_(db), encoder_([this] { encode(); }), stepper_([this] { insertRows(); })
    {
    }

    /// Stops the threads; rows not inserted yet are dropped (the caller rolls back).
    ~InsertPipeline()
    {
        {
            std::lock_guard lock(mutex_);
            stop_ = true;
        }
        toEncode_.notify_all();
        toInsert_.notify_all();
        encoder_.join();
        stepper_.join();
    }
    InsertPipeline(const InsertPipeline&) = delete;
    InsertPipeline& operator=(const InsertPipeline&) = delete;

    /// Takes the row's values. The row comes back holding those of an earlier
    /// row, for the caller to clear: texts are freed on the thread that made
    /// them, which spares the allocator a lock per text.
    void insert(std::unique_ptr<TransactionRow>& row, Place place)
    {
        Slot& s = claim();
        std::swap(s.transaction, row);
        s.balance = false;
        s.place = std::move(place);
        handOver();
    }
    void insert(const BalanceRow& row, Place place)
    {
        Slot& s = claim();
        s.balanceRow = row;
        s.balance = true;
        s.place = std::move(place);
        handOver();
    }

    /// Waits until every row is inserted; throws InsertFailed<Place> when one failed.
    void finish()
    {
        std::unique_lock lock(mutex_);
        published_ = written_;
        toEncode_.notify_all();
        done_.wait(lock, [this] { return inserted_ == written_ || failed_; });
        if (failed_)
            throwFailure();
    }

private:
    static constexpr std::int64_t kSlots = 4096;
    static constexpr std::int64_t kBatch = 256;  // rows passed on at a time: one lock per batch, not per row

    struct Slot {
        std::unique_ptr<TransactionRow> transaction = std::make_unique<TransactionRow>();
        BalanceRow balanceRow;
        bool balance = false;
        platform::EncodedRow encoded;
        Place place;
    };

    Slot& slot(std::int64_t seq) { return (*slots_)[static_cast<std::size_t>(seq % kSlots)]; }

    Slot& claim()
    {
        if (written_ - freeFrom_ >= kSlots || failedSeen_.load(std::memory_order_relaxed)) {
            std::unique_lock lock(mutex_);
            published_ = written_;  // what waits for room must have been handed over
            toEncode_.notify_all();
            done_.wait(lock, [this] { return written_ - inserted_ < kSlots || failed_; });
            if (failed_)
                throwFailure();
            freeFrom_ = inserted_;
        }
        return slot(written_);
    }

    void handOver()
    {
        if (!slot(written_).balance)
            ++transactionsWritten_;
        ++written_;
        if (written_ % kBatch == 0) {
            {
                std::lock_guard lock(mutex_);
                published_ = written_;
            }
            toEncode_.notify_all();
        }
    }

    [[noreturn]] void throwFailure()
    {
        // The inserting thread has stopped at the failing row: its slot is the reader's now.
        throw InsertFailed<Place>(error_, slot(failedSeq_).place, transactionsWritten_ - transactionsInserted_);
    }

    /// One stage: waits for rows that `ready` says are there, runs `each` on them, tells `next` per batch.
    template <class Each>
    void stage(std::condition_variable& wait, const std::int64_t& ready, std::int64_t& passed,
               std::condition_variable& next, Each each)
    {
        std::int64_t at = 0;
        for (;;) {
            std::int64_t until = 0;
            {
                std::unique_lock lock(mutex_);
                wait.wait(lock, [&] { return stop_ || failed_ || ready > at; });
                if (stop_ || failed_)
                    return;
                until = ready;
            }
            while (at < until) {
                const std::int64_t end = std::min(until, (at / kBatch + 1) * kBatch);
                for (; at < end; ++at) {
                    if (!each(at))
                        return;
                }
                {
                    std::lock_guard lock(mutex_);
                    passed = at;
                    if (stop_)
                        return;
                }
                next.notify_all();
            }
        }
    }

    void encode()
    {
        stage(toEncode_, published_, encoded_, toInsert_, [this](std::int64_t seq) {
            Slot& s = slot(seq);
            if (s.balance) {
                encodeRow(s.balanceRow, s.encoded);
            } else {
                encodeRow(*s.transaction, s.encoded);
            }
            return true;
        });
    }

    void insertRows()
    {
        stage(toInsert_, encoded_, inserted_, done_, [this](std::int64_t seq) {
            Slot& s = slot(seq);
            try {
                if (s.balance) {
                    inserter_.insertBalance(s.encoded);
                } else {
                    inserter_.insertTransaction(s.encoded);
                    transactionsInserted_.fetch_add(1, std::memory_order_relaxed);
                }
            } catch (const std::exception& e) {
                {
                    std::lock_guard lock(mutex_);
                    failed_ = true;
                    failedSeq_ = seq;
                    error_ = e.what();
                }
                failedSeen_.store(true, std::memory_order_relaxed);
                toEncode_.notify_all();
                done_.notify_all();
                return false;
            }
            return true;
        });
    }

    StatementInserter inserter_;
    std::unique_ptr<std::array<Slot, kSlots>> slots_ = std::make_unique<std::array<Slot, kSlots>>();

    // The reader's side.
    std::int64_t written_ = 0;
    std::int64_t freeFrom_ = 0;  // slots below this one are known to be free
    std::int64_t transactionsWritten_ = 0;
    std::atomic<bool> failedSeen_{false};

    // Shared, under mutex_: written_ >= published_ >= encoded_ >= inserted_.
    std::mutex mutex_;
    std::condition_variable toEncode_;
    std::condition_variable toInsert_;
    std::condition_variable done_;  // rows inserted, or a failure
    std::int64_t published_ = 0;
    std::int64_t encoded_ = 0;
    std::int64_t inserted_ = 0;
    std::atomic<std::int64_t> transactionsInserted_{0};
    bool stop_ = false;
    bool failed_ = false;
    std::int64_t failedSeq_ = 0;
    std::string error_;

    // Last: they start once everything above is built.
    std::thread encoder_;
    std::thread stepper_;
};
