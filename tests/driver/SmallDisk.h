// SPDX-License-Identifier: GPL-3.0-or-later
// A folder on a small disk of its own, and a statement to fill it, for the
// tests of a full or failing disk.
#pragma once

#include <sys/mount.h>
#include <unistd.h>

#include <QByteArray>
#include <QFile>
#include <QString>

namespace qmtest {

/// A folder on a small disk of its own, mounted for the test's length; not
/// mounted when this machine does not let the test mount one (no root, no tmpfs).
class SmallDisk {
public:
    explicit SmallDisk(const QString& at, const char* size) : at_(at)
    {
        if (::geteuid() != 0)
            return;
        const QByteArray options = QByteArray("size=") + size;
        mounted_ = ::mount("tmpfs", QFile::encodeName(at).constData(), "tmpfs", 0, options.constData()) == 0;
    }
    ~SmallDisk()
    {
        if (mounted_)
            ::umount2(QFile::encodeName(at_).constData(), MNT_DETACH);
    }
    SmallDisk(const SmallDisk&) = delete;
    SmallDisk& operator=(const SmallDisk&) = delete;
    bool mounted() const { return mounted_; }
    /// Makes the disk read-only, as a failing disk does.
    bool makeReadOnly()
    {
        return mounted_ &&
               ::mount("tmpfs", QFile::encodeName(at_).constData(), "tmpfs", MS_REMOUNT | MS_RDONLY, nullptr) == 0;
    }

private:
    QString at_;
    bool mounted_ = false;
};

/// While it lives, the temporary folder (TMPDIR) of the process is folder.
class TemporaryFolderAt {
public:
    explicit TemporaryFolderAt(const QString& folder)
        : set_(qEnvironmentVariableIsSet("TMPDIR")),
          before_(qgetenv("TMPDIR"))
    {
        qputenv("TMPDIR", QFile::encodeName(folder));
    }
    ~TemporaryFolderAt()
    {
        if (set_)
            qputenv("TMPDIR", before_);
        else
            qunsetenv("TMPDIR");
    }
    TemporaryFolderAt(const TemporaryFolderAt&) = delete;
    TemporaryFolderAt& operator=(const TemporaryFolderAt&) = delete;

private:
    bool set_;
    QByteArray before_;
};

/// An MT940 statement of n entries, about 90 bytes each: enough of them fill a small disk.
inline QByteArray mt940Statement(int entries)
{
    QByteArray out = ":20:STMT1\r\n:25:NL01INGB0001234567\r\n:28C:1\r\n:60F:C240101EUR0,00\r\n";
    for (int i = 1; i <= entries; ++i)
        out += ":61:2401010101C" + QByteArray::number(i) + ",00NTRFREF" + QByteArray::number(i) +
               "\r\n:86:Omschrijving van transactie nummer " + QByteArray::number(i) + "\r\n";
    out += ":62F:C240101EUR" + QByteArray::number(static_cast<qint64>(entries) * (entries + 1) / 2) + ",00\r\n";
    return out;
}

}  // namespace qmtest
