// SPDX-License-Identifier: GPL-3.0-or-later
// Replacing and copying whole statement databases without ever losing the
// working one: the check of a candidate file, the copy under a temporary name
// and the rename into place; and the saved copies listed in main.sqlite's Swap.
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include <QString>

#include "platform/Database.h"
#include "platform/OutputTarget.h"
#include "platform/TempFiles.h"

namespace dbswap {

/// Why the file is no statement database of this program, as the end of a
/// sentence ("is geen SQLite-bestand", "mist de tabel Balansen"); empty when it is one.
QString fileProblem(const QString& path);
/// The same for an open connection: quick_check, the three tables and the
/// columns that every version has (a file of an older version lacks the newest
/// six). Throws SqlError when the file does not answer.
QString contentProblem(platform::Database& db);
/// Whether a table list (platform::Database::tables()) holds the name, in any case.
bool hasTable(const QStringList& tables, const char* name);
/// The file's first 16 bytes are not SQLite's header.
bool lacksSqliteHeader(const QString& path);

/// A database under a marked name in the folder of the file it is to replace
/// (where a link leads), removed with its journals unless it was put in place.
/// Its files are made by create(), no more readable than that file from their
/// first byte. The folder is held while it exists, so that a clean-up, in this
/// process or another, passes it by; what killed runs left there goes first.
class TemporaryDatabase {
public:
    explicit TemporaryDatabase(platform::OutputTarget target);
    ~TemporaryDatabase();
    TemporaryDatabase(const TemporaryDatabase&) = delete;
    TemporaryDatabase& operator=(const TemporaryDatabase&) = delete;

    /// Its path through the held folder, for SQLite.
    const QString& path() const { return path_; }
    /// Makes the file, or with a suffix ("-wal") that journal of it, empty and
    /// open for reading and writing, with the permissions and group of the
    /// file it replaces. Throws platform::OutputError with the cause.
    int create(const char* suffix = "") const;
    /// A new file (one that replaces none) gets no more than these bits.
    void limitModeTo(unsigned mode) { modeLimit_ = mode; }
    /// Removes the journals of the file it replaces (they would be played back
    /// into it) and renames it over that file in one step. Empty on success,
    /// else the cause.
    QString putInPlace();

private:
    platform::OutputTarget target_;
    std::unique_ptr<platform::WritingInFolder> writing_;  // taken after the clean-up, let go after the files are gone
    QByteArray name_;
    QString path_;
    unsigned modeLimit_ = 0777;
    bool placed_ = false;
};

/// Removes a database file with its journal and WAL files.
void removeWithSidecars(const QString& path);
/// Removes the journals of the database file name in the open folder: those
/// of a file that is replaced belong to the file that is gone. Only regular
/// files and links with these names go. Empty on success, else which one
/// stayed and why.
QString removeJournals(int folderHandle, const QString& name);

/// Puts a checked copy of source in the place of target: copied with its
/// journals under a temporary name beside target (where a link leads, with
/// the earlier file's permissions), taken out of WAL mode (so that the rows of
/// a WAL file are in it), checked, then renamed over it. On failure target is
/// left as it was and the answer is the reason; empty on success. A link counts
/// as the file it leads to, with the journals beside that file, as SQLite
/// reads it; what is no regular file (nor a journal beside it) is refused
/// before anything is read, and so is a journal that names another file for
/// SQLite to act on. What is copied is the file that was judged.
QString replaceWithCopy(const QString& source, const QString& target);
/// Writes an exact copy of source to target (where a link leads, as every
/// writer) by way of a marked file in target's folder. Empty on success, else
/// the reason (the refusal of one of the program's own databases as it is);
/// target then is as it was.
QString writeCopy(const QString& source, const QString& target);

/// Runs between a complete, checked copy and its rename; tests put a
/// simulated crash there.
std::function<void()>& beforeRename();
/// Runs once the chosen file of a copy is judged, before it is opened; tests
/// swap it there.
std::function<void()>& beforeOpening();

// Saved copies of the working database ("<code>.swap" in DECLenFUNCT::fSWAPfolder)

/// The text shown when a saved copy has gone.
inline constexpr const char* kCopyGone = "Bestand is niet meer aanwezig!";

struct SavedCopy {
    QString code, name, period, date;
};

/// The rows of Swap in their stored order; none when main.sqlite does not open.
std::vector<SavedCopy> savedCopies();
/// The first four letters and digits of the name, upper-cased, padded with "0".
QString codePrefix(const QString& name);
/// A new code: the prefix and a counter of at least two digits, unused in Swap
/// and among the files in the folder; "NIL" when main.sqlite does not open.
QString sUniekID(const QString& name);
/// The file of a code, or empty when the code is not made of [A-Z0-9] only.
QString copyFile(const QString& code);

/// What an action of the swap window did.
struct Outcome {
    bool done = false;  ///< the copy was made, chosen or deleted
    QString message;    ///< for a message box; empty when nothing is to be said
};

/// Saves a copy of data.sqlite under a new code. Its row is written once the
/// copy is complete and checked, before the copy is put in place, so that no
/// copy is ever without its row; a copy that cannot be put in place takes its
/// row away again. Nothing happens without main.sqlite or data.sqlite.
Outcome addCopy(const QString& name);
/// Puts the saved copy of the code in the place of data.sqlite. A copy that has
/// gone is said and its row removed; one that fails the check is refused.
Outcome chooseCopy(const QString& code);
/// Removes the copy's file and its row together.
Outcome deleteCopy(const QString& code);

}  // namespace dbswap
