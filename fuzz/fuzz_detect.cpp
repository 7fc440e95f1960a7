// SPDX-License-Identifier: GPL-3.0-or-later
// The format detection on any bytes, then the reader it picks, as an import does.
#include "FuzzRun.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    qmfuzz::resetGlobals();
    CAMTMT940::fBankFiles = QStringList{qmfuzz::writeInput(data, size)};
    const QString code = CAMTMT940::sGetTypeBank(0);
    const formats::Format* f = formats::reader(code);
    if (code != QLatin1String(formats::kUnknown) && f && f->reading.read)
        qmfuzz::readBytes(f->reading.read, data, size);
    return 0;
}
