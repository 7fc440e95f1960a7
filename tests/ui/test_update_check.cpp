// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include <QCoreApplication>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>

#include "BuildConfig.h"
#include "store/DECLenFUNCT.h"
#include "support/TestSupport.h"
#include "ui/UpdateCheck.h"

namespace {

// Content-Length is taken from the byte array, so it counts bytes: the euro sign in the UTF-8 case
// counts as three. A length in characters would cut such a body short. The close header matches
// the server below, which hangs up after one reply.
QByteArray http(int status, const QByteArray& body, const QByteArray& type = "text/plain; charset=utf-8")
{
    return "HTTP/1.1 " + QByteArray::number(status) + " X\r\nContent-Type: " + type +
           "\r\nContent-Length: " + QByteArray::number(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
}

// A one-reply HTTP server on 127.0.0.1, served by the test's own event loop.
class UpdateServer {
public:
    explicit UpdateServer(QByteArray reply, bool silent = false) : reply_(std::move(reply)), silent_(silent)
    {
        // Port 0 lets the system pick a free port, which base() reads back. Listening starts in
        // the constructor, so base() is usable as soon as the object exists.
        server_.listen(QHostAddress::LocalHost, 0);
        QObject::connect(&server_, &QTcpServer::newConnection, [this] {
            while (QTcpSocket* socket = server_.nextPendingConnection()) {
                socket->setParent(&server_);
                QObject::connect(socket, &QTcpSocket::readyRead, [this, socket] { serve(socket); });
            }
        });
    }
    QString base() const { return QStringLiteral("http://127.0.0.1:%1").arg(server_.serverPort()); }
    QByteArray requestLine() const { return requestLine_; }

private:
    void serve(QTcpSocket* socket)
    {
        // A request may arrive in several pieces, so the bytes are gathered until the blank line
        // that ends the headers. Once requestLine_ is filled, later data is ignored, which keeps
        // it to one reply for the life of the server.
        request_ += socket->readAll();
        if (!request_.contains("\r\n\r\n") || !requestLine_.isEmpty())
            return;
        requestLine_ = request_.left(request_.indexOf("\r\n"));
        if (silent_)
            return;  // holds the connection open and never answers
        socket->write(reply_);
        // Qt first sends the bytes still waiting in the socket and then closes, so the reply is
        // not cut off.
        socket->disconnectFromHost();
    }

    QTcpServer server_;
    QByteArray reply_;
    bool silent_;
    QByteArray request_;
    QByteArray requestLine_;
};

// Runs the check on a thread of its own, as the update thread does, while this
// thread's event loop serves the requests.
bool checkAgainst(const QString& base)
{
    // result is a plain bool that the worker writes and this thread reads. The release store on
    // done and the acquire load in the loop make that write visible before the loop ends.
    std::atomic<bool> done{false};
    bool result = false;
    std::thread worker([&] {
        result = update::check(base);
        done.store(true, std::memory_order_release);
        // WaitForMoreEvents sleeps until an event arrives, and setting done is not an event. The
        // empty call is posted after the store, so the loop that it wakes finds done set; in the
        // other order it could see false and go back to sleep.
        QMetaObject::invokeMethod(
            QCoreApplication::instance(), [] {}, Qt::QueuedConnection);  // wakes the loop
    });
    while (!done.load(std::memory_order_acquire))
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    worker.join();
    return result;
}

struct ServerCase {
    const char* name;
    QByteArray reply;
    bool upToDate;
    QString message;
};

TEST(UpdateCheck, RepliesOfTheServer)
{
    // The "/n" in a reply is a slash and a letter, which the check turns into CR LF. Version 1.10
    // counts as newer than 1.3, and a third field is dropped. Error statuses, HTML and text that
    // is no version all end as up to date with an empty message.
    const ServerCase cases[] = {
        {"newer version", http(200, "1.4|Nieuwe versie/nNu te downloaden"), false,
         QStringLiteral("Nieuwe versie\r\nNu te downloaden")},
        {"only the first two fields", http(200, "1.10|Eerste|tweede|derde"), false, QStringLiteral("Eerste")},
        {"newer version without a message", http(200, "2.0\n"), false, QString()},
        {"UTF-8 message", http(200, "1.4|Versie 1.4 \xe2\x80\x93 \xe2\x82\xac 5"), false,
         QString::fromUtf8("Versie 1.4 – € 5")},
        {"same version", http(200, "1.3|Niets nieuws"), true, QString()},
        {"same version padded", http(200, "1.03|Niets nieuws"), true, QString()},
        {"older version", http(200, "0.9|Oud"), true, QString()},
        {"empty reply", http(200, ""), true, QString()},
        {"error status with a newer version", http(404, "1.4|Niet gevonden"), true, QString()},
        {"server error", http(500, "2.0|x"), true, QString()},
        {"HTML page", http(200, "<!DOCTYPE html><html><body>1.4|x</body></html>", "text/html"), true, QString()},
        {"text that sorts after any version", http(200, "abc|Geen versie"), true, QString()},
    };
    for (const ServerCase& c : cases) {
        // Each row needs a fresh start: "2.0" without a message expects an empty text although the
        // row before it stored "Eerste".
        qmtest::AppDataDir dir;
        UpdateServer server(c.reply);
        EXPECT_EQ(checkAgainst(server.base()), c.upToDate) << c.name;
        EXPECT_EQ(DECLenFUNCT::sUpdate.get(), c.message) << c.name;
        EXPECT_EQ(server.requestLine(), "GET /update/Quillmark.txt HTTP/1.1") << c.name;
    }
}

TEST(UpdateCheck, NoServerMeansUpToDate)
{
    qmtest::AppDataDir dir;
    // This text must survive all three failed checks below: without a reply the stored message is
    // left alone.
    DECLenFUNCT::sUpdate = QStringLiteral("earlier");
    EXPECT_TRUE(checkAgainst(QString())) << "no address: no request";
    quint16 port = 0;
    {
        // Listening briefly and closing again yields a port number on which nothing listens any
        // more, so the connection is refused at once instead of timing out.
        QTcpServer closed;
        closed.listen(QHostAddress::LocalHost, 0);
        port = closed.serverPort();
    }
    EXPECT_TRUE(checkAgainst(QStringLiteral("http://127.0.0.1:%1").arg(port))) << "connection refused";
    EXPECT_TRUE(checkAgainst(QStringLiteral("http://no host here"))) << "not an address";
    EXPECT_EQ(DECLenFUNCT::sUpdate.get(), QStringLiteral("earlier"));
    if (QLatin1String(buildconfig::kUpdateServer).isEmpty()) {
        EXPECT_TRUE(DECLenFUNCT::Uptodate()) << "this build has no update server";
    }
}

TEST(UpdateCheck, ServerThatNeverAnswersTimesOut)
{
    qmtest::AppDataDir dir;
    UpdateServer server(QByteArray(), true);
    EXPECT_TRUE(checkAgainst(server.base()));
    // Shows that the request did arrive, so the result comes from the missing answer and not from
    // a failed connection.
    EXPECT_FALSE(server.requestLine().isEmpty());
    EXPECT_TRUE(DECLenFUNCT::sUpdate.get().isEmpty());
}

struct ReplyCase {
    int status;
    const char* body;
    const char* running;
    bool upToDate;
    const char* message;  // after a newer version, starting from "vorige/nmelding"
};

TEST(UpdateCheck, VersionRules)
{
    // The status must lie in the 200 range: 204 passes, while 199, 301 and 0 do not. Spaces around
    // the version are accepted, but a sign, a comma, a letter or a doubled dot makes the reply
    // count as up to date.
    const ReplyCase cases[] = {
        {200, "1.3|m", "1.3", true, ""},
        {200, "1.03|m", "1.3", true, ""},
        {200, "0.9|m", "1.3", true, ""},
        {200, "1.4|m", "1.3", false, "m"},
        {200, "1.10|m", "1.3", false, "m"},
        {200, "2.0|m", "1.3", false, "m"},
        {200, "1.4", "1.3", false, "vorige\r\nmelding"},  // no message field: the old one stays
        {200, " 1.4 |m", "1.3", false, "m"},
        {200, "1.4|a/nb/nc", "1.3", false, "a\r\nb\r\nc"},
        {200, "1..4|m", "1.3", true, ""},
        {200, "-1.4|m", "1.3", true, ""},
        {200, "1,4|m", "1.3", true, ""},
        {200, "v1.4|m", "1.3", true, ""},
        {200, "|m", "1.3", true, ""},
        {204, "1.4|m", "1.3", false, "m"},
        {199, "1.4|m", "1.3", true, ""},
        {301, "1.4|m", "1.3", true, ""},
        {0, "1.4|m", "1.3", true, ""},
    };
    for (const ReplyCase& c : cases) {
        // The message is both input and output, so it is set again for each row. Its own "/n" is
        // converted too, even when the reply has no message field.
        QString message = QStringLiteral("vorige/nmelding");
        const bool upToDate = update::replyIsUpToDate(c.status, c.body, QLatin1String(c.running), message);
        EXPECT_EQ(upToDate, c.upToDate) << c.status << " " << c.body;
        // For an up-to-date reply the message is not compared; the empty string in those rows is
        // filler.
        if (!c.upToDate) {
            EXPECT_EQ(message.toStdString(), c.message) << c.body;
        }
    }
}

TEST(UpdateCheck, PaddedVersions)
{
    // Padding lets versions be compared as text: "1.10" sorts before "1.3" but after "1.03". The
    // three-character inputs get a zero before their last character, even "abc"; the other lengths
    // here stay as they are.
    const std::pair<const char*, const char*> cases[] = {
        {"1.3", "1.03"}, {"0.9", "0.09"}, {"1.03", "1.03"}, {"1.10", "1.10"}, {"2", "2"}, {"", ""}, {"abc", "ab0c"}};
    for (const auto& [in, out] : cases)
        EXPECT_EQ(update::padVersion(QLatin1String(in)).toStdString(), out);
}

}  // namespace
