// SPDX-License-Identifier: GPL-3.0-or-later
// The temporary files of the writers that build a file beside its target, and
// the removal of those that a killed run left behind.
#pragma once

#include <utility>
#include <vector>

#include <QString>

namespace platform {

/// A name of its own beside target, hidden, for the file that will replace
/// it: ".NAME.ID.tmp", so that the rename stays in one file system.
QString tempBeside(const QString& target);

/// The name pattern (for QTemporaryFile) of a table's content document that
/// is written to a file of its own before it is packed.
inline constexpr const char* kContentPattern = "content-XXXXXX.xml";

/// Held while a writer has temporary files in a folder: a shared lock on the
/// folder itself, which the system lets go when the process ends however it
/// ends. Several writers hold it at once.
class WritingInFolder {
public:
    explicit WritingInFolder(const QString& folder);
    ~WritingInFolder();
    WritingInFolder(const WritingInFolder&) = delete;
    WritingInFolder& operator=(const WritingInFolder&) = delete;

private:
    int fd_ = -1;
};

/// Removes what killed writers left in folder (the names of tempBeside, with
/// the suffix libzip adds to its own, and content documents). Nothing is
/// removed while any writer, of this process or another, holds the folder.
void removeLeftovers(const QString& folder);

/// Puts each finished temporary file in place of its target, all or none:
/// when one cannot be put in place, those already placed are taken back and
/// every earlier target is as it was. Throws std::runtime_error naming the
/// file and the cause; the temporary files are gone either way.
void replaceTogether(const std::vector<std::pair<QString, QString>>& tempAndTarget);

}  // namespace platform
