// SPDX-License-Identifier: GPL-3.0-or-later
// The one way every writer puts a file in place: a link is written where the
// system leads it, the earlier file's permissions stay, and a run killed at
// any step leaves, after the next run in that folder, only the target, whole.
#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <functional>
#include <memory>
#include <vector>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include "platform/OutputTarget.h"
#include "platform/TempFiles.h"
#include "support/TestSupport.h"

namespace {

QStringList everything(const QString& folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

void writeThrough(const QString& chosen, const QByteArray& bytes)
{
    platform::ReplacingFile file{platform::OutputTarget(chosen)};
    ASSERT_EQ(file.device().write(bytes), bytes.size());
    file.commit();
}

mode_t modeOf(const QString& path)
{
    struct stat st {};
    EXPECT_EQ(::stat(QFile::encodeName(path).constData(), &st), 0) << path;
    return st.st_mode & 0777;
}

void link(const QString& to, const QString& at)
{
    ASSERT_EQ(::symlink(QFile::encodeName(to), QFile::encodeName(at)), 0);
}

// The calls of the placement as the system makes them, restored after each case.
struct SystemCalls {
    platform::PlacingCalls saved = platform::placingCalls();
    ~SystemCalls()
    {
        platform::placingCalls() = saved;
        platform::beforePlacing() = nullptr;
    }
};

// A file system without hard links: every link is refused as such a system refuses it.
void withoutLinks()
{
    platform::placingCalls().link = [](int, const char*, int, const char*) {
        errno = EPERM;
        return -1;
    };
}

TEST(OutputTarget, ALinkIsWrittenWhereTheSystemLeadsIt)
{
    struct Case {
        const char* name;
        const char* chosen;  // below the folder
        const char* lands;   // where the system writes it
        std::function<void(const QDir&)> make;
    } cases[] = {
        {"a plain name", "deep/out.xml", "deep/out.xml", [](const QDir&) {}},
        {"a link to a file elsewhere", "deep/out.xml", "elsewhere/real.xml",
         [](const QDir& d) {
             qmtest::writeFile(d.filePath("elsewhere/real.xml"), "earlier");
             link(d.filePath("elsewhere/real.xml"), d.filePath("deep/out.xml"));
         }},
        // A relative link inside a linked folder counts from the folder it really lies in,
        // not from the path as written.
        {"a relative link in a linked folder", "evil/q/out.xml", "deep/data/out.xml",
         [](const QDir& d) {
             QDir().mkpath(d.filePath("deep/w/z"));
             QDir().mkpath(d.filePath("deep/data"));
             QDir().mkpath(d.filePath("evil"));
             link(d.filePath("deep/w/z"), d.filePath("evil/q"));
             link(QStringLiteral("../../data/out.xml"), d.filePath("deep/w/z/out.xml"));
         }},
        {"a link whose end does not exist yet", "deep/out.xml", "elsewhere/new.xml",
         [](const QDir& d) { link(d.filePath("elsewhere/new.xml"), d.filePath("deep/out.xml")); }},
        {"a chain of relative links", "deep/out.xml", "elsewhere/end.xml",
         [](const QDir& d) {
             link(QStringLiteral("../elsewhere/middle.xml"), d.filePath("deep/out.xml"));
             link(QStringLiteral("end.xml"), d.filePath("elsewhere/middle.xml"));
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        const QDir d(dir.path());
        QDir().mkpath(d.filePath("deep"));
        QDir().mkpath(d.filePath("elsewhere"));
        QDir().mkpath(d.filePath("data"));
        // Where the path as written would fold its "..": never touched.
        qmtest::writeFile(d.filePath("data/out.xml"), "decoy");
        c.make(d);
        const QStringList linksBefore = [&] {
            QStringList links;
            for (const char* f : {"deep/out.xml", "evil/q", "deep/w/z/out.xml", "elsewhere/middle.xml"})
                if (QFileInfo(d.filePath(QLatin1String(f))).isSymLink())
                    links << QLatin1String(f);
            return links;
        }();
        writeThrough(d.filePath(QLatin1String(c.chosen)), "new");
        EXPECT_EQ(qmtest::readFile(d.filePath(QLatin1String(c.lands))), QByteArray("new"));
        EXPECT_EQ(qmtest::readFile(d.filePath("data/out.xml")), QByteArray("decoy"));
        for (const QString& l : linksBefore)
            EXPECT_TRUE(QFileInfo(d.filePath(l)).isSymLink()) << l;
        for (const char* f : {"deep", "elsewhere", "data", "deep/data"})
            EXPECT_TRUE(qmtest::markedFiles(d.filePath(QLatin1String(f))).isEmpty()) << f;
    }
}

TEST(OutputTarget, WhatCannotBeWrittenIsSaidBeforeAnythingIsMade)
{
    struct Case {
        const char* name;
        std::function<QString(const QDir&)> make;
    } cases[] = {
        {"a folder that is not there", [](const QDir& d) { return d.filePath("missing/out.xml"); }},
        {"a folder", [](const QDir& d) { return d.filePath("sub"); }},
        {"a name ending in a slash", [](const QDir& d) { return d.filePath("sub/"); }},
        {"a FIFO",
         [](const QDir& d) {
             EXPECT_EQ(::mkfifo(QFile::encodeName(d.filePath("fifo")).constData(), 0600), 0);
             return d.filePath("fifo");
         }},
        {"a device", [](const QDir&) { return QStringLiteral("/dev/null"); }},
        {"a loop of links",
         [](const QDir& d) {
             link(d.filePath("b"), d.filePath("a"));
             link(d.filePath("a"), d.filePath("b"));
             return d.filePath("a");
         }},
        {"a link to a folder",
         [](const QDir& d) {
             link(d.filePath("sub"), d.filePath("to-sub"));
             return d.filePath("to-sub");
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        const QDir d(dir.path());
        QDir().mkpath(d.filePath("sub"));
        const QString chosen = c.make(d);
        const QStringList before = everything(dir.path());
        EXPECT_THROW(writeThrough(chosen, "new"), platform::OutputError);
        EXPECT_EQ(everything(dir.path()), before);
    }
}

TEST(OutputTarget, TheEarlierFilesPermissionsStay)
{
    QTemporaryDir dir;
    for (const mode_t mode : {0600, 0640, 0604}) {
        const QString target = QDir(dir.path()).filePath(QStringLiteral("bank-%1.xml").arg(mode, 0, 8));
        qmtest::writeFile(target, "earlier");
        ASSERT_EQ(::chmod(QFile::encodeName(target).constData(), mode), 0);
        writeThrough(target, "new");
        EXPECT_EQ(qmtest::readFile(target), QByteArray("new"));
        EXPECT_EQ(modeOf(target), mode) << std::oct << mode;
    }
    // A new file gets what the system gives a new file.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    const QString fresh = QDir(dir.path()).filePath(QStringLiteral("new.xml"));
    writeThrough(fresh, "new");
    EXPECT_EQ(modeOf(fresh), 0666 & ~mask);

    // A file of another user's that took the name, open to all: the bank data get no more than a new file.
    if (::geteuid() != 0)
        GTEST_SKIP() << "a file of another user's needs root to make";
    const QString planted = QDir(dir.path()).filePath(QStringLiteral("planted.xml"));
    qmtest::writeFile(planted, "planted");
    ASSERT_EQ(::chmod(QFile::encodeName(planted).constData(), 0666), 0);
    ASSERT_EQ(::chown(QFile::encodeName(planted).constData(), 65534, 65534), 0);
    ::umask(077);
    writeThrough(planted, "new");
    ::umask(mask);
    EXPECT_EQ(modeOf(planted), 0600u);
}

// Another user of a shared folder swaps the name, or the folder itself, for a
// link between the check and the write: the file goes where it was judged to
// go, never where the link leads.
TEST(OutputTarget, ALinkSwappedInAfterTheCheckIsNotFollowed)
{
    struct Case {
        const char* name;
        std::function<void(const QDir&)> swap;
    } cases[] = {
        {"the name swapped for a link",
         [](const QDir& d) {
             ASSERT_TRUE(QFile::remove(d.filePath("shared/bank.xml")));
             link(d.filePath("private/secret.xml"), d.filePath("shared/bank.xml"));
         }},
        {"the folder swapped for a link",
         [](const QDir& d) {
             ASSERT_TRUE(QDir(d.path()).rename(QStringLiteral("shared"), QStringLiteral("moved")));
             link(d.filePath("private"), d.filePath("shared"));
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        const QDir d(dir.path());
        QDir().mkpath(d.filePath("shared"));
        QDir().mkpath(d.filePath("private"));
        qmtest::writeFile(d.filePath("shared/bank.xml"), "earlier");
        qmtest::writeFile(d.filePath("private/secret.xml"), "van de gebruiker");
        qmtest::writeFile(d.filePath("private/bank.xml"), "van de gebruiker");
        {
            platform::ReplacingFile file{platform::OutputTarget(d.filePath("shared/bank.xml"))};
            c.swap(d);
            file.device().write("new");
            file.commit();
        }
        EXPECT_EQ(qmtest::readFile(d.filePath("private/secret.xml")), QByteArray("van de gebruiker"));
        EXPECT_EQ(qmtest::readFile(d.filePath("private/bank.xml")), QByteArray("van de gebruiker"));
        EXPECT_EQ(everything(d.filePath("private")), (QStringList{"bank.xml", "secret.xml"}));
        const QString written = QFileInfo::exists(d.filePath("moved")) ? d.filePath("moved/bank.xml")
                                                                       : d.filePath("shared/bank.xml");
        EXPECT_FALSE(QFileInfo(written).isSymLink());
        EXPECT_EQ(qmtest::readFile(written), QByteArray("new"));
    }
}

// A run killed at each step of the placement, on a file system with and
// without hard links, and with a name too long for a second name that says
// where it goes back; one file alone, and two put in place together. A single
// file sets nothing aside: its name holds the earlier file or the new one at
// every moment. The next run in the folder leaves the targets alone, whole.
TEST(OutputTarget, AKillAtAnyStepLeavesOnlyTheTargetWholeAfterTheNextRun)
{
    enum class At { Writing, SecondName, BeforePlacing, Placed };
    const struct {
        const char* name;
        At at;
    } points[] = {
        {"while it writes", At::Writing},
        {"once the earlier file has its second name", At::SecondName},
        {"after it is set aside, before the new file is placed", At::BeforePlacing},
        {"right after the rename that places it", At::Placed},
    };
    for (const bool together : {false, true})
        for (const bool links : {true, false})
            for (const bool longName : {false, true})
                for (const auto& point : points) {
                    // Only files put in place together get a second name; a long name cannot go aside.
                    if (point.at == At::SecondName && (!links || !together))
                        continue;
                    if (together && longName && !links)
                        continue;  // refused before anything is placed (see below)
                    SCOPED_TRACE(std::string(point.name) + (together ? ", two together" : "") +
                                 (links ? "" : ", no hard links") + (longName ? ", a long name" : ""));
                    QTemporaryDir dir;
                    const QString name = longName ? QString(230, QLatin1Char('n')) + QStringLiteral(".xml")
                                                  : QStringLiteral("bank.xml");
                    QStringList names{name};
                    if (together)
                        names << QStringLiteral("second.xml");
                    for (const QString& n : names) {
                        const QString t = QDir(dir.path()).filePath(n);
                        qmtest::writeFile(t, "earlier bank data");
                        ASSERT_EQ(::chmod(QFile::encodeName(t).constData(), 0600), 0);
                    }
                    const QString target = QDir(dir.path()).filePath(name);

                    qmtest::runKilled([&] {
                        SystemCalls restore;
                        if (!links)
                            withoutLinks();
                        platform::PlacingCalls& calls = platform::placingCalls();
                        const platform::PlacingCalls system = calls;
                        if (point.at == At::SecondName)
                            calls.link = [system](int a, const char* f, int b, const char* t) {
                                system.link(a, f, b, t);
                                ::raise(SIGKILL);
                                return 0;
                            };
                        if (point.at == At::BeforePlacing)
                            platform::beforePlacing() = [] { ::raise(SIGKILL); };
                        if (point.at == At::Placed)
                            calls.rename = [system](int a, const char* f, int b, const char* t, unsigned flags) {
                                const int r = system.rename(a, f, b, t, flags);
                                // The new file's rename, not the one that may set the earlier aside.
                                if (r == 0 && QByteArray(f).endsWith(".tmp"))
                                    ::raise(SIGKILL);
                                return r;
                            };
                        std::vector<std::unique_ptr<platform::ReplacingFile>> files;
                        std::vector<platform::ReplacingFile*> placed;
                        for (const QString& n : names) {
                            files.push_back(std::make_unique<platform::ReplacingFile>(
                                platform::OutputTarget(QDir(dir.path()).filePath(n))));
                            files.back()->device().write("new bank data");
                            placed.push_back(files.back().get());
                        }
                        if (point.at == At::Writing) {
                            files.front()->device().flush();
                            ::raise(SIGKILL);
                        }
                        for (platform::ReplacingFile* f : placed)
                            f->finish();
                        platform::ReplacingFile::commitTogether(placed);
                    });
                    // Before placing, a target has been moved aside only where files go in together without links.
                    const bool movedAside = together && !links && point.at == At::BeforePlacing;
                    EXPECT_EQ(QFileInfo::exists(target), !movedAside);
                    if (!movedAside) {
                        EXPECT_FALSE(qmtest::readFile(target).isEmpty());
                    }

                    // The next run in that folder.
                    {
                        platform::ReplacingFile next{platform::OutputTarget(target)};
                    }
                    QStringList sorted = names;
                    sorted.sort();
                    EXPECT_EQ(everything(dir.path()), sorted);
                    const QByteArray expected = point.at == At::Placed ? "new bank data" : "earlier bank data";
                    EXPECT_EQ(qmtest::readFile(target), expected);
                    EXPECT_EQ(modeOf(target), 0600u);
                }
}

// Files put in place together need a way back for each: on a file system
// without links a name too long for a second name is refused, and every
// earlier file stays as it was.
TEST(OutputTarget, FilesPlacedTogetherWithoutAWayBackAreRefused)
{
    SystemCalls restore;
    withoutLinks();
    QTemporaryDir dir;
    const QString shortName = QDir(dir.path()).filePath(QStringLiteral("a.xlsx"));
    const QString longName = QDir(dir.path()).filePath(QString(230, QLatin1Char('n')) + QStringLiteral(".xlsx"));
    for (const QString& t : {shortName, longName})
        qmtest::writeFile(t, "earlier");
    {
        platform::ReplacingFile a{platform::OutputTarget(shortName)};
        platform::ReplacingFile b{platform::OutputTarget(longName)};
        a.device().write("new");
        b.device().write("new");
        a.finish();
        b.finish();
        EXPECT_THROW(platform::ReplacingFile::commitTogether({&a, &b}), platform::OutputError);
    }
    for (const QString& t : {shortName, longName})
        EXPECT_EQ(qmtest::readFile(t), QByteArray("earlier"));
    EXPECT_EQ(everything(dir.path()).size(), 2);
}

}  // namespace

namespace {

// The answer of linkProtection() for one test, restored after it.
struct LinkProtection {
    std::function<bool()> saved = platform::linkProtection();
    explicit LinkProtection(bool on)
    {
        platform::linkProtection() = [on] { return on; };
    }
    ~LinkProtection() { platform::linkProtection() = saved; }
};

void own(const QString& path, unsigned user, bool link = false)
{
    const QByteArray p = QFile::encodeName(path);
    ASSERT_EQ(link ? ::lchown(p.constData(), user, user) : ::chown(p.constData(), user, user), 0) << path;
}

void chmodOf(const QString& path, mode_t mode) { ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), mode), 0); }

#define QM_NEEDS_ROOT()                                                           \
    do {                                                                          \
        if (::geteuid() != 0)                                                     \
            GTEST_SKIP() << "another user's files and folders need root to make"; \
    } while (0)

}  // namespace

// In a sticky folder that every user may write, the system follows a link of
// another user's only where the folder is that user's too (fs.protected_symlinks):
// where it would refuse, the writer refuses and changes nothing.
TEST(OutputTarget, ALinkIsFollowedOnlyWhereTheSystemWouldFollowIt)
{
    QM_NEEDS_ROOT();
    struct Case {
        const char* name;
        mode_t folderMode;
        unsigned folderOwner, linkOwner;
        bool protection, followed;
        bool viaOwnLink = false;  // reached through a link of the user's own first
    } cases[] = {
        {"the user's own link in a sticky shared folder", 01777, 0, 0, true, true},
        {"another user's link in a sticky shared folder", 01777, 0, qmtest::kOtherUser, true, false},
        {"the same, reached through a link of the user's own", 01777, 0, qmtest::kOtherUser, true, false, true},
        {"the same where the system follows every link", 01777, 0, qmtest::kOtherUser, false, true},
        {"another user's link in a shared folder without the sticky bit", 0777, 0, qmtest::kOtherUser, true, true},
        {"another user's link in a sticky folder of that user's", 01777, qmtest::kOtherUser, qmtest::kOtherUser, true,
         true},
        {"another user's link in a sticky folder that not every user may write", 01775, 0, qmtest::kOtherUser, true,
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const LinkProtection protection(c.protection);
        QTemporaryDir dir;
        const QDir d(dir.path());
        QDir().mkpath(d.filePath("shared"));
        QDir().mkpath(d.filePath("private"));
        chmodOf(d.filePath("shared"), c.folderMode);
        own(d.filePath("shared"), c.folderOwner);
        qmtest::writeFile(d.filePath("private/secret"), "van de gebruiker");
        link(d.filePath("private/secret"), d.filePath("shared/out.xml"));
        own(d.filePath("shared/out.xml"), c.linkOwner, true);
        QString chosen = d.filePath("shared/out.xml");
        if (c.viaOwnLink) {
            link(chosen, d.filePath("mine.xml"));
            chosen = d.filePath("mine.xml");
        }
        const QStringList before = everything(d.filePath("shared"));
        if (c.followed) {
            writeThrough(chosen, "new");
            EXPECT_EQ(qmtest::readFile(d.filePath("private/secret")), QByteArray("new"));
        } else {
            try {
                writeThrough(chosen, "new");
                ADD_FAILURE() << "written";
            } catch (const platform::OutputError& e) {
                EXPECT_EQ(e.message(), QStringLiteral("geen toestemming"));
            }
            EXPECT_EQ(qmtest::readFile(d.filePath("private/secret")), QByteArray("van de gebruiker"));
        }
        EXPECT_EQ(everything(d.filePath("shared")), before);
        EXPECT_TRUE(QFileInfo(d.filePath("shared/out.xml")).isSymLink());
    }
}

// Another user of a shared folder looks at every name in it while the new
// content of a 0600 file is written, and again just before it is put in place:
// nothing opens.
TEST(OutputTarget, NoOtherUserCanOpenTheNewContentWhileItIsWritten)
{
    QM_NEEDS_ROOT();
    SystemCalls restore;
    QTemporaryDir dir;
    const QString shared = QDir(dir.path()).filePath(QStringLiteral("shared"));
    QDir().mkpath(shared);
    chmodOf(dir.path(), 0755);
    chmodOf(shared, 01777);
    // What the other user can open in the folder, and one level below it.
    const auto opened = [&shared] {
        return qmtest::runInChild([&shared] {
            if (!qmtest::becomeOtherUser())
                return 100;
            int n = 0;
            QStringList names = everything(shared);
            for (const QString& sub : everything(shared))
                for (const QString& inner : everything(QDir(shared).filePath(sub)))
                    names << sub + QLatin1Char('/') + inner;
            for (const QString& name : names) {
                const int fd = ::open(QFile::encodeName(QDir(shared).filePath(name)).constData(), O_RDONLY);
                if (fd >= 0 && !QFileInfo(QDir(shared).filePath(name)).isDir())
                    ++n;
                if (fd >= 0)
                    ::close(fd);
            }
            return n;
        });
    };
    for (const bool byLibrary : {false, true}) {
        SCOPED_TRACE(byLibrary ? "written by a library, by path" : "written through the device");
        const QString target = QDir(shared).filePath(QStringLiteral("bank.xml"));
        qmtest::writeFile(target, "earlier bank data");
        chmodOf(target, 0600);
        int atPlacing = -1;
        platform::beforePlacing() = [&] { atPlacing = opened(); };
        {
            platform::ReplacingFile file{platform::OutputTarget(target)};
            if (byLibrary) {
                file.device().close();
                QFile library(file.libraryPath());  // as a library opens it: 0666 less the umask
                ASSERT_TRUE(library.open(QIODevice::WriteOnly | QIODevice::Truncate));
                library.write(QByteArray(1 << 16, 'x'));
                library.flush();
                EXPECT_EQ(opened(), 0);
            } else {
                file.device().write(QByteArray(1 << 16, 'x'));
                file.device().flush();
                EXPECT_EQ(opened(), 0);
            }
            file.commit();
        }
        EXPECT_EQ(atPlacing, 0);
        EXPECT_EQ(modeOf(target), 0600u);
        EXPECT_EQ(qmtest::readFile(target).size(), 1 << 16);
        EXPECT_EQ(everything(shared), QStringList{QStringLiteral("bank.xml")});
    }
}

// The earlier file's group stays where the user may give it; in a setgid folder
// whose group could not read the file before, that group gets no more than every user had.
TEST(OutputTarget, TheEarlierGroupStaysOrGetsNoMoreThanBefore)
{
    QM_NEEDS_ROOT();
    const unsigned nogroup = qmtest::kOtherUser;
    struct Case {
        const char* name;
        unsigned folderGroup, fileGroup;
        mode_t mode;
        unsigned group;  // afterwards
        mode_t after;
    } cases[] = {
        {"the user's own group, in a folder of another group", 0, nogroup, 0640, nogroup, 0640},
        {"a group the user is not in: not given to the folder's group", nogroup, 0, 0640, nogroup, 0600},
        {"the same, readable by all", nogroup, 0, 0644, nogroup, 0644},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        chmodOf(dir.path(), 0755);
        const QString folder = QDir(dir.path()).filePath(QStringLiteral("setgid"));
        QDir().mkpath(folder);
        ASSERT_EQ(::chown(QFile::encodeName(folder).constData(), 0, c.folderGroup), 0);
        chmodOf(folder, 02777);
        const QString target = QDir(folder).filePath(QStringLiteral("bank.xml"));
        qmtest::writeFile(target, "earlier");
        ASSERT_EQ(::chown(QFile::encodeName(target).constData(), qmtest::kOtherUser, c.fileGroup), 0);
        chmodOf(target, c.mode);
        const int rc = qmtest::runInChild([&] {
            if (!qmtest::becomeOtherUser())
                return 100;
            try {
                platform::ReplacingFile file{platform::OutputTarget(target)};
                file.device().write("new");
                file.commit();
            } catch (const platform::OutputError&) {
                return 1;
            }
            return 0;
        });
        ASSERT_EQ(rc, 0);
        struct stat st {};
        ASSERT_EQ(::stat(QFile::encodeName(target).constData(), &st), 0);
        EXPECT_EQ(qmtest::readFile(target), QByteArray("new"));
        EXPECT_EQ(st.st_gid, c.group);
        EXPECT_EQ(st.st_mode & 0777, c.after) << std::oct << (st.st_mode & 0777);
    }
}

// A library that opens its file by name gets a path in which another user of a
// folder that every user may change can swap nothing: through the open private
// folder (which that user may rename, but not enter), or without /proc a real
// path that no other user can change, else none.
TEST(OutputTarget, ALibraryGetsAPathNoOtherUserCanChange)
{
    QM_NEEDS_ROOT();
    QTemporaryDir dir;
    chmodOf(dir.path(), 0755);
    const QDir d(dir.path());
    QDir().mkpath(d.filePath("shared"));
    QDir().mkpath(d.filePath("mine"));
    QDir().mkpath(d.filePath("own"));
    chmodOf(d.filePath("shared"), 0777);
    chmodOf(d.filePath("mine"), 0700);
    qmtest::writeFile(d.filePath("mine/content.tmp"), "van de gebruiker");
    {
        // The other user renames the private folder away and leaves a link to a folder of the user's in its place.
        platform::ReplacingFile file{platform::OutputTarget(d.filePath("shared/book.xlsx"))};
        file.device().close();
        const QString path = file.libraryPath();
        const QString privateName = qmtest::markedFiles(d.filePath("shared")).value(0);
        ASSERT_FALSE(privateName.isEmpty());
        ASSERT_EQ(qmtest::runInChild([&] {
                      if (!qmtest::becomeOtherUser())
                          return 100;
                      QDir s(d.filePath("shared"));
                      return s.rename(privateName, QStringLiteral("moved")) &&
                                     ::symlink(QFile::encodeName(d.filePath("mine")).constData(),
                                               QFile::encodeName(s.filePath(privateName)).constData()) == 0
                                 ? 0
                                 : 1;
                  }),
                  0);
        QFile library(path);
        ASSERT_TRUE(library.open(QIODevice::WriteOnly | QIODevice::Truncate));
        library.write("the book");
        library.close();
        file.commit();
    }
    EXPECT_EQ(qmtest::readFile(d.filePath("mine/content.tmp")), QByteArray("van de gebruiker"));
    EXPECT_EQ(qmtest::readFile(d.filePath("shared/book.xlsx")), QByteArray("the book"));

    // Without /proc: a folder that no other user can change gets its real path; a shared one none.
    const int rc = qmtest::runInChild([&] {
        if (!qmtest::hideProc())
            return 100;
        try {
            platform::ReplacingFile own{platform::OutputTarget(d.filePath("own/book.xlsx"))};
            own.device().close();
            if (own.libraryPath().startsWith(QLatin1String("/proc")))
                return 2;
            QFile library(own.libraryPath());
            if (!library.open(QIODevice::WriteOnly) || library.write("own book") != 8)
                return 3;
            library.close();
            own.commit();
        } catch (const platform::OutputError&) {
            return 4;
        }
        try {
            platform::ReplacingFile shared{platform::OutputTarget(d.filePath("shared/book.xlsx"))};
            shared.libraryPath();
            return 5;
        } catch (const platform::OutputError&) {
        }
        return 0;
    });
    if (rc == 100)
        GTEST_SKIP() << "no mount namespace here";
    EXPECT_EQ(rc, 0);
    EXPECT_EQ(qmtest::readFile(d.filePath("own/book.xlsx")), QByteArray("own book"));
    EXPECT_EQ(qmtest::readFile(d.filePath("shared/book.xlsx")), QByteArray("the book"));
    EXPECT_EQ(everything(d.filePath("mine")), QStringList{QStringLiteral("content.tmp")});
}

// Without /proc, another user swaps the shared folder for a link to a folder
// where a file waits under the temporary name: the new file still goes into the
// folder that was opened, and the user's file elsewhere stays.
TEST(OutputTarget, WithoutProcTheFileIsPlacedThroughTheOpenFolder)
{
    QM_NEEDS_ROOT();
    QTemporaryDir dir;
    const QDir d(dir.path());
    QDir().mkpath(d.filePath("shared"));
    QDir().mkpath(d.filePath("private"));
    qmtest::writeFile(d.filePath("private/bank.xml"), "van de gebruiker");
    qmtest::writeFile(d.filePath("private/content.tmp"), "planted");
    const int rc = qmtest::runInChild([&] {
        if (!qmtest::hideProc())
            return 100;
        try {
            platform::ReplacingFile file{platform::OutputTarget(d.filePath("shared/bank.xml"))};
            if (!QDir(d.path()).rename(QStringLiteral("shared"), QStringLiteral("moved")) ||
                ::symlink(QFile::encodeName(d.filePath("private")).constData(),
                          QFile::encodeName(d.filePath("shared")).constData()) != 0)
                return 2;
            file.device().write("new");
            file.commit();
        } catch (const platform::OutputError&) {
            return 1;
        }
        return 0;
    });
    if (rc == 100)
        GTEST_SKIP() << "no mount namespace here";
    ASSERT_EQ(rc, 0);
    EXPECT_EQ(qmtest::readFile(d.filePath("moved/bank.xml")), QByteArray("new"));
    EXPECT_EQ(qmtest::readFile(d.filePath("private/bank.xml")), QByteArray("van de gebruiker"));
    EXPECT_EQ(everything(d.filePath("private")), (QStringList{"bank.xml", "content.tmp"}));
}

// A folder the user may write but not list is written as before; what cannot be
// listed is not cleaned.
TEST(OutputTarget, AFolderThatCannotBeListedIsWritten)
{
    QM_NEEDS_ROOT();
    QTemporaryDir dir;
    chmodOf(dir.path(), 0755);
    const QString drop = QDir(dir.path()).filePath(QStringLiteral("drop"));
    QDir().mkpath(drop);
    chmodOf(drop, 0733);
    const QString leftover = qmtest::markedFile(drop, QStringLiteral("tmp"));
    qmtest::writeFile(leftover, "a leftover");
    const int rc = qmtest::runInChild([&] {
        if (!qmtest::becomeOtherUser())
            return 100;
        try {
            writeThrough(QDir(drop).filePath(QStringLiteral("out.xml")), "new");
        } catch (const platform::OutputError&) {
            return 1;
        }
        return 0;
    });
    ASSERT_EQ(rc, 0);
    EXPECT_EQ(qmtest::readFile(QDir(drop).filePath(QStringLiteral("out.xml"))), QByteArray("new"));
    EXPECT_EQ(everything(drop), (QStringList{QFileInfo(leftover).fileName(), QStringLiteral("out.xml")}));
}

// Each link of a chain is read from the folder it lies in, as held: a chain that
// the system follows is followed, however long its texts joined would be.
TEST(OutputTarget, ALongChainOfRelativeLinksIsFollowed)
{
    QTemporaryDir dir;
    const QString long200(200, QLatin1Char('f'));
    const QDir folder(QDir(dir.path()).filePath(long200));
    QDir().mkpath(folder.path());
    constexpr int kLinks = 31;
    for (int i = 0; i < kLinks; ++i)
        link(QStringLiteral("../%1/l%2").arg(long200).arg(i + 1), folder.filePath(QStringLiteral("l%1").arg(i)));
    // The system writes through it.
    QFile bySystem(folder.filePath(QStringLiteral("l0")));
    ASSERT_TRUE(bySystem.open(QIODevice::WriteOnly)) << bySystem.errorString();
    bySystem.close();
    writeThrough(folder.filePath(QStringLiteral("l0")), "new");
    EXPECT_EQ(qmtest::readFile(folder.filePath(QStringLiteral("l%1").arg(kLinks))), QByteArray("new"));
    EXPECT_TRUE(QFileInfo(folder.filePath(QStringLiteral("l0"))).isSymLink());
}

// Any user who may open a folder can hold a lock on it: no run waits for it.
TEST(OutputTarget, AnotherUsersLockOnTheFolderMakesNoRunWait)
{
    QTemporaryDir dir;
    const QString target = QDir(dir.path()).filePath(QStringLiteral("bank.xml"));
    const qmtest::LockedElsewhere lock({dir.path()});
    ASSERT_TRUE(lock.held());
    writeThrough(target, "new");
    platform::removeLeftovers(dir.path());
    EXPECT_EQ(qmtest::readFile(target), QByteArray("new"));
}

// A placement that fails names no path the user never chose, and says why in the program's words.
TEST(OutputTarget, AFailedPlacementSaysWhyInTheProgramsWords)
{
    SystemCalls restore;
    platform::placingCalls().rename = [](int, const char*, int, const char*, unsigned) {
        errno = EIO;
        return -1;
    };
    QTemporaryDir dir;
    const QString target = QDir(dir.path()).filePath(QStringLiteral("bank.xml"));
    qmtest::writeFile(target, "earlier");
    try {
        writeThrough(target, "new");
        ADD_FAILURE() << "placed";
    } catch (const platform::OutputError& e) {
        EXPECT_FALSE(e.message().contains(QLatin1String("/proc"))) << e.message();
        EXPECT_FALSE(e.message().contains(QLatin1String("Input/output"))) << e.message();
        EXPECT_TRUE(e.message().contains(QLatin1String("lees- of schrijffout"))) << e.message();
    }
    EXPECT_EQ(qmtest::readFile(target), QByteArray("earlier"));
    EXPECT_EQ(everything(dir.path()), QStringList{QStringLiteral("bank.xml")});
}
