// SPDX-License-Identifier: GPL-3.0-or-later
// The one way every writer puts a file in place: a link is written where the
// system leads it, the earlier file's permissions stay, and a run killed at
// any step leaves, after the next run in that folder, only the target, whole.
#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <functional>

#include <sys/stat.h>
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
// where it goes back: the next run in the folder leaves the target alone, whole.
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
    for (const bool links : {true, false})
        for (const bool longName : {false, true})
            for (const auto& point : points) {
                if (point.at == At::SecondName && !links)
                    continue;
                SCOPED_TRACE(std::string(point.name) + (links ? "" : ", no hard links") +
                             (longName ? ", a long name" : ""));
                QTemporaryDir dir;
                const QString name = longName ? QString(230, QLatin1Char('n')) + QStringLiteral(".xml")
                                              : QStringLiteral("bank.xml");
                const QString target = QDir(dir.path()).filePath(name);
                qmtest::writeFile(target, "earlier bank data");
                ASSERT_EQ(::chmod(QFile::encodeName(target).constData(), 0600), 0);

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
                    platform::ReplacingFile file{platform::OutputTarget(target)};
                    file.device().write("new bank data");
                    if (point.at == At::Writing) {
                        file.device().flush();
                        ::raise(SIGKILL);
                    }
                    file.commit();
                });
                // Before placing, the target has been moved aside only where it has no second name.
                const bool movedAside = !links && !longName && point.at == At::BeforePlacing;
                EXPECT_EQ(QFileInfo::exists(target), !movedAside);

                // The next run in that folder.
                {
                    platform::ReplacingFile next{platform::OutputTarget(target)};
                }
                EXPECT_EQ(everything(dir.path()), QStringList{name});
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
