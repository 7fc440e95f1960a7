// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/ZipArchive.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <zip.h>

#include "platform/WriteFailure.h"

namespace platform {

namespace {

// Builds a ZIP archive with libzip in a file beside the target, and checks finished packages. The
// constructor opens the archive, the add methods queue entries, and commit has libzip read,
// compress and write them before the result is reopened and put in place. za_ is non-null just
// while the archive is open for adding, so nothing may be added after commit. Errors from libzip
// and from the replacing file leave as ZipError through fail.
QString zipMessage(zip_t* za)
{
    if (!za)
        return QString();
    // A full disk in the words of the other writers; libzip's own text otherwise.
    zip_error_t* e = zip_get_error(za);
    if (zip_error_system_type(e) == ZIP_ET_SYS) {
        // The empty device text marks a number that is no disk trouble: ENOSPC returns kDiskFull,
        // while EACCES comes back empty and falls through to libzip's text.
        const QString cause = fileWriteCause(zip_error_code_system(e), QString());
        if (!cause.isEmpty())
            return cause;
    }
    return QString::fromUtf8(zip_strerror(za));
}

[[noreturn]] void fail(const QString& what) { throw ZipError(what.toStdString()); }

}  // namespace

ZipArchive::ZipArchive(OutputTarget target)
{
    // Taken before target is moved from, because the messages below still need it.
    const QString chosen = target.chosen();
    try {
        file_ = std::make_unique<ReplacingFile>(std::move(target));
    } catch (const OutputError& e) {
        fail(QStringLiteral("cannot open a file beside ") + chosen + QStringLiteral(": ") + e.message());
    }
    // The library writes the archive itself, by path, in the private folder beside the target.
    file_->device().close();
    try {
        path_ = file_->libraryPath();
    } catch (const OutputError& e) {
        fail(QStringLiteral("cannot write ") + chosen + QStringLiteral(": ") + e.message());
    }
    int error = 0;
    // ZIP_TRUNCATE disregards whatever already lies at path_, so the archive starts without
    // entries. On failure there is no handle to ask, so the text is made from the separate error
    // code.
    za_ = zip_open(QFile::encodeName(path_).constData(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    if (!za_) {
        zip_error_t e;
        zip_error_init_with_code(&e, error);
        const QString message = QString::fromUtf8(zip_error_strerror(&e));
        zip_error_fini(&e);
        fail(QStringLiteral("cannot write ") + chosen + QStringLiteral(": ") + message);
    }
}

ZipArchive::~ZipArchive()
{
    // Non-null here means that commit never ran to its zip_close. The discard drops the queued
    // entries unwritten, and it runs before the members go, so the bytes in held_ outlive the
    // sources that point to them.
    if (za_)
        zip_discard(za_);
}

void ZipArchive::check(long long index, const char* what)
{
    // index is the result of a libzip add call. It is tested before the cast, which would turn -1
    // into a huge entry number.
    if (index < 0)
        fail(QString::fromUtf8(what) + QStringLiteral(": ") + zipMessage(za_));
    // Each entry carries the time at which it was added.
    if (zip_file_set_mtime(za_, static_cast<zip_uint64_t>(index), std::time(nullptr), 0) < 0)
        fail(QString::fromUtf8(what) + QStringLiteral(": ") + zipMessage(za_));
}

void ZipArchive::addSource(const QString& name, zip_source* src, Method method)
{
    const zip_int64_t i = zip_file_add(za_, name.toUtf8().constData(), src, ZIP_FL_ENC_UTF_8);
    if (i < 0) {
        // zip_file_add takes over src only when it succeeds; after a failure it is still ours to
        // free. Past this point the archive owns it.
        zip_source_free(src);
        fail(QStringLiteral("cannot add ") + name + QStringLiteral(": ") + zipMessage(za_));
    }
    check(i, "cannot add an entry");
    const bool stored = method == Method::Store;
    if (zip_set_file_compression(za_, static_cast<zip_uint64_t>(i), stored ? ZIP_CM_STORE : ZIP_CM_DEFLATE,
                                 stored ? 0 : static_cast<zip_uint32_t>(level_)) < 0)
        fail(QStringLiteral("cannot set the compression of ") + name + QStringLiteral(": ") + zipMessage(za_));
}

void ZipArchive::addBytes(const QString& name, const QByteArray& data, Method method)
{
    // libzip reads the bytes when the archive is written: they are kept till then.
    held_.push_back(data);
    // Growth of held_ moves the QByteArray objects but not the heap bytes they refer to, so
    // earlier pointers stay good. The final 0 tells libzip not to free the buffer.
    zip_source_t* src = zip_source_buffer(za_, held_.back().constData(), static_cast<zip_uint64_t>(data.size()), 0);
    if (!src)
        fail(QStringLiteral("cannot add ") + name + QStringLiteral(": ") + zipMessage(za_));
    addSource(name, src, method);
}

void ZipArchive::addFolder(const QString& name)
{
    // zip_dir_add puts the closing slash on itself, so "a/" and "a" both give the entry "a/".
    QString folder = name;
    if (folder.endsWith(QLatin1Char('/')))
        folder.chop(1);
    check(zip_dir_add(za_, folder.toUtf8().constData(), ZIP_FL_ENC_UTF_8), "cannot add a folder");
}

void ZipArchive::addFile(const QString& name, const QString& path)
{
    // Start 0 with length -1 means the whole file.
    zip_source_t* src = zip_source_file(za_, QFile::encodeName(path).constData(), 0, -1);
    if (!src)
        fail(QStringLiteral("cannot read ") + path + QStringLiteral(": ") + zipMessage(za_));
    addSource(name, src, Method::Deflate);
}

void ZipArchive::commit(const std::function<void()>& onCancel)
{
    bool stopped = false;
    // libzip takes a plain function pointer, so the lambda cannot capture and gets its data
    // through this struct. It lives on the stack, which suffices because the callback runs within
    // zip_close below.
    struct State {
        const std::function<bool()>* check;
        bool* stopped;
    } state{&cancelled_, &stopped};
    if (cancelled_)
        zip_register_cancel_callback_with_state(
            za_,
            [](zip_t*, void* ud) -> int {
                auto* s = static_cast<State*>(ud);
                // Once set, stopped stays set, even if the check would later answer false. It also
                // tells a cancelled write from a failed one after zip_close returns.
                if ((*s->check)())
                    *s->stopped = true;
                return *s->stopped ? 1 : 0;
            },
            nullptr, &state);
    if (zip_close(za_) < 0) {
        // A failed zip_close leaves the handle open. The message is read before the discard frees
        // it, and za_ is cleared so that the destructor does not discard it again.
        const QString message = zipMessage(za_);
        zip_discard(za_);
        za_ = nullptr;
        // onCancel is expected to throw. If it returns, or none was given, the cancelled write
        // ends in the ZipError below.
        if (stopped && onCancel)
            onCancel();
        fail(QStringLiteral("cannot write ") + file_->target().chosen() + QStringLiteral(": ") + message);
    }
    za_ = nullptr;

    // Read back before it replaces anything: a whole central directory whose
    // entries match their local headers.
    int error = 0;
    zip_t* back = zip_open(QFile::encodeName(path_).constData(), ZIP_RDONLY | ZIP_CHECKCONS, &error);
    if (!back)
        fail(QStringLiteral("the written archive does not read back: ") + file_->target().chosen());
    zip_discard(back);
    try {
        file_->commit();
    } catch (const OutputError& e) {
        fail(QStringLiteral("cannot replace ") + file_->target().chosen() + QStringLiteral(": ") + e.message());
    }
}

namespace {

// The name of the first element after the declaration.
QByteArray rootName(const QByteArray& head)
{
    qsizetype i = 0;
    // Steps over each "<?" and "<!": in "<?xml version="1.0"?><a:b c="1">" the search passes the
    // first "<" and stops at the one before "a:b".
    while ((i = head.indexOf('<', i)) >= 0 && i + 1 < head.size() && (head[i + 1] == '?' || head[i + 1] == '!'))
        ++i;
    if (i < 0)
        return {};
    // The prefix stays part of the name, so "a:b" is returned whole, as the end tag must repeat
    // it.
    qsizetype end = i + 1;
    while (end < head.size() && head[end] != ' ' && head[end] != '>' && head[end] != '/' && head[end] != '\r' &&
           head[end] != '\n')
        ++end;
    return head.mid(i + 1, end - i - 1);
}

}  // namespace

QString ZipArchive::checkPackage(const QString& path)
{
    // Not held to libzip's consistency check: the Zip64 local headers that
    // minizip writes differ from their central entries by design. Every entry
    // is read to its end instead.
    int error = 0;
    zip_t* za = zip_open(QFile::encodeName(path).constData(), ZIP_RDONLY, &error);
    if (!za)
        return QStringLiteral("the archive does not open");
    QString problem;
    const zip_int64_t entries = zip_get_num_entries(za, 0);
    std::vector<char> buffer(1 << 16);
    for (zip_int64_t i = 0; i < entries && problem.isEmpty(); ++i) {
        const QString name = QString::fromUtf8(zip_get_name(za, static_cast<zip_uint64_t>(i), 0));
        // Folder entries hold no data to read.
        if (name.endsWith(QLatin1Char('/')))
            continue;
        zip_file_t* f = zip_fopen_index(za, static_cast<zip_uint64_t>(i), 0);
        if (!f) {
            problem = name + QStringLiteral(": ") + QString::fromUtf8(zip_strerror(za));
            break;
        }
        QByteArray head, tail;
        zip_int64_t n = 0;
        // Zero means the end and a negative count an error, which includes a CRC that does not
        // match once the last byte is read.
        while ((n = zip_fread(f, buffer.data(), buffer.size())) > 0) {
            // head takes at most 512 bytes a read while it is shorter than 512, so it ends with at
            // most 1023.
            if (head.size() < 512)
                head.append(buffer.data(), std::min<qsizetype>(n, 512));
            // tail holds the last 512 bytes whatever the read sizes: after a full tail, a read of
            // 100 keeps 412 old bytes and adds the 100 new ones.
            tail = n >= 512 ? QByteArray(buffer.data() + n - 512, 512)
                            : (tail + QByteArray(buffer.data(), n)).right(512);
        }
        if (n < 0)
            problem = name + QStringLiteral(": ") + QString::fromUtf8(zip_file_strerror(f));
        zip_fclose(f);
        if (!problem.isEmpty() || !(name.endsWith(QLatin1String(".xml")) || name.endsWith(QLatin1String(".rels"))))
            continue;
        const QByteArray root = rootName(head);
        const QByteArray last = tail.trimmed();
        // A root may also close itself, as in "<?xml?><a/>", which has two "<". With more than
        // two, a final "/>" could belong to a child after which the text was cut off, so it does
        // not count.
        if (root.isEmpty() || !(last.endsWith("</" + root + ">") || (last.endsWith("/>") && head.count('<') <= 2)))
            problem = name + QStringLiteral(" is incomplete");
    }
    zip_discard(za);
    return problem;
}

}  // namespace platform
