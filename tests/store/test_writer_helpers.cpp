// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <stdexcept>

#include "store/CAMTMT940class.h"

namespace {

// Pins the static text helpers of CAMTMT940class with tables of input and expected output: XML
// escaping, repetition, runs of tabs and the day before a date. The loops stream the input or
// count into the failure message, which tells the failing row. The escape cases hold QString
// rather than C strings because one input contains U+0000, which would end a C string early.
struct EscapeCase {
    QString in;
    QString out;
};

TEST(EscapeXMLdata, SpecialAndForbiddenCharacters)
{
    // Input counts as plain text, so an ampersand that already starts an entity is escaped again.
    // Line feed and carriage return become character references, while a tab stays. Lone
    // surrogates such as D800 are dropped, but U+1F600, stored as the pair D83D DE00, must survive
    // whole.
    const EscapeCase cases[] = {
        {QStringLiteral("plain text 123"), QStringLiteral("plain text 123")},
        {QStringLiteral("a&b"), QStringLiteral("a&amp;b")},
        {QStringLiteral("\"q\""), QStringLiteral("&quot;q&quot;")},
        {QStringLiteral("<x>"), QStringLiteral("&lt;x&gt;")},
        {QStringLiteral("it's"), QStringLiteral("it&apos;s")},
        {QStringLiteral("a\nb\rc"), QStringLiteral("a&#xA;b&#xD;c")},
        {QStringLiteral("&amp;"), QStringLiteral("&amp;amp;")},
        {QStringLiteral("tab\tstays"), QStringLiteral("tab\tstays")},
        {QString(QChar(26)) + QStringLiteral("x"), QStringLiteral("x")},
        {QStringLiteral("a") + QChar(0) + QChar(1) + QChar(8) + QChar(11) + QChar(12) + QChar(14) + QChar(31) +
             QStringLiteral("b"),
         QStringLiteral("ab")},
        {QStringLiteral("a") + QChar(0xFFFE) + QChar(0xFFFF) + QStringLiteral("b"), QStringLiteral("ab")},
        {QStringLiteral("a") + QChar(0xD800) + QStringLiteral("b") + QChar(0xDC00), QStringLiteral("ab")},
        {QStringLiteral("€ é ") + QString::fromUcs4(U"\U0001F600"),
         QStringLiteral("€ é ") + QString::fromUcs4(U"\U0001F600")},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CAMTMT940class::escapeXMLdata(c.in), c.out) << c.in.toStdString();
}

TEST(Repeat, Counts)
{
    // Zero and negative counts both give an empty text instead of an error.
    struct {
        QString text;
        int count;
        QString out;
    } cases[] = {
        {QStringLiteral("ab"), 5, QStringLiteral("ababababab")},
        {QStringLiteral("ab"), 0, QString()},
        {QStringLiteral("ab"), -3, QString()},
        {QStringLiteral("ab"), 1, QStringLiteral("ab")},
        {QStringLiteral("ab"), 3, QStringLiteral("ababab")},
        {QStringLiteral("é€"), 4, QStringLiteral("é€é€é€é€")},
        {QString(), 7, QString()},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CAMTMT940class::Repeat(c.text, c.count), c.out) << c.count;
    EXPECT_EQ(CAMTMT940class::Repeat(QStringLiteral("x"), 1000).size(), 1000);
}

TEST(STabs, OnlyTabs)
{
    EXPECT_EQ(CAMTMT940class::sTabs(3), QStringLiteral("\t\t\t"));
    EXPECT_EQ(CAMTMT940class::sTabs(0), QString());
}

TEST(SMinusOnedayDATA, CalendarEdges)
{
    // 2000 is a leap year because 400 divides it; 1900 is not, so 1 March there follows 28
    // February.
    const std::pair<const char*, const char*> cases[] = {
        {"2024-01-01", "2023-12-31"}, {"2024-03-01", "2024-02-29"}, {"2023-03-01", "2023-02-28"},
        {"2000-03-01", "2000-02-29"}, {"1900-03-01", "1900-02-28"}, {"2024-05-15", "2024-05-14"},
    };
    for (const auto& [in, out] : cases)
        EXPECT_EQ(CAMTMT940class::sMinusOnedayDATA(QString::fromLatin1(in)), QString::fromLatin1(out)) << in;
    // Text that is not a year-first date must throw, be it empty or day-first.
    EXPECT_THROW(CAMTMT940class::sMinusOnedayDATA(QString()), std::invalid_argument);
    EXPECT_THROW(CAMTMT940class::sMinusOnedayDATA(QStringLiteral("31-12-2024")), std::invalid_argument);
}

}  // namespace
