// SPDX-License-Identifier: GPL-3.0-or-later
#include "store/CellList.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

namespace {

// A text starts with a base-128 number (low digits first, the top bit set on
// every byte but the last): for a text written out, twice its length plus one,
// then its bytes; for a repeat of a short text written earlier in the same
// chunk, twice the distance back to that text plus one. A zero byte never
// starts a text: it says that the next text begins at the start of the next chunk.
int lengthBytes(std::uint64_t v)
{
    // Must agree with putLength, as writeText reckons the room from it: 127 takes one byte, 128
    // takes two.
    int n = 1;
    while (v >= 0x80) {
        v >>= 7;
        ++n;
    }
    return n;
}

unsigned char* putLength(unsigned char* p, std::uint64_t v)
{
    // The cast keeps the low eight bits, of which the top one is forced on as the sign that more
    // follow. 300 becomes AC 02.
    while (v >= 0x80) {
        *p++ = static_cast<unsigned char>(v | 0x80);
        v >>= 7;
    }
    *p++ = static_cast<unsigned char>(v);
    return p;
}

std::uint64_t takeNumber(const unsigned char*& p)
{
    // Undoes putLength and leaves p just past the number: AC 02 gives 44 + (2 << 7) = 300.
    std::uint64_t v = 0;
    int shift = 0;
    while (*p & 0x80) {
        v |= static_cast<std::uint64_t>(*p++ & 0x7F) << shift;
        shift += 7;
    }
    v |= static_cast<std::uint64_t>(*p++) << shift;
    return v;
}

// Reads the text at p and moves p past its own bytes.
QByteArrayView takeText(const unsigned char*& p)
{
    // A repeat's distance counts from the first byte of its own number, so that place is kept
    // before p moves.
    const unsigned char* const start = p;
    const std::uint64_t v = takeNumber(p);
    // An odd number is a repeat. One jump is enough, because writeText remembers only texts
    // written out, never repeats. Here p passes the number alone, so the next text is read from
    // right behind it.
    if (v & 1) {
        const unsigned char* q = start - (v >> 1);
        const std::uint64_t len = (takeNumber(q) >> 1) - 1;
        return QByteArrayView(reinterpret_cast<const char*>(q), static_cast<qsizetype>(len));
    }
    const std::uint64_t len = (v >> 1) - 1;
    const auto* text = reinterpret_cast<const char*>(p);
    p += len;
    return QByteArrayView(text, static_cast<qsizetype>(len));
}

// Dates, accounts and names repeat from row to row; longer texts seldom do.
constexpr qsizetype kShortText = 64;
// Must stay a power of two: hashOf masks with kRecent - 1 to get a slot.
constexpr std::size_t kRecent = 1024;

std::size_t hashOf(QByteArrayView t)
{
    std::uint32_t h = 2166136261u;
    for (const char c : t)
        h = (h ^ static_cast<unsigned char>(c)) * 16777619u;
    return h & (kRecent - 1);
}

}  // namespace

CellList::CellList(const CellList& other)
{
    // The texts are encoded anew instead of copying chunks, so bytes left unused by replacements
    // in the other list are not carried over.
    reserve(other.count_);
    for (Reader r(other, 0); !r.atEnd();)
        appendEncoded(r.next());
}

CellList& CellList::operator=(const CellList& other)
{
    if (this != &other) {
        // The copy is complete before this list changes, so a failed allocation leaves it as it
        // was.
        CellList copy(other);
        *this = std::move(copy);
    }
    return *this;
}

CellList::CellList(const QStringList& texts) { append(texts); }

void CellList::clear()
{
    chunks_.clear();
    // The remembered positions point into the chunks and have to go with them.
    recent_.clear();
    groups_.clear();
    groups_.shrink_to_fit();
    used_ = 0;
    count_ = 0;
    endAtTail_ = true;
}

void CellList::reserve(qsizetype n)
{
    // Room is reserved for group starts, one per kGroup texts rounded up, not for the texts'
    // bytes.
    if (n > 0)
        groups_.reserve(static_cast<std::size_t>((n + kGroup - 1) / kGroup));
}

void CellList::resize(qsizetype n)
{
    if (n < 0)
        n = 0;
    if (n < count_) {
        // Shrinking only forgets texts; their bytes stay in the chunks. The last kept text then no
        // longer ends at the write position, so a partly filled group must be moved before it
        // grows.
        count_ = n;
        groups_.resize(static_cast<std::size_t>((n + kGroup - 1) / kGroup));
        endAtTail_ = false;
        return;
    }
    while (count_ < n)
        appendEncoded(QByteArrayView());
}

void CellList::append(QStringView text)
{
    if (text.isEmpty()) {
        appendEncoded(QByteArrayView());
        return;
    }
    // Most cells are short: encode on the stack.
    if (text.size() <= 256) {
        // Only ASCII is encoded here, one byte a character; the first other character sends the
        // whole text to toUtf8 below.
        char buf[256 * 3];
        char* out = buf;
        bool ascii = true;
        for (const QChar c : text) {
            if (c.unicode() >= 0x80) {
                ascii = false;
                break;
            }
            *out++ = static_cast<char>(c.unicode());
        }
        if (ascii) {
            appendEncoded(QByteArrayView(buf, out - buf));
            return;
        }
    }
    appendEncoded(text.toUtf8());
}

void CellList::append(const QStringList& texts)
{
    reserve(count_ + texts.size());
    for (const QString& t : texts)
        append(t);
}

void CellList::appendUtf8(QByteArrayView utf8) { appendEncoded(utf8); }

std::uint64_t CellList::writeText(QByteArrayView utf8)
{
    const auto len = static_cast<std::uint64_t>(utf8.size());
    // kRecent is no valid slot and means that this text is not to be remembered.
    std::size_t slot = kRecent;
    if (utf8.size() >= 4 && utf8.size() <= kShortText) {
        slot = hashOf(utf8);
        if (recent_.empty())
            recent_.assign(kRecent, 0);
        // Slots hold a position plus one, so that 0 can mean empty. The high 32 bits give the
        // chunk, and only the current chunk will do, since a repeat is a distance within its own
        // chunk.
        const std::uint64_t earlier = recent_[slot];
        if (earlier && !chunks_.empty() && (earlier - 1) >> 32 == chunks_.size() - 1) {
            const auto offset = static_cast<std::uint32_t>(earlier - 1);
            const unsigned char* q = chunks_.back().data.get() + offset;
            const std::uint64_t distance = used_ - offset;
            const std::uint64_t v = (distance << 1) | 1;
            // The bytes are compared because different texts can share a slot. A repeat that no
            // longer fits falls through to be written out in a new chunk.
            if (takeText(q) == utf8 && used_ + static_cast<std::uint64_t>(lengthBytes(v)) <= chunks_.back().capacity) {
                const std::uint64_t at = pos(static_cast<std::uint32_t>(chunks_.size() - 1), used_);
                unsigned char* p = putLength(chunks_.back().data.get() + used_, v);
                used_ = static_cast<std::uint32_t>(p - chunks_.back().data.get());
                return at;
            }
        }
    }
    // The number plus the bytes: a text of 5 bytes stores 12 in one byte and needs 6; one of 63
    // stores 128 and needs 65.
    const std::uint64_t need = static_cast<std::uint64_t>(lengthBytes(((len + 1) << 1))) + len;
    if (chunks_.empty() || used_ + need > chunks_.back().capacity) {
        // The zero byte sends readers on to the next chunk. A chunk filled to its last byte has no
        // room for it, so readers also test for the capacity.
        if (!chunks_.empty() && used_ < chunks_.back().capacity)
            chunks_.back().data[used_] = 0;
        // Offsets within a chunk are kept in 32 bits.
        if (need > 0xFFFFFFFFull)
            throw std::length_error("cell text too long");
        Chunk c;
        // A text larger than kChunk gets a chunk of exactly its own size.
        c.capacity = static_cast<std::uint32_t>(std::max<std::uint64_t>(kChunk, need));
        c.data = std::make_unique_for_overwrite<unsigned char[]>(c.capacity);
        // The chunk list may move when it grows, but the buffers it points to do not, so views of
        // earlier texts stay valid.
        chunks_.push_back(std::move(c));
        used_ = 0;
    }
    const auto chunk = static_cast<std::uint32_t>(chunks_.size() - 1);
    const std::uint64_t at = pos(chunk, used_);
    unsigned char* p = putLength(chunks_.back().data.get() + used_, (len + 1) << 1);
    if (len)
        std::memcpy(p, utf8.data(), len);
    used_ += static_cast<std::uint32_t>(need);
    if (slot < kRecent)
        recent_[slot] = at + 1;
    return at;
}

void CellList::appendEncoded(QByteArrayView utf8)
{
    // Only the first text of a group has a stored position; the others are found by reading on
    // from it. A new group may therefore start anywhere, a partly filled one may not be split.
    if (count_ % kGroup != 0 && !endAtTail_)
        moveLastGroupToEnd();
    const std::uint64_t at = writeText(utf8);
    if (count_ % kGroup == 0)
        groups_.push_back(at);
    ++count_;
    endAtTail_ = true;
}

// The texts of a group follow each other, so a partly filled last group is
// brought to the end before it grows, after a replacement elsewhere was written there.
void CellList::moveLastGroupToEnd()
{
    const qsizetype first = (count_ - 1) / kGroup * kGroup;
    // These views stay readable during the rewrite, which only writes behind the used bytes.
    QByteArrayView texts[kGroup];
    int n = 0;
    for (Reader r(*this, first); !r.atEnd();)
        texts[n++] = r.next();
    groups_.back() = writeText(texts[0]);
    for (int k = 1; k < n; ++k)
        writeText(texts[k]);
    endAtTail_ = true;
}

QString CellList::at(qsizetype i) const { return QString::fromUtf8(utf8(i)); }

QByteArrayView CellList::utf8(qsizetype i) const
{
    if (i < 0 || i >= count_)
        throw std::out_of_range("cell outside the list");
    // Starts at the group and steps over at most kGroup - 1 texts. The result is a view into the
    // chunk, not a copy, and ends with the chunk's buffer.
    Reader r(*this, i);
    return r.next();
}

void CellList::set(qsizetype i, QStringView text) { setUtf8(i, text.toUtf8()); }

void CellList::setUtf8(qsizetype i, QByteArrayView utf8)
{
    if (i < 0 || i >= count_)
        throw std::out_of_range("cell outside the list");
    // Rewritten whole at the end: the old bytes stay unused, as a replacement is rare.
    const QByteArray keep = utf8.toByteArray();
    const qsizetype first = i / kGroup * kGroup;
    QByteArrayView texts[kGroup];
    int n = 0;
    for (Reader r(*this, first); !r.atEnd() && n < kGroup;)
        texts[n++] = r.next();
    texts[i - first] = keep;
    const auto g = static_cast<std::size_t>(i / kGroup);
    // Only this group's start changes; the other groups keep their positions.
    groups_[g] = writeText(texts[0]);
    for (int k = 1; k < n; ++k)
        writeText(texts[k]);
    // Appending can go on directly only if the rewritten group is the last one; otherwise the last
    // group now lies before it.
    endAtTail_ = g + 1 == groups_.size();
}

CellList::Reader::Reader(const CellList& list, qsizetype from) : list_(&list), i_(from) { seek(); }

void CellList::Reader::seek()
{
    // Outside the list, as with an empty one, there is no group to look up.
    if (i_ < 0 || i_ >= list_->count_)
        return;
    const std::uint64_t p = list_->groups_[static_cast<std::size_t>(i_ / kGroup)];
    chunk_ = static_cast<std::uint32_t>(p >> 32);
    p_ = list_->address(p);
    for (qsizetype skip = i_ % kGroup; skip > 0; --skip) {
        const Chunk& c = list_->chunks_[chunk_];
        // The capacity is tested first, since at that point there is no byte left to read.
        if (p_ == c.data.get() + c.capacity || *p_ == 0)
            p_ = list_->chunks_[++chunk_].data.get();
        takeText(p_);
    }
}

QByteArrayView CellList::Reader::next()
{
    const qsizetype i = i_++;
    // Each group starts from its stored position, because after a replacement neighbouring groups
    // need not lie next to each other.
    if (i % kGroup == 0) {
        const std::uint64_t p = list_->groups_[static_cast<std::size_t>(i / kGroup)];
        chunk_ = static_cast<std::uint32_t>(p >> 32);
        p_ = list_->address(p);
    } else {
        const Chunk& c = list_->chunks_[chunk_];
        if (p_ == c.data.get() + c.capacity || *p_ == 0)
            p_ = list_->chunks_[++chunk_].data.get();
    }
    return takeText(p_);
}

QStringList CellList::toStringList() const
{
    QStringList out;
    out.reserve(count_);
    for (Reader r(*this, 0); !r.atEnd();)
        out << QString::fromUtf8(r.next());
    return out;
}

bool CellList::operator==(const CellList& other) const
{
    if (count_ != other.count_)
        return false;
    // Compared text by text: equal lists can differ in their bytes, depending on repeats and
    // replacements.
    for (Reader a(*this, 0), b(other, 0); !a.atEnd();)
        if (a.next() != b.next())
            return false;
    return true;
}

bool CellList::operator==(const QStringList& other) const
{
    if (count_ != other.size())
        return false;
    Reader r(*this, 0);
    for (const QString& t : other)
        if (QString::fromUtf8(r.next()) != t)
            return false;
    return true;
}

std::size_t CellList::bytesHeld() const
{
    // Counts what is allocated, including unused chunk ends and the bytes that replaced or cut off
    // texts left behind.
    std::size_t n = (groups_.capacity() + recent_.capacity()) * sizeof(std::uint64_t);
    for (const Chunk& c : chunks_)
        n += c.capacity;
    return n;
}
