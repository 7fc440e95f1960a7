// SPDX-License-Identifier: GPL-3.0-or-later
// Bytes above 127 are hidden from the XML parser behind the declaration and
// put back into the collected text, so that the file's encoding never stops
// the parser and text values keep the file's own bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include <QStringList>

namespace camt {

/// Size of the pieces in which a camt file is handed to the parser.
inline constexpr std::int64_t kPieceSize = 5'000'000;

/// The hidden bytes, one a string, with their file offsets, in file order.
struct DropLists {
    QStringList& bytes;
    std::vector<std::int64_t>& offsets;
};

/// A hidden byte as the one-character string the drop list holds.
const QString& dropString(unsigned char byte);

/// Pre-scan of one piece that starts at file offset pieceOffset: from the first
/// question mark of the file on (questionSeen carries it across pieces), every
/// byte above 127 is remembered and replaced by a space. The piece keeps its length.
void hideHighBytes(char* piece, std::int64_t size, std::int64_t pieceOffset, bool& questionSeen, DropLists drops);

/// Puts the remembered bytes back into text that stood at file offset start
/// (length bytes). head is the first drop not consumed yet; drops before start
/// stood where no text is collected and are passed over.
void restoreBytes(char* text, std::int64_t length, std::int64_t start, const DropLists& drops, std::size_t& head);

/// Forgets the first head drops, which are consumed.
void forgetConsumed(DropLists drops, std::size_t& head);

}  // namespace camt
