// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <QDir>
#include <QTemporaryDir>

#include "platform/AppPaths.h"
#include "support/TestSupport.h"

namespace {

/// HOME pointed at a fresh folder for the length of a test.
class FreshHome {
public:
    FreshHome() : old_(qgetenv("HOME")) { qputenv("HOME", dir_.path().toUtf8()); }
    ~FreshHome() { qputenv("HOME", old_); }
    QString path() const { return dir_.path(); }

private:
    QTemporaryDir dir_;
    QByteArray old_;
};

}  // namespace

// A machine without a Documents folder: the dialog starts at home, not in a missing folder.
TEST(AppPaths, FileDialogsStartInAFolderThatExists)
{
    struct Case {
        const char* name;
        bool makeDocuments;
        const char* asked;  // relative to HOME; "" for none
        const char* expected;
    } cases[] = {
        {"remembered folder", true, "Statements", "Statements"},
        {"no documents, nothing remembered", false, "", ""},
        {"no documents, missing Documents asked", false, "Documents", ""},
        {"documents, remembered folder gone", true, "gone", "Documents"},
        {"no documents, remembered folder gone", false, "gone", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FreshHome home;
        QDir(home.path()).mkpath(QStringLiteral("Statements"));
        if (c.makeDocuments)
            QDir(home.path()).mkpath(QStringLiteral("Documents"));
        const QString asked = *c.asked ? QDir(home.path()).filePath(QString::fromLatin1(c.asked)) : QString();
        const QString expected = QDir::cleanPath(QDir(home.path()).filePath(QString::fromLatin1(c.expected)));
        EXPECT_EQ(QDir::cleanPath(platform::existingFolder(asked)), expected);
    }
}
