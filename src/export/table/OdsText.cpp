// SPDX-License-Identifier: GPL-3.0-or-later
#include "export/table/OdsText.h"

#include "platform/CellText.h"

namespace odstext {

namespace {

// Bytes below 32 that XML 1.0 allows: tab, line feed, carriage return.
bool allowedControl(unsigned char c) { return c == 9 || c == 10 || c == 13; }

}  // namespace

// Must refuse at least all that appendEscaped changes, or raw characters reach the document. It
// may refuse more: a tab would pass unchanged but takes the slower way.
bool isPlain(QByteArrayView s)
{
    for (const char ch : s) {
        const auto c = static_cast<unsigned char>(ch);
        if (c < 32 || c >= 0x80 || c == '&' || c == '"' || c == '<' || c == '>' || c == '\'')
            return false;
    }
    return true;
}

void appendEscaped(QByteArray& out, QByteArrayView s)
{
    const auto* p = reinterpret_cast<const unsigned char*>(s.data());
    const qsizetype n = s.size();
    for (qsizetype i = 0; i < n; ++i) {
        const unsigned char c = p[i];
        switch (c) {
        case '&': out += "&amp;"; continue;
        case '"': out += "&quot;"; continue;
        case '<': out += "&lt;"; continue;
        case '>': out += "&gt;"; continue;
        case '\'': out += "&apos;"; continue;
        case 10: out += "&#xA;"; continue;
        // Written bare, a carriage return would be turned into a line feed by an XML reader.
        case 13: out += "&#xD;"; continue;
        default: break;
        }
        // Of the control characters only the tab gets past this point.
        if (c < 32 && !allowedControl(c))
            continue;
        if (const qsizetype skip = platform::celltext::nonCharacterAt(p, i, n)) {
            // The loop adds the last step itself: three bytes at 5 move i to 7, then 8.
            i += skip - 1;
            continue;
        }
        out += static_cast<char>(c);
    }
}

}  // namespace odstext
