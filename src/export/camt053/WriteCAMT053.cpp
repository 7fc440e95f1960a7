// SPDX-License-Identifier: GPL-3.0-or-later
#include "store/CAMTMT940.h"
#include "store/CAMTMT940class.h"

// Not written yet: ends at once so the driver is never left waiting.
void CAMTMT940class::WriteCAMT053(std::int64_t /*bank*/)
{
    CAMTMT940::bBANKklaar.store(true, std::memory_order_release);
}
