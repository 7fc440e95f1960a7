// SPDX-License-Identifier: GPL-3.0-or-later
// A cancelled book: dropped while its rows are written, or cancelled while its
// package is being written, it leaves the earlier file and nothing else.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "platform/Concurrency.h"
#include "platform/Spreadsheet.h"

namespace {

QByteArray contents(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void fill(platform::XlsxBook& book, int rows)
{
    platform::XlsxSheet sheet = book.addSheet(QStringLiteral("Blad1"));
    for (int r = 0; r < rows; ++r) {
        sheet.writeNumber(r, 0, r, nullptr);
        sheet.writeString(r, 1, QStringLiteral("omschrijving van regel %1").arg(r), nullptr);
        sheet.writeString(r, 2, QStringLiteral("NL%1INGB000123456").arg(r % 97, 2, 10, QLatin1Char('0')), nullptr);
    }
}

TEST(XlsxBook, ACancelledBookLeavesTheEarlierFileAndNothingElse)
{
    for (const bool whilePackaging : {false, true}) {
        QTemporaryDir dir;
        const QString target = dir.filePath(QStringLiteral("uit.XLSX"));
        QFile f(target);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("earlier");
        f.close();
        platform::CancelToken token;
        bool cancelled = false;
        {
            platform::CancelScope scope(&token);
            platform::XlsxBook book{platform::OutputTarget(target)};
            fill(book, 100000);
            if (whilePackaging) {
                // Asked before the package is written: the wait for it ends at once.
                token.request();
                try {
                    book.save();
                } catch (const platform::Cancelled&) {
                    cancelled = true;
                }
            }
        }
        EXPECT_EQ(cancelled, whilePackaging);
        EXPECT_EQ(contents(target), QByteArray("earlier")) << whilePackaging;
        // A package left to finish alone removes its file when it is done.
        QStringList files;
        for (int i = 0; i < 6000; ++i) {
            files = QDir(dir.path()).entryList(QDir::Files | QDir::Hidden);
            if (files == QStringList{"uit.XLSX"})
                break;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        EXPECT_EQ(files, QStringList{"uit.XLSX"}) << whilePackaging;
    }
}

}  // namespace
