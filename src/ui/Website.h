// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

namespace website {

/// The maker's web address, a build setting (empty when none is configured).
QString address();
/// Replaces the address for the rest of the run (tests).
void setAddress(const QString& address);
/// Opens the address in the default browser, never through a shell. Does
/// nothing without an address.
void open();

}  // namespace website
