// SPDX-License-Identifier: GPL-3.0-or-later
// The program's temporary files and the removal of those that a killed run
// left behind. Every temporary name carries one mark, a hidden name with the
// program's prefix and 128 random bits (".quillmark-<32 hex>.<kind>"), that no
// person gives a file: a clean-up removes nothing without it.
#pragma once

#include <functional>
#include <utility>
#include <vector>

#include <QByteArray>
#include <QString>

namespace platform {

/// A new marked name in folder: ".quillmark-ID.KIND". Kinds in use: "tmp" (a file
/// being written), "sqlite" (a database being built or copied, with its
/// journals), "xml" (a table's content document), "probe", "dir" (a folder of
/// a library's own temporary files).
QString markedName(const QString& folder, const QString& kind);
/// The same name alone, for a folder that is open.
QString markedFileName(const QString& kind);

/// Whether a file name (without folder) carries the mark.
bool isMarked(const QString& fileName);

/// Held while a run has marked files in a folder: a shared lock that the
/// system lets go when the process ends however it ends; several runs hold it
/// at once. The lock is a file of the user's own for that folder (named by its
/// device and inode) in a private folder, so that no other user can hold it
/// and keep a run waiting. Where the user has no private folder for it, there
/// is no lock, and clean-ups leave every folder alone.
class WritingInFolder {
public:
    explicit WritingInFolder(const QString& folder);
    /// The same for a folder that is open already.
    explicit WritingInFolder(int folderHandle);
    ~WritingInFolder();
    WritingInFolder(const WritingInFolder&) = delete;
    WritingInFolder& operator=(const WritingInFolder&) = delete;

private:
    int fd_ = -1;
};

/// Removes what killed runs left in folder: marked names of the user's own
/// only. An earlier file that a killed run had set aside goes back in place
/// where its target is missing, else it is removed. Nothing happens while any
/// run, of this process or another, holds the folder, nor in a folder that
/// cannot be listed.
void removeLeftovers(const QString& folder);
/// The same for a folder that is open already; every step works through it
/// and no link is followed.
void removeLeftoversIn(int folderHandle);

/// Removes a marked folder of the user's own that is not in use, through the
/// open folder that holds it: its files, not what a link inside leads to; a
/// sub-folder stays, and so does the folder then.
void removeMarkedFolder(int folderHandle, const QString& name);
/// The same for a marked folder that is open already (handle): emptied
/// through it, then its name removed only while it still names that folder.
void removeMarkedFolder(int folderHandle, const QByteArray& name, int handle);

/// A finished temporary file and the target it replaces, each a name in an open folder.
struct Placement {
    int fromFolder;
    QByteArray from;
    int toFolder;
    QByteArray to;
};

/// Puts each finished temporary file in place of its target, all or none:
/// when one cannot be put in place, those already placed are taken back and
/// every earlier target is as it was. A single file replaces its target in
/// one rename and sets nothing aside. Throws std::runtime_error with the cause
/// (the caller names the file); the temporary files are gone either way. The
/// caller holds the folders (WritingInFolder).
void replaceTogether(const std::vector<Placement>& placements);

/// The calls that give a file its second name, set it aside and put it in
/// place or back (linkat and renameat2); tests replace them to act as a file
/// system without links or a disk that refuses a rename.
struct PlacingCalls {
    std::function<int(int fromFolder, const char* from, int toFolder, const char* to)> link;
    std::function<int(int fromFolder, const char* from, int toFolder, const char* to, unsigned flags)> rename;
};
PlacingCalls& placingCalls();

/// Runs once the earlier targets are set aside, before the first file is put
/// in place; tests stop the process there.
std::function<void()>& beforePlacing();

}  // namespace platform
