// SPDX-License-Identifier: GPL-3.0-or-later
// A chart picture is written whole or not at all: on a full disk the earlier
// picture stays as it was and the failure names the disk.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QImage>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include "driver/SmallDisk.h"
#include "platform/WriteFailure.h"
#include "platform/ui/ChartView.h"
#include "support/TestSupport.h"

namespace {

// A picture whose PNG is about so many bytes: noise does not compress.
QImage picture(int side)
{
    QImage image(side, side, QImage::Format_RGB32);
    QRandomGenerator random(7);
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x)
            image.setPixel(x, y, random.generate() | 0xFF000000u);
    return image;
}

// Fills the disk under folder to its last byte.
void fill(const QString& folder)
{
    QFile filler(folder + QStringLiteral("/filler"));
    ASSERT_TRUE(filler.open(QIODevice::WriteOnly | QIODevice::Unbuffered));
    const QByteArray block(4096, 'f');
    while (filler.write(block) == block.size()) {
    }
    for (int n = 4096; n > 0; n /= 2)
        while (filler.write(block.left(n)) == n) {
        }
}

TEST(ChartPicture, AFullDiskKeepsTheEarlierPictureAndNamesTheCause)
{
    const struct {
        const char* name;
        int side;
    } cases[] = {
        {"a picture within the device's buffer, written only at the commit", 8},
        {"a picture larger than the disk", 400},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        qmtest::SmallDisk disk(dir.path(), "128k");
        if (!disk.mounted())
            GTEST_SKIP() << "no small disk can be mounted here (needs root and tmpfs)";
        const QString path = dir.filePath(QStringLiteral("grafiek.png"));
        QString error;
        ASSERT_TRUE(platform::ui::writePng(picture(4), platform::OutputTarget(path), &error)) << error;
        const QByteArray earlier = qmtest::readFile(path);
        fill(dir.path());
        EXPECT_FALSE(platform::ui::writePng(picture(c.side), platform::OutputTarget(path), &error));
        EXPECT_EQ(error, QString::fromLatin1(platform::kDiskFull));
        EXPECT_EQ(qmtest::readFile(path), earlier);
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden),
                  (QStringList{QStringLiteral("filler"), QStringLiteral("grafiek.png")}));
    }
}

}  // namespace
