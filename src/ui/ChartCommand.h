// SPDX-License-Identifier: GPL-3.0-or-later
// The batch tool's chart command: a chart's series printed, label and value a
// line, and its picture written through the chart window's export.
//   qm-batch --data-dir DIR chart balance|monthly [--year Y] [--png FILE]
#pragma once

namespace chartcommand {

/// Runs the chart command when the arguments ask for it, with an application
/// object of its own (offscreen unless a platform is set); its exit status:
/// 0 done, 1 the picture could not be written or the database failed, 2 bad
/// arguments. -1 when the arguments ask for another command.
int runIfAsked(int argc, char* argv[]);

}  // namespace chartcommand
