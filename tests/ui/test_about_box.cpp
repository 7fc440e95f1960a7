// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <QDesktopServices>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QUrl>

#include "MainWindowFixture.h"
#include "ui/Website.h"
#include "ui/info.h"

using qmtest::StartupEnv;

namespace {

// Checks the about box, first its placing and picture arithmetic from tables of numbers, then the
// live box: its texts, how it closes, its link and its effect on the program's end. The box is one
// shared object that info::instance() hands out and info::existing() looks up. A test that opens
// it must also get rid of it, through releaseBox or a click on OK followed by the deferred
// deletions, or the next test would meet the old box. UrlCatcher takes the link's address in place
// of a browser.
class UrlCatcher : public QObject {
    Q_OBJECT
public:
    QList<QUrl> opened;
public slots:
    void open(const QUrl& url) { opened << url; }
};

// Goes through the OK action because the box refuses close(). Does nothing to the box when none
// exists.
void releaseBox()
{
    if (info* box = info::existing())
        box->OKknop_Action();
    // No event loop runs in these tests to carry out a deferred deletion, so it is dispatched by
    // hand.
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

}  // namespace

TEST(AboutBox, CentresOverTheMainWindow)
{
    // The offset is half the difference in size: x = 100 + (740 - 576) / 2 = 182 and y = 80 + (516
    // - 350) / 2 = 163. A main window narrower than the box gives a negative offset.
    const struct {
        QRect main;
        QPoint expected;
    } cases[] = {
        {{100, 80, 740, 516}, {182, 163}},
        {{10, 80, 499, 516}, {-28, 163}},  // -28.5 cut toward zero
        {{0, 0, 576, 350}, {0, 0}},
        {{5, 7, 577, 351}, {5, 7}},  // 5.5 and 7.5 cut down
    };
    for (const auto& c : cases)
        EXPECT_EQ(info::centredOver(c.main, QSize(576, 350)), c.expected) << c.main.x() << "," << c.main.width();
}

TEST(AboutBox, PicturesFitTheirCanvas)
{
    // The scale is the smaller of the two ratios and at most 1. For 578 x 297 in 289 x 297 it is
    // 0.5, giving 289 x 148.5; the top edge (297 - 148.5) / 2 = 74.25 is cut to 74, while the size
    // keeps its fraction.
    const struct {
        QSizeF area, picture;
        QRectF expected;
    } cases[] = {
        {{289, 297}, {200, 100}, {44, 98, 200, 100}},
        {{289, 297}, {578, 297}, {0, 74, 289, 148.5}},
        {{289, 297}, {289, 297}, {0, 0, 289, 297}},
        {{98, 79}, {98, 158}, {24, 0, 49, 79}},  // taller only: scaled in both directions
        {{98, 79}, {45, 30}, {26, 24, 45, 30}},  // 26.5 and 24.5 cut down, never enlarged
    };
    for (const auto& c : cases)
        EXPECT_EQ(PictureCanvas::fitRect(c.area, c.picture), c.expected) << c.picture.width();
}

TEST(AboutBox, OneBoxWithNameVersionAndTexts)
{
    StartupEnv env;
    auto w = qmtest::startWindow();
    w->show();
    w->MIinfoshow()->trigger();
    info* box = info::existing();
    ASSERT_NE(box, nullptr);
    // Choosing the item again must bring back the same box; the count of top-level widgets below
    // also catches a second one that existing() would not report.
    w->MIinfoshow()->trigger();
    EXPECT_EQ(info::existing(), box);
    int boxes = 0;
    for (QWidget* top : QApplication::topLevelWidgets())
        boxes += qobject_cast<info*>(top) != nullptr;
    EXPECT_EQ(boxes, 1);
    EXPECT_TRUE(box->isVisible());
    EXPECT_FALSE(box->isModal());
    EXPECT_TRUE(w->isEnabled());
    EXPECT_EQ(box->LBhead->text(), QStringLiteral("Quillmark Analyser 1.3"));
    EXPECT_EQ(box->windowTitle(), QStringLiteral("Quillmark Analyser 1.3"));
    EXPECT_EQ(box->Label2->text(), texts::tekst(171));
    EXPECT_EQ(box->OKknop->text(), QStringLiteral("OK"));
    EXPECT_EQ(box->size(), QSize(576, 350));
    EXPECT_EQ(box->minimumSize(), box->maximumSize());
    EXPECT_FALSE(box->windowFlags().testFlag(Qt::WindowCloseButtonHint));
    EXPECT_EQ(box->geometry().topLeft(), info::centredOver(w->geometry(), box->size()));
    releaseBox();
}

TEST(AboutBox, OnlyOkClosesIt)
{
    StartupEnv env;
    info* box = info::instance();
    box->show();
    QTest::keyClick(box, Qt::Key_Escape);
    EXPECT_FALSE(box->close());
    // A deletion wrongly scheduled by Escape or close() would take effect here, before the box is
    // looked up again.
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_EQ(info::existing(), box);
    EXPECT_TRUE(box->isVisible());
    QTest::mouseClick(box->OKknop, Qt::LeftButton);
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(info::existing(), nullptr);
}

TEST(AboutBox, TextsOfTheLanguageWhenItOpens)
{
    StartupEnv env;
    ASSERT_TRUE(texts::loadTexts(texts::languageDbPath(), QStringLiteral("DE")));
    info* box = info::instance();
    const QString german = box->Label2->text();
    ASSERT_TRUE(texts::loadTexts(texts::languageDbPath(), QStringLiteral("FR")));
    EXPECT_EQ(info::instance()->Label2->text(), german);  // an open box keeps its texts
    releaseBox();
    // Only a box made after the release takes up the French texts.
    EXPECT_EQ(info::instance()->Label2->text(), texts::tekst(171));
    EXPECT_NE(info::instance()->Label2->text(), german);
    releaseBox();
    // Without texts the link and the button are empty, the heading still names the program.
    DECLenFUNCT::resetGlobals();
    // The heading takes its version from this global, so it is set again after the reset.
    DECLenFUNCT::sProgvers = QStringLiteral("1.3");
    box = info::instance();
    EXPECT_TRUE(box->Label2->text().isEmpty());
    EXPECT_TRUE(box->OKknop->text().isEmpty());
    EXPECT_EQ(box->LBhead->text(), QStringLiteral("Quillmark Analyser 1.3"));
    releaseBox();
}

TEST(AboutBox, LinkTurnsLightRedAndOpensTheWebsite)
{
    StartupEnv env;
    UrlCatcher catcher;
    // Qt calls the slot by its name, which is why UrlCatcher needs Q_OBJECT and a slot called
    // open.
    QDesktopServices::setUrlHandler(QStringLiteral("https"), &catcher, "open");
    // The address is shared by the whole process, so it is put back at the end. The checks in
    // between use EXPECT, which does not leave the test early.
    const QString saved = website::address();
    website::setAddress(QStringLiteral("https://harlowe.example/"));
    info* box = info::instance();
    box->show();
    QTest::mouseMove(box->Label2, QPoint(10, 10));
    // Sent straight to the label, so the colour check does not depend on when the window system
    // delivers a pointer move.
    QMouseEvent move(QEvent::MouseMove, QPointF(12, 12), box->Label2->mapToGlobal(QPointF(12, 12)), Qt::NoButton,
                     Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(box->Label2, &move);
    EXPECT_EQ(box->Label2->palette().color(QPalette::WindowText), QColor(255, 0, 0, 91));
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(box->Label2, &leave);
    EXPECT_EQ(box->Label2->palette().color(QPalette::WindowText), QColor(Qt::black));
    QTest::mouseClick(box->Label2, Qt::LeftButton);
    EXPECT_EQ(catcher.opened, QList<QUrl>{QUrl("https://harlowe.example/")});
    EXPECT_TRUE(box->isVisible());
    releaseBox();
    website::setAddress(saved);
    QDesktopServices::unsetUrlHandler(QStringLiteral("https"));
}

TEST(AboutBox, PicturesAreShipped)
{
    for (const char* name : {"LogoTallyfen300", "Harlowe.jpg", "Netherlands_flat", "UnitedKingdom_flat", "Germany_flat",
                             "France_flat", "filter_icon"})
        EXPECT_FALSE(pictures::get(QString::fromLatin1(name)).isNull()) << name;
    EXPECT_TRUE(pictures::get(QStringLiteral("no such picture")).isNull());
}

#include "test_about_box.moc"

// The program ends with its main window, also while the about box floats beside it.
TEST(AboutBox, DoesNotKeepTheProgramRunning)
{
    StartupEnv env;
    auto w = qmtest::startWindow();
    w->show();
    info::instance()->show();
    bool endedByItself = true;
    // A zero timer fires once exec() is running, so the window closes inside the event loop.
    QTimer::singleShot(0, w.get(), [&] { w->close(); });
    QTimer watchdog;
    watchdog.setSingleShot(true);
    QObject::connect(&watchdog, &QTimer::timeout, [&] {
        endedByItself = false;
        // exit, not quit: a quit asks every window first, and the box would refuse.
        QCoreApplication::exit(1);
    });
    // If the box kept the loop alive, exec() would never return; after three seconds the watchdog
    // ends it and clears the flag.
    watchdog.start(3000);
    QApplication::exec();
    EXPECT_TRUE(endedByItself);
    releaseBox();
}
