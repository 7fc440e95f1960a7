// SPDX-License-Identifier: GPL-3.0-or-later
// A statement reused for row after row keeps its text buffers and leaves out
// binds of what is bound already; what is stored must not notice.
#include <gtest/gtest.h>

#include <QDir>
#include <QVariant>

#include "platform/Database.h"
#include "support/TestSupport.h"

namespace {

// Prepared statements are reused here across resets, and what SQLite holds afterwards is compared
// with what was bound. The first test sends each value through the QVariant bind into column a
// and, when it is a string, through the QStringView bind into column b, then reads type and bytes
// of both back. The second binds on a statement that is still delivering rows and checks that the
// refused values leave no trace in the next row.
TEST(StatementBinds, ReusedStatementStoresEveryValueAsBound)
{
    qmtest::AppDataDir dir;
    platform::Database db(QDir(dir.path()).filePath(QStringLiteral("binds.sqlite")),
                          platform::Database::Mode::ReadWriteCreate);
    // Columns a and b have no declared type, so SQLite converts nothing on insert: the text "2.5"
    // stays text and the number 2.5 stays real.
    db.exec(QStringLiteral("CREATE TABLE t (n INTEGER, a, b)"));
    const QString lone = QString(QChar(0xD800)) + QStringLiteral("x");
    // Repeats, growth and shrinking, empty against NULL, non-ASCII and a lone surrogate.
    const QVariant values[] = {QStringLiteral("abc"),
                               QStringLiteral("abc"),
                               QStringLiteral(""),
                               QString(),
                               QVariant(),
                               QStringLiteral("abc"),
                               QStringLiteral("een veel langere tekst dan de vorige"),
                               QStringLiteral("ab"),
                               QStringLiteral("Café Zürich €"),
                               QStringLiteral("Café Zürich €"),
                               lone,
                               QVariant(qlonglong(5)),
                               QStringLiteral("abc"),
                               QVariant(2.5),
                               QStringLiteral("2.5"),
                               QVariant(),
                               QStringLiteral("")};
    auto ins = db.prepare(QStringLiteral("INSERT INTO t (n, a, b) VALUES (?, ?, ?)"));
    int n = 0;
    for (const QVariant& v : values) {
        // SQLite refuses binds on a statement that is still stepping, so the reset has to come
        // first.
        ins.reset();
        // The string behind the view is a temporary that is gone before run(), so bind must have
        // taken its text over by then. A value that is no string, such as 5, gives b a null view
        // and so NULL.
        ins.bind(1, ++n).bind(2, v).bind(3,
                                         v.typeId() == QMetaType::QString ? QStringView(v.toString()) : QStringView());
        ins.run();
    }
    auto read = db.prepare(QStringLiteral("SELECT typeof(a), hex(a), typeof(b), hex(b) FROM t ORDER BY n"));
    for (const QVariant& v : values) {
        ASSERT_TRUE(read.step());
        // A null QString is expected as NULL, whereas an empty one is text of zero bytes.
        const bool isText = v.typeId() == QMetaType::QString && !v.toString().isNull();
        const QString type = !v.isValid() || (v.typeId() == QMetaType::QString && v.toString().isNull()) ? "null"
                             : isText                                                                    ? "text"
                             : v.typeId() == QMetaType::Double                                           ? "real"
                                                                                                         : "integer";
        EXPECT_EQ(read.text(0), type) << v.toString();
        EXPECT_EQ(read.text(2), isText ? "text" : "null") << v.toString();
        // Only text has its bytes compared; "abc" must read back as 616263 in both columns.
        if (isText) {
            // Stored as the UTF-8 that QString::toUtf8 gives, also for a lone surrogate.
            const QString expected = QString::fromLatin1(v.toString().toUtf8().toHex().toUpper());
            EXPECT_EQ(read.text(1), expected);
            EXPECT_EQ(read.text(3), expected);
        }
    }
    EXPECT_FALSE(read.step());
}

TEST(StatementBinds, FailedBindLeavesTheBoundTextIntact)
{
    qmtest::AppDataDir dir;
    platform::Database db(QDir(dir.path()).filePath(QStringLiteral("binds.sqlite")),
                          platform::Database::Mode::ReadWriteCreate);
    // The two-row source keeps the statement running after its first step, and each row returns
    // the parameter anew.
    auto st = db.prepare(QStringLiteral("SELECT ? FROM (SELECT 1 UNION ALL SELECT 2)"));
    st.bind(1, QStringLiteral("eerste"));
    ASSERT_TRUE(st.step());
    // A running statement takes no new value; the one it runs with stays readable.
    EXPECT_THROW(st.bind(1, QStringLiteral("een tweede, veel langere waarde")), platform::SqlError);
    // The statement has one parameter, so index 2 does not exist.
    EXPECT_THROW(st.bind(2, QStringLiteral("x")), platform::SqlError);
    // The second row is computed after both refused binds, so a text buffer overwritten by them
    // would show up here.
    ASSERT_TRUE(st.step());
    EXPECT_EQ(st.text(0), QStringLiteral("eerste"));
    st.reset();
    st.bind(1, QStringLiteral("tweede"));
    ASSERT_TRUE(st.step());
    EXPECT_EQ(st.text(0), QStringLiteral("tweede"));
}

}  // namespace
