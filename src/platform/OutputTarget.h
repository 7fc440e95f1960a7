// SPDX-License-Identifier: GPL-3.0-or-later
// The one way every writer puts a file in place: the target resolved once, as
// the system resolves a path it opens for writing, and its folder held open,
// so that what is judged is what is written, whatever is linked or renamed
// meanwhile; the new content in a private folder of the program's own beside
// it, where no other user can open or swap it, flushed to disk, with the
// earlier file's permission bits and group, put in place in one rename.
#pragma once

#include <functional>
#include <memory>
#include <optional>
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
/// not exist yet), where the system would follow it; the folder it ends in is
/// opened once and every later step works through it.
class OutputTarget {
public:
    /// Throws OutputError when the folder cannot be opened, the links do not
    /// end, a link is one the system refuses to follow, or the file exists and
    /// is no regular file.
    explicit OutputTarget(const QString& path);
    ~OutputTarget();
    OutputTarget(OutputTarget&& other) noexcept;
    OutputTarget& operator=(OutputTarget&&) = delete;
    OutputTarget(const OutputTarget&) = delete;
    OutputTarget& operator=(const OutputTarget&) = delete;

    /// The path as it was given, for messages.
    const QString& chosen() const { return chosen_; }
    /// The resolved file as a path through the open folder.
    QString path() const;
    /// The open folder as a path: through /proc where the system has it, else
    /// its real path (empty when that no longer leads to the open folder).
    const QString& folder() const { return folder_; }
    /// The file's name in that folder; never a link when it was resolved.
    const QString& name() const { return name_; }
    /// The open folder (O_PATH): for *at calls, not for reading.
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

/// Whether the system follows a symbolic link that another user owns in a
/// sticky folder that every user may write (fs.protected_symlinks); taken as
/// on where it cannot be read. Tests set what it answers.
std::function<bool()>& linkProtection();

/// The mode to create the new file of target with, before the umask: the
/// earlier file's bits, or 0666 where there is none.
unsigned creationMode(const OutputTarget& target);
/// Gives an open new file what the earlier file had: its permission bits and,
/// where the user may set it, its group; where not, the group gets no more
/// than every user had. A file of another user's never opens it wider than a
/// new file. A new file keeps what it was made with. Throws OutputError.
void keepEarlierPermissions(int fd, const OutputTarget& target);

/// New content for a target, written in a private marked folder beside it
/// (mode 0700, made through the open folder) and put in place whole, or not
/// at all: dropped without commit(), it leaves the target as it was and no
/// file behind. Its making clears the folder of what killed runs left there,
/// then holds the folder.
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
    /// The private folder, open; a library's own temporary files go there too.
    int privateHandle() const { return private_; }
    /// A path to the private folder for a library that opens files by name:
    /// one that no other user can change. Throws OutputError where there is none
    /// (no /proc, and a folder on the way that another user may write).
    QString libraryFolder() const;
    /// The temporary file by such a path (close device() first).
    QString libraryPath() const;
    /// The temporary file's name in the private folder.
    static QString tempName() { return QLatin1String(kTempName); }

    /// Flushes what is written, gives it the earlier file's permissions and
    /// forces it to disk; commitTogether() then puts it in place. Throws
    /// OutputError with the cause.
    void finish();
    /// finish(), then in place of the target.
    void commit();
    /// Puts finished files in place of their targets, all or none (see
    /// replaceTogether). Throws OutputError naming the chosen file.
    static void commitTogether(const std::vector<ReplacingFile*>& files);

private:
    // The new content's name in the private folder.
    static constexpr const char* kTempName = "content.tmp";

    OutputTarget target_;
    std::unique_ptr<WritingInFolder> writing_;  // made before the private folder, let go after it is gone
    QByteArray privateName_;                    // the marked folder's name in the target's folder
    int private_ = -1;
    QFile device_;
    bool finished_ = false;
    bool placed_ = false;
};

}  // namespace platform
