// SPDX-License-Identifier: GPL-3.0-or-later
// The coda reader on any bytes: rows or a message, never a crash, a hang or a leak.
#include "FuzzRun.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const formats::Reader read = qmfuzz::readerOf(formats::kCoda);
    qmfuzz::readBytes(read, data, size);
    return 0;
}
