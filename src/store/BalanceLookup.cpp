// SPDX-License-Identifier: GPL-3.0-or-later
#include "store/CAMTMT940class.h"

double CAMTMT940class::dGetSaldo(const QString& /*iban*/, const QString& /*seqNb*/, const QString& /*date*/)
{
    return 0;
}
