// SPDX-License-Identifier: GPL-3.0-or-later
// The one way every writer puts a file in place: the target resolved once, as
// the system resolves a path it opens for writing, and its folder held open,
// so that what is judged is what is written, whatever is linked or renamed
// meanwhile; the new content under a marked name beside it, flushed to disk,
// with the earlier file's permission bits, put in place in one rename.
#pragma once

#include <memory>
#include <stdexcept>
#include <vector>

#include <QFile>
#include <QString>

#include "platform/TempFiles.h"

namespace platform {

/// Why a target cannot be written, in words for the user; the caller names the file.
class OutputError : public std::runtime_error {
public:
    explicit OutputError(const QString& message) : std::runtime_error(message.toStdString()) {}
    QString message() const { return QString::fromStdString(what()); }
};

/// The file a writer replaces or makes. Each symbolic link on the way is
/// followed where it leads, the last one too (also when what it leads to does
/// not exist yet), as the system would for an open; the folder it ends in is
/// opened once and every later step works through it.
class OutputTarget {
public:
    /// Throws OutputError when the folder cannot be opened, the links do not
    /// end, or the file exists and is no regular file.
    explicit OutputTarget(const QString& path);
    ~OutputTarget();
    OutputTarget(OutputTarget&& other) noexcept;
    OutputTarget& operator=(OutputTarget&&) = delete;
    OutputTarget(const OutputTarget&) = delete;
    OutputTarget& operator=(const OutputTarget&) = delete;

    /// The path as it was given, for messages.
    const QString& chosen() const { return chosen_; }
    /// The resolved file as a path through the open folder: what is judged and written.
    QString path() const;
    /// The open folder as a path.
    const QString& folder() const { return folder_; }
    /// The file's name in that folder; never a link when it was resolved.
    const QString& name() const { return name_; }
    int folderHandle() const { return fd_; }

private:
    QString chosen_;
    QString folder_;
    QString name_;
    int fd_ = -1;
};

/// A path that leads to an open folder whatever is renamed meanwhile, where
/// the system offers one (/proc/self/fd); else fallback.
QString pathOfOpenFolder(int folderHandle, const QString& fallback);

/// New content for a target, written under a marked name in the target's
/// folder and put in place whole, or not at all: dropped without commit(), it
/// leaves the target as it was and no file behind. Its making clears the
/// folder of what killed runs left there, then holds the folder.
class ReplacingFile {
public:
    /// Throws OutputError when the temporary file cannot be made.
    explicit ReplacingFile(OutputTarget target);
    ~ReplacingFile();
    ReplacingFile(const ReplacingFile&) = delete;
    ReplacingFile& operator=(const ReplacingFile&) = delete;

    const OutputTarget& target() const { return target_; }
    /// The temporary file, open for writing.
    QFile& device() { return device_; }
    /// Its path, for a library that writes the file itself (close device() first).
    const QString& tempPath() const { return temp_; }

    /// Flushes what is written, gives it the earlier file's permission bits
    /// and forces it to disk; commitTogether() then puts it in place. Throws
    /// OutputError with the cause.
    void finish();
    /// finish(), then in place of the target.
    void commit();
    /// Puts finished files in place of their targets, all or none (see
    /// replaceTogether). Throws OutputError.
    static void commitTogether(const std::vector<ReplacingFile*>& files);

private:
    OutputTarget target_;
    std::unique_ptr<WritingInFolder> writing_;  // made before the temporary file, let go after it is gone
    QString temp_;
    QFile device_;
    bool finished_ = false;
    bool placed_ = false;
};

}  // namespace platform
