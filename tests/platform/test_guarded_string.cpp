// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <QString>

#include "platform/Concurrency.h"

namespace {

// A text read on one thread and replaced on another (the status texts of a worker
// and its window's timer) shares no data between the two.
TEST(GuardedString, HandsOutTextsOfItsOwn)
{
    const QString given = QStringLiteral("TRAN");
    platform::GuardedString g;
    g = given;
    const QString a = g.get();
    EXPECT_EQ(a, given);
    EXPECT_FALSE(a.isSharedWith(given));
    EXPECT_FALSE(a.isSharedWith(g.get()));
    g.clear();
    g += given;
    EXPECT_FALSE(g.get().isSharedWith(given));
    EXPECT_EQ(g.get(), given);
    EXPECT_TRUE(platform::GuardedString().get().isNull());
}

}  // namespace
