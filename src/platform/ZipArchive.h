// SPDX-License-Identifier: GPL-3.0-or-later
// A small writer of new ZIP archives over libzip: entries in the order they
// are added, each stamped with the time it was added; Zip64 where an entry or
// the archive outgrows 4 GiB. Written whole or not at all.
#pragma once

#include <functional>
#include <memory>
#include <stdexcept>
#include <vector>

#include <QByteArray>
#include <QFileInfo>
#include <QString>

#include "platform/OutputTarget.h"

struct zip;
struct zip_source;

namespace platform {

class ZipError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class ZipArchive {
public:
    /// A new archive for `target`. It is built under a temporary name in a
    /// private folder beside the target; commit() checks it and puts it in the target's place,
    /// so that an archive dropped without commit() leaves the target untouched.
    /// Throws ZipError when the temporary file cannot be created.
    explicit ZipArchive(OutputTarget target);
    ~ZipArchive();
    ZipArchive(const ZipArchive&) = delete;
    ZipArchive& operator=(const ZipArchive&) = delete;

    enum class Method { Store, Deflate };

    /// A file entry holding the bytes. A stored entry gets no extra field.
    void addBytes(const QString& name, const QByteArray& data, Method method);
    /// A folder entry; the name ends with "/".
    void addFolder(const QString& name);
    /// A deflated entry read from a file on disk when the archive is written;
    /// the file must stay until commit() returns.
    void addFile(const QString& name, const QString& path);
    /// Asked now and then while the entries are compressed; true stops the write.
    void setCancelCheck(std::function<bool()> check) { cancelled_ = std::move(check); }
    /// Deflate level of the entries added after the call (1 fastest, 9 smallest).
    void setDeflateLevel(int level) { level_ = level; }

    /// The private folder the archive is built in, as a path no other user can change.
    QString privateFolder() const { return QFileInfo(path_).path(); }

    /// Reads every entry of the archive at path to its end (which checks its
    /// CRC) and, of an XML entry, that it ends with its root's end tag. Empty
    /// when it is whole, otherwise what is wrong.
    static QString checkPackage(const QString& path);

    /// Writes the archive, checks it and puts it in the target's place. Throws
    /// ZipError (what failed) or, when the cancel check asked for it, the
    /// exception that `onCancel` throws.
    void commit(const std::function<void()>& onCancel);

private:
    void check(long long index, const char* what);
    void addSource(const QString& name, zip_source* src, Method method);
    std::unique_ptr<ReplacingFile> file_;
    QString path_;  // the archive as the library writes it
    zip* za_ = nullptr;
    std::function<bool()> cancelled_;
    int level_ = 6;
    // The bytes of the entries added from memory, kept until the archive is written.
    std::vector<QByteArray> held_;
};

}  // namespace platform
