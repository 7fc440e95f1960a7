// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <stdexcept>

#include "store/CellList.h"

namespace {

// The same operations on a CellList and a QStringList give the same texts.
struct Mirror {
    CellList cells;
    QStringList plain;
    void append(const QString& t)
    {
        cells.append(t);
        plain.append(t);
    }
    void set(qsizetype i, const QString& t)
    {
        cells.set(i, t);
        plain[i] = t;
    }
    void resize(qsizetype n)
    {
        cells.resize(n);
        plain.resize(n);
    }
    void check(const char* when) const
    {
        ASSERT_EQ(cells.size(), plain.size()) << when;
        for (qsizetype i = 0; i < plain.size(); ++i)
            ASSERT_EQ(cells.at(i), plain.at(i)) << when << " at " << i;
        qsizetype i = 0;
        for (CellList::Reader r(cells, 0); !r.atEnd(); ++i)
            ASSERT_EQ(QString::fromUtf8(r.next()), plain.at(i)) << when << " reading at " << i;
    }
};

TEST(CellList, KeepsTextsOfEverySize)
{
    Mirror m;
    const QString texts[] = {
        QString(),          QStringLiteral("a"), QStringLiteral("Café €"), QString(127, u'x'),
        QString(128, u'y'), QString(300, u'z'),  QString(70000, u'q'),     QStringLiteral("\U0001F600")};
    for (int round = 0; round < 50; ++round)
        for (const QString& t : texts)
            m.append(t);
    m.check("appended");
}

TEST(CellList, TextsCrossingChunkEnds)
{
    // Enough texts of an awkward length to fill several chunks, and one larger than a chunk.
    Mirror m;
    for (int i = 0; i < 40000; ++i)
        m.append(QString(61 + i % 7, QChar(u'a' + i % 26)));
    m.append(QString(3 << 20, u'L'));
    m.append(QStringLiteral("after"));
    m.check("chunks");
}

TEST(CellList, ReplacingAndResizing)
{
    Mirror m;
    for (int i = 0; i < 21; ++i)
        m.append(QString::number(i));
    m.set(3, QStringLiteral("three, longer now"));  // a full group in the middle
    m.append(QStringLiteral("21"));                 // the partly filled last group moves behind it
    m.set(21, QString());
    m.set(0, QStringLiteral("zero"));
    m.check("replaced");
    m.resize(13);
    m.append(QStringLiteral("new 13"));
    m.resize(30);
    m.set(29, QStringLiteral("end"));
    m.check("resized");
    m.resize(0);
    m.append(QStringLiteral("again"));
    m.check("emptied");
}

TEST(CellList, ListBehaviour)
{
    CellList c;
    EXPECT_TRUE(c.isEmpty());
    EXPECT_THROW(c.at(0), std::out_of_range);
    c << QStringLiteral("a") << QStringList{QStringLiteral("b"), QStringLiteral("c")};
    c[1] = QStringLiteral("B");
    EXPECT_EQ(c, (QStringList{QStringLiteral("a"), QStringLiteral("B"), QStringLiteral("c")}));
    EXPECT_EQ(c.value(7), QString());
    CellList copy = c;
    copy.set(0, QStringLiteral("x"));
    EXPECT_EQ(c.first(), QStringLiteral("a"));
    EXPECT_EQ(copy.first(), QStringLiteral("x"));
    QStringList seen;
    for (const QString& t : c)
        seen << t;
    EXPECT_EQ(seen, c.toStringList());
    EXPECT_THROW(c.set(3, QString()), std::out_of_range);
}

}  // namespace
