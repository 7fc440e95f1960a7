// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <atomic>
#include <semaphore>

#include <QDesktopServices>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QUrl>

#include <QTcpServer>
#include <QTcpSocket>

#include "MainWindowFixture.h"
#include "ui/UpdateCheck.h"
#include "ui/Updatebeschikbaar.h"
#include "ui/Website.h"

using qmtest::StartupEnv;

namespace {

// Catches what the program hands to the desktop's browser.
class UrlCatcher : public QObject {
    Q_OBJECT
public:
    // Keeps the addresses in order of arrival, duplicates included, so that two clicks can be told
    // from one.
    QList<QUrl> opened;
public slots:
    // Has to be a slot, because QDesktopServices calls the handler by its name, "open".
    void open(const QUrl& url) { opened << url; }
};

// Answers every request with one fixed reply, served by the test's event loop.
class UpdateServer {
public:
    explicit UpdateServer(const QByteArray& body)
    {
        reply_ = "HTTP/1.1 200 OK\r\nContent-Type: text/plain; charset=utf-8\r\nContent-Length: " +
                 QByteArray::number(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
        server_.listen(QHostAddress::LocalHost, 0);
        QObject::connect(&server_, &QTcpServer::newConnection, [this] {
            while (QTcpSocket* socket = server_.nextPendingConnection()) {
                socket->setParent(&server_);
                QObject::connect(socket, &QTcpSocket::readyRead, [this, socket] {
                    // readyRead can fire more than once for one request. The property marks the
                    // socket as answered, so a connection gets one reply and is counted once. The
                    // reply goes out on the first bytes, without waiting for the end of the
                    // headers.
                    if (!socket->readAll().isEmpty() && socket->property("answered").isNull()) {
                        socket->setProperty("answered", true);
                        ++requests_;
                        socket->write(reply_);
                        socket->disconnectFromHost();
                    }
                });
            }
        });
    }
    QString base() const { return QStringLiteral("http://127.0.0.1:%1").arg(server_.serverPort()); }
    int requests() const { return requests_; }

private:
    QTcpServer server_;
    QByteArray reply_;
    int requests_ = 0;
};

void closeNotice()
{
    if (Updatebeschikbaar* n = Updatebeschikbaar::existing())
        n->close();
    // A closed notice is removed by a deferred delete, which would otherwise wait for the event
    // loop. Sending those events here makes existing() return null right after this call, so the
    // next case starts without a notice.
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

}  // namespace

TEST(UpdateNotice, TimerShowsTheNoticeOnlyForANewerVersion)
{
    const struct {
        const char* name;
        bool finished;
        bool upToDate;
        const char* message;
        bool shown;
        bool timerRuns;
    } cases[] = {
        {"check still running", false, false, "", false, true},
        {"up to date", true, true, "ignored", false, false},
        {"newer version", true, false, "Versie 1.4\r\nSneller importeren", true, false},
        {"newer version without a message", true, false, "", true, false},
        {"markup stays text", true, false, "<b>vet</b> &amp; <a href='x'>link</a>", true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        StartupEnv env;
        Hoofdscherm w;
        DECLenFUNCT::sUpdate = QString::fromUtf8(c.message);
        DECLenFUNCT::bUpdate = c.upToDate;
        DECLenFUNCT::bUpdateklaar = c.finished;
        // The timer is started so that the test can see whether the action stops it. The action is
        // then called directly, so the result does not depend on a tick. It keeps the timer
        // running while bUpdateklaar is false and stops it in the finished cases, with or without
        // a notice.
        w.TimerUpdate->start();
        w.TimerUpdate_Action();
        Updatebeschikbaar* notice = Updatebeschikbaar::existing();
        EXPECT_EQ(notice != nullptr, c.shown);
        if (notice) {
            EXPECT_TRUE(notice->isVisible());
            // The text edit gives its lines back with LF alone, so the expected CR LF is reduced
            // first. Comparing plain text also shows that tags and "&amp;" are displayed literally
            // and not rendered.
            EXPECT_EQ(notice->TAupdate->toPlainText(), QString::fromUtf8(c.message).replace("\r\n", "\n"));
            EXPECT_FALSE(notice->isModal());
        }
        EXPECT_EQ(w.TimerUpdate->isActive(), c.timerRuns);
        closeNotice();
    }
}

TEST(UpdateNotice, BackgroundCheckDoesNotBlockAndNoticeComesOnce)
{
    StartupEnv env;
    // Holds the check in its background thread until the test lets it go, which makes "still
    // running" a state the test controls and not a matter of timing.
    std::binary_semaphore release(0);
    std::atomic<bool> checking{false};
    // updateCheck() gives access to the function that the window runs, so it has to be replaced
    // before startWindow() starts the check.
    Hoofdscherm::updateCheck() = [&] {
        checking = true;
        release.acquire();
        DECLenFUNCT::sUpdate = QStringLiteral("1.4 is er");
        return false;
    };
    auto w = qmtest::startWindow();  // returns while the check waits
    // Waits until the check has really begun; otherwise the missing notice below would prove
    // nothing.
    QTRY_VERIFY_WITH_TIMEOUT(checking.load(), 5000);
    QTest::qWait(1200);  // a tick passes while the check runs
    EXPECT_EQ(Updatebeschikbaar::existing(), nullptr);
    EXPECT_TRUE(w->TimerUpdate->isActive());
    EXPECT_EQ(w->windowTitle(), QStringLiteral("Quillmark Analyser 1.3"));

    release.release();
    QTRY_VERIFY_WITH_TIMEOUT(Updatebeschikbaar::existing() != nullptr, 5000);
    EXPECT_EQ(Updatebeschikbaar::existing()->TAupdate->toPlainText(), QStringLiteral("1.4 is er"));
    EXPECT_FALSE(w->TimerUpdate->isActive());
    closeNotice();
    // Leaves time for another tick after the notice is closed, to show that it is not opened a
    // second time.
    QTest::qWait(1200);
    EXPECT_EQ(Updatebeschikbaar::existing(), nullptr);
}

TEST(UpdateNotice, LocalServerWithANewerVersionShowsTheNoticeOnce)
{
    // The message passes through two conversions: the check turns "/n" into CR LF, and the text
    // edit returns that as a single LF.
    const struct {
        const char* body;
        bool shown;
        const char* message;
    } cases[] = {
        {"1.4|Nieuw in 1.4:/nsneller importeren", true, "Nieuw in 1.4:\nsneller importeren"},
        {"1.3|Niets nieuws", false, ""},
        {"1.2|Ouder", false, ""},
        {"<html>niet gevonden</html>", false, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.body);
        StartupEnv env;
        UpdateServer server(c.body);
        // The address is worked out here and copied into the lambda, so the background thread does
        // not touch the server object, which belongs to this thread.
        Hoofdscherm::updateCheck() = [base = server.base()] { return update::check(base); };
        auto w = qmtest::startWindow();
        // The timer stops for either outcome, so its stopping tells that the result has been
        // handled, also when no notice appears.
        QTRY_VERIFY_WITH_TIMEOUT(!w->TimerUpdate->isActive(), 15000);
        EXPECT_EQ(server.requests(), 1);
        Updatebeschikbaar* notice = Updatebeschikbaar::existing();
        ASSERT_EQ(notice != nullptr, c.shown);
        if (notice) {
            EXPECT_EQ(notice->TAupdate->toPlainText(), QString::fromUtf8(c.message));
            closeNotice();
        }
        QTest::qWait(1100);
        EXPECT_EQ(Updatebeschikbaar::existing(), nullptr);
    }
}

TEST(UpdateNotice, FailingCheckCountsAsUpToDate)
{
    StartupEnv env;
    // The exception is thrown in the background thread, where one that escaped would end the whole
    // program. It has to be caught there and turned into "up to date", after which the timer stops
    // as usual.
    Hoofdscherm::updateCheck() = []() -> bool { throw std::runtime_error("no network"); };
    auto w = qmtest::startWindow();
    QTRY_VERIFY_WITH_TIMEOUT(!w->TimerUpdate->isActive(), 5000);
    EXPECT_TRUE(DECLenFUNCT::bUpdate.load());
    EXPECT_EQ(Updatebeschikbaar::existing(), nullptr);
}

TEST(UpdateNotice, TextsAndButtons)
{
    StartupEnv env;
    // The texts must be loaded before the notice is created. EmptyTextsGiveEmptyCaptions shows the
    // other case: without this call the captions are empty.
    ASSERT_TRUE(texts::loadTexts(texts::languageDbPath(), QStringLiteral("NL")));
    Updatebeschikbaar* n = Updatebeschikbaar::instance();
    // While a notice exists, instance() returns that one and does not make a second.
    EXPECT_EQ(Updatebeschikbaar::instance(), n);
    EXPECT_EQ(n->windowTitle(), QStringLiteral("Nieuwe versie"));
    EXPECT_EQ(n->LBnewversion->text(), QStringLiteral("Een nieuwe versie van de Quillmark Analyser is beschikbaar!"));
    EXPECT_EQ(n->PBtowebsite->text(), QStringLiteral("Ga naar website"));
    EXPECT_EQ(n->BPannuleren->text(), QStringLiteral("Annuleren"));
    EXPECT_EQ(n->size(), QSize(536, 297));
    EXPECT_FALSE(n->PBtowebsite->isDefault());
    EXPECT_FALSE(n->BPannuleren->isDefault());
    EXPECT_FALSE(n->TAupdate->isReadOnly());
    EXPECT_TRUE(n->TAupdate->tabChangesFocus());
    n->show();
    QTest::mouseClick(n->BPannuleren, Qt::LeftButton);
    // Clicking the button closes the notice, but it is deleted by a deferred event, which has to
    // be sent before existing() can return null.
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(Updatebeschikbaar::existing(), nullptr);
}

TEST(UpdateNotice, EmptyTextsGiveEmptyCaptions)
{
    StartupEnv env;
    Updatebeschikbaar* n = Updatebeschikbaar::instance();
    EXPECT_TRUE(n->windowTitle().isEmpty());
    EXPECT_TRUE(n->PBtowebsite->text().isEmpty());
    closeNotice();
}

TEST(UpdateNotice, WebsiteButtonOpensTheConfiguredAddress)
{
    StartupEnv env;
    UrlCatcher catcher;
    // From here on https addresses go to the catcher, so no browser is opened. The handler and the
    // website address are shared by the whole program, so both are put back at the end.
    QDesktopServices::setUrlHandler(QStringLiteral("https"), &catcher, "open");
    const QString saved = website::address();

    website::setAddress(QString());
    Updatebeschikbaar* n = Updatebeschikbaar::instance();
    EXPECT_FALSE(n->PBtowebsite->isEnabled());
    // A disabled button ignores clicks, so the action is called directly to show that it also does
    // nothing by itself when the address is empty.
    n->PBtowebsite_Action();
    EXPECT_TRUE(catcher.opened.isEmpty());
    closeNotice();

    website::setAddress(QStringLiteral("https://quillmark.example/analyser"));
    // The earlier notice was closed, so this call makes a new one under the new address, now with
    // its button enabled.
    n = Updatebeschikbaar::instance();
    n->show();
    EXPECT_TRUE(n->PBtowebsite->isEnabled());
    QTest::mouseClick(n->PBtowebsite, Qt::LeftButton);
    QTest::mouseClick(n->PBtowebsite, Qt::LeftButton);
    EXPECT_EQ(catcher.opened,
              (QList<QUrl>{QUrl("https://quillmark.example/analyser"), QUrl("https://quillmark.example/analyser")}));
    // Going to the website leaves the notice open, which is why the second click could open the
    // address again.
    EXPECT_TRUE(n->isVisible());
    closeNotice();
    website::setAddress(saved);
    QDesktopServices::unsetUrlHandler(QStringLiteral("https"));
}

#include "test_update_notice.moc"
