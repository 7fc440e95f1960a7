// SPDX-License-Identifier: GPL-3.0-or-later
// The cells of a Dataset, kept compactly: a year of a business account is a
// million rows, and one QString a cell would cost three times the text.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include <QByteArrayView>
#include <QString>
#include <QStringList>
#include <QStringView>

/// A list of texts that reads like a QStringList. The texts are stored as UTF-8
/// one after the other in large chunks, each behind a one- or few-byte length;
/// a position is kept for every eighth text only, so a text costs its bytes and
/// about two more, and a short text seen a moment ago costs only a reference to
/// it. Appending is the fast way to fill it; replacing a text in the middle
/// copies its group of eight.
class CellList {
public:
    CellList() = default;
    CellList(const CellList& other);
    CellList& operator=(const CellList& other);
    CellList(CellList&&) noexcept = default;
    CellList& operator=(CellList&&) noexcept = default;
    CellList(const QStringList& texts);  // NOLINT: reads like the list it replaces

    qsizetype size() const { return count_; }
    qsizetype count() const { return count_; }
    qsizetype length() const { return count_; }
    bool isEmpty() const { return count_ == 0; }
    void clear();
    /// Room for so many texts in the position table (the text bytes grow by chunks).
    void reserve(qsizetype n);
    /// Grows with empty texts, or drops texts from the end.
    void resize(qsizetype n);

    void append(QStringView text);
    void append(const QString& text) { append(QStringView(text)); }
    void append(const QStringList& texts);
    /// Appends UTF-8 bytes as they are (the producer's own encoding step saved).
    void appendUtf8(QByteArrayView utf8);
    CellList& operator<<(const QString& text)
    {
        append(text);
        return *this;
    }
    CellList& operator<<(const QStringList& texts)
    {
        append(texts);
        return *this;
    }

    /// Throws std::out_of_range outside the list.
    QString at(qsizetype i) const;
    QString value(qsizetype i) const { return i >= 0 && i < count_ ? at(i) : QString(); }
    QString first() const { return at(0); }
    QString last() const { return at(count_ - 1); }
    QString operator[](qsizetype i) const { return at(i); }
    /// The UTF-8 bytes of a text, valid until the list is next changed.
    QByteArrayView utf8(qsizetype i) const;
    /// Replaces a text; throws std::out_of_range outside the list.
    void set(qsizetype i, QStringView text);
    void setUtf8(qsizetype i, QByteArrayView utf8);

    /// Lets `list[i] = text` replace a text, as on a QStringList.
    class Ref {
    public:
        Ref& operator=(const QString& text)
        {
            list_.set(i_, text);
            return *this;
        }
        operator QString() const { return list_.at(i_); }  // NOLINT
        bool isEmpty() const { return list_.utf8(i_).isEmpty(); }

    private:
        friend class CellList;
        Ref(CellList& list, qsizetype i) : list_(list), i_(i) {}
        CellList& list_;
        qsizetype i_;
    };
    Ref operator[](qsizetype i) { return Ref(*this, i); }

    /// Reads texts in order without looking each one up again.
    class Reader {
    public:
        Reader(const CellList& list, qsizetype from);
        bool atEnd() const { return i_ >= list_->count_; }
        qsizetype index() const { return i_; }
        /// The current text's bytes; then moves on.
        QByteArrayView next();

    private:
        void seek();
        const CellList* list_;
        qsizetype i_;
        const unsigned char* p_ = nullptr;
        std::uint32_t chunk_ = 0;
    };

    class const_iterator {
    public:
        using value_type = QString;
        using difference_type = qsizetype;
        const_iterator(const CellList* list, qsizetype i) : list_(list), i_(i) {}
        QString operator*() const { return list_->at(i_); }
        const_iterator& operator++()
        {
            ++i_;
            return *this;
        }
        bool operator==(const const_iterator& o) const { return i_ == o.i_; }
        bool operator!=(const const_iterator& o) const { return i_ != o.i_; }

    private:
        const CellList* list_;
        qsizetype i_;
    };
    const_iterator begin() const { return {this, 0}; }
    const_iterator end() const { return {this, count_}; }

    QStringList toStringList() const;
    bool operator==(const CellList& other) const;
    bool operator==(const QStringList& other) const;

    /// Bytes held: text chunks and positions (for the benchmarks).
    std::size_t bytesHeld() const;

private:
    static constexpr int kGroup = 8;
    static constexpr std::uint32_t kChunk = 1u << 20;
    struct Chunk {
        std::unique_ptr<unsigned char[]> data;
        std::uint32_t capacity = 0;
    };
    // A position: chunk number in the high half, offset in the low half.
    static std::uint64_t pos(std::uint32_t chunk, std::uint32_t offset)
    {
        return (static_cast<std::uint64_t>(chunk) << 32) | offset;
    }
    const unsigned char* address(std::uint64_t p) const
    {
        return chunks_[static_cast<std::size_t>(p >> 32)].data.get() + static_cast<std::uint32_t>(p);
    }
    std::uint64_t writeText(QByteArrayView utf8);
    void appendEncoded(QByteArrayView utf8);
    void moveLastGroupToEnd();

    std::vector<Chunk> chunks_;
    std::uint32_t used_ = 0;             // bytes used of the last chunk
    std::vector<std::uint64_t> groups_;  // position of every kGroup-th text
    std::vector<std::uint64_t> recent_;  // short texts written lately, by hash: position + 1
    qsizetype count_ = 0;
    bool endAtTail_ = true;  // the last text is the last thing written
};
