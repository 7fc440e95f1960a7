// SPDX-License-Identifier: GPL-3.0-or-later
// Pieces of text the OpenDocument members share.
#pragma once

#include <QByteArray>
#include <QByteArrayView>

#define ODS_NS_DC "http://purl.org/dc/elements/1.1/"
#define ODS_NS_XLINK "http://www.w3.org/1999/xlink"
// The roots of the content and the styles documents declare the same namespaces.
#define ODS_ROOT_NAMESPACES                                                     \
    "xmlns:table=\"urn:oasis:names:tc:opendocument:xmlns:table:1.0\" "          \
    "xmlns:office=\"urn:oasis:names:tc:opendocument:xmlns:office:1.0\" "        \
    "xmlns:text=\"urn:oasis:names:tc:opendocument:xmlns:text:1.0\" "            \
    "xmlns:style=\"urn:oasis:names:tc:opendocument:xmlns:style:1.0\" "          \
    "xmlns:draw=\"urn:oasis:names:tc:opendocument:xmlns:drawing:1.0\" "         \
    "xmlns:fo=\"urn:oasis:names:tc:opendocument:xmlns:xsl-fo-compatible:1.0\" " \
    "xmlns:xlink=\"" ODS_NS_XLINK                                               \
    "\" "                                                                       \
    "xmlns:dc=\"" ODS_NS_DC                                                     \
    "\" "                                                                       \
    "xmlns:number=\"urn:oasis:names:tc:opendocument:xmlns:datastyle:1.0\" "     \
    "xmlns:svg=\"urn:oasis:names:tc:opendocument:xmlns:svg-compatible:1.0\" "   \
    "xmlns:msoxl=\"http://schemas.microsoft.com/office/excel/formula\""

namespace odstext {

inline constexpr const char* kDeclaration = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>";
/// zlib's usual level: the content of a large table deflates about as fast as it is written.
inline constexpr int kDeflateLevel = 6;

/// Appends the text with "&", the double quote, "<", ">", "'", line feed and
/// carriage return as entities, and without the characters XML 1.0 does not
/// allow (the other control characters, U+FFFE, U+FFFF, lone surrogates).
void appendEscaped(QByteArray& out, QByteArrayView s);

/// True when the text passes appendEscaped and the UTF-8 repair unchanged: plain
/// ASCII without a character that needs an entity or is dropped.
bool isPlain(QByteArrayView s);

}  // namespace odstext
