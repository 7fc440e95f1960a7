// SPDX-License-Identifier: GPL-3.0-or-later
#include "export/table/OdsText.h"

namespace odstext {

bool isUtf8(QByteArrayView s)
{
    const auto* p = reinterpret_cast<const unsigned char*>(s.data());
    const qsizetype n = s.size();
    qsizetype i = 0;
    while (i < n) {
        const unsigned char c = p[i];
        if (c < 0x80) {
            ++i;
            continue;
        }
        qsizetype len;
        unsigned char lo = 0x80, hi = 0xBF;  // range of the second byte
        if (c >= 0xC2 && c <= 0xDF) {
            len = 2;
        } else if (c >= 0xE0 && c <= 0xEF) {
            len = 3;
            if (c == 0xE0)
                lo = 0xA0;
            else if (c == 0xED)
                hi = 0x9F;
        } else if (c >= 0xF0 && c <= 0xF4) {
            len = 4;
            if (c == 0xF0)
                lo = 0x90;
            else if (c == 0xF4)
                hi = 0x8F;
        } else {
            return false;
        }
        if (i + len > n || p[i + 1] < lo || p[i + 1] > hi)
            return false;
        for (qsizetype k = 2; k < len; ++k)
            if (p[i + k] < 0x80 || p[i + k] > 0xBF)
                return false;
        i += len;
    }
    return true;
}

namespace {

// Bytes below 32 that XML 1.0 allows: tab, line feed, carriage return.
bool allowedControl(unsigned char c) { return c == 9 || c == 10 || c == 13; }

}  // namespace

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
        case 13: out += "&#xD;"; continue;
        default: break;
        }
        if (c < 32 && !allowedControl(c))
            continue;
        // U+FFFE and U+FFFF (EF BF BE, EF BF BF) and the surrogates (ED A0..BF ..).
        if (c == 0xEF && i + 2 < n && p[i + 1] == 0xBF && (p[i + 2] == 0xBE || p[i + 2] == 0xBF)) {
            i += 2;
            continue;
        }
        if (c == 0xED && i + 2 < n && p[i + 1] >= 0xA0 && p[i + 1] <= 0xBF && p[i + 2] >= 0x80 && p[i + 2] <= 0xBF) {
            i += 2;
            continue;
        }
        out += static_cast<char>(c);
    }
}

}  // namespace odstext
