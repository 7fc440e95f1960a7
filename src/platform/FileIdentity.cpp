// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/FileIdentity.h"

#include <climits>
#include <cstdlib>

#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>

namespace platform {

namespace {

// The system's own limit on a chain of links; a loop ends here.
constexpr int kMaxLinkHops = 40;

QString absolute(const QString& path)
{
    return QDir::isAbsolutePath(path) ? path : QDir::currentPath() + QLatin1Char('/') + path;
}

// Where a path leads, with the parts that do not exist yet taken as written.
QString resolvedPlace(const QString& path, int& hops)
{
    const QString full = absolute(path);
    const QByteArray encoded = QFile::encodeName(full);
    if (char* real = ::realpath(encoded.constData(), nullptr)) {
        const QString resolved = QFile::decodeName(real);
        std::free(real);
        return resolved;
    }
    QString trimmed = full;
    while (trimmed.size() > 1 && trimmed.endsWith(QLatin1Char('/')))
        trimmed.chop(1);
    const qsizetype slash = trimmed.lastIndexOf(QLatin1Char('/'));
    const QString folder = slash > 0 ? trimmed.left(slash) : QStringLiteral("/");
    const QString name = trimmed.mid(slash + 1);

    // A link whose target is missing: realpath gives up, the writer would still create that target.
    struct stat st {};
    if (::lstat(encoded.constData(), &st) == 0 && S_ISLNK(st.st_mode) && hops < kMaxLinkHops) {
        char target[PATH_MAX];
        const ssize_t n = ::readlink(encoded.constData(), target, sizeof target);
        if (n > 0 && static_cast<std::size_t>(n) < sizeof target) {
            ++hops;
            const QString to = QFile::decodeName(QByteArray(target, n));
            return resolvedPlace(QDir::isAbsolutePath(to) ? to : folder + QLatin1Char('/') + to, hops);
        }
    }
    if (name.isEmpty())
        return QDir::cleanPath(trimmed);
    const QString parent = resolvedPlace(folder, hops);
    if (name == QLatin1String("."))
        return parent;
    if (name == QLatin1String(".."))
        return QDir::cleanPath(parent + QStringLiteral("/.."));
    return QDir::cleanPath(parent + QLatin1Char('/') + name);
}

}  // namespace

bool sameFileOrPlace(const QString& a, const QString& b)
{
    if (a.isEmpty() || b.isEmpty())
        return false;
    struct stat sa {};
    struct stat sb {};
    if (::stat(QFile::encodeName(absolute(a)).constData(), &sa) == 0 &&
        ::stat(QFile::encodeName(absolute(b)).constData(), &sb) == 0)
        return sameFile(sa, sb);
    int hopsA = 0;
    int hopsB = 0;
    return resolvedPlace(a, hopsA) == resolvedPlace(b, hopsB);
}

}  // namespace platform
