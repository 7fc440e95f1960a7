// SPDX-License-Identifier: GPL-3.0-or-later
// Asks the maker's server whether a newer version is out. Whatever goes wrong
// counts as up to date: the check must never trouble the user.
#include "ui/UpdateCheck.h"

#include <memory>

#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QRegularExpression>
#include <QStringList>
#include <QTimer>
#include <QUrl>

#include "BuildConfig.h"
#include "store/DECLenFUNCT.h"

namespace update {

namespace {

constexpr int kTimeoutMs = 10000;

struct Reply {
    bool arrived = false;
    int status = 0;
    QByteArray body;
};

// One GET in the calling thread, with an event loop of its own.
Reply fetch(const QUrl& url)
{
    Reply result;
    QEventLoop loop;
    QNetworkAccessManager manager;
    QNetworkRequest request(url);
    std::unique_ptr<QNetworkReply> reply(manager.get(request));
    QTimer timer;
    timer.setSingleShot(true);
    timer.setTimerType(Qt::PreciseTimer);  // a coarse timer may fire 5% early
    QObject::connect(&timer, &QTimer::timeout, &loop, &QEventLoop::quit);
    QObject::connect(reply.get(), &QNetworkReply::finished, &loop, &QEventLoop::quit);
    timer.start(kTimeoutMs);
    loop.exec();
    if (!reply->isFinished()) {
        reply->abort();
        return result;
    }
    result.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    result.arrived = result.status != 0;
    result.body = reply->readAll();
    return result;
}

}  // namespace

QString padVersion(const QString& version)
{
    if (version.size() == 3)
        return version.left(2) + QLatin1Char('0') + version.right(1);
    return version;
}

bool replyIsUpToDate(int httpStatus, const QByteArray& body, const QString& running, QString& message)
{
    if (httpStatus < 200 || httpStatus > 299)
        return true;
    const QStringList fields = QString::fromUtf8(body).split(QLatin1Char('|'));
    // An error page or any other text is not a version; only a real one counts.
    static const QRegularExpression versionForm(QStringLiteral("^[0-9]+(\\.[0-9]+)*$"));
    const QString published = fields.first().trimmed();
    if (!versionForm.match(published).hasMatch())
        return true;
    if (padVersion(published).compare(padVersion(running)) <= 0)
        return true;
    if (fields.size() > 1)
        message = fields.at(1);
    message.replace(QStringLiteral("/n"), QStringLiteral("\r\n"));
    return false;
}

bool check(const QString& serverBase)
{
    if (serverBase.isEmpty())
        return true;
    const QUrl url(serverBase + QLatin1String(kUpdatePath));
    if (!url.isValid())
        return true;
    const Reply reply = fetch(url);
    if (!reply.arrived)
        return true;
    QString message = DECLenFUNCT::sUpdate.get();
    if (replyIsUpToDate(reply.status, reply.body, DECLenFUNCT::sProgvers, message))
        return true;
    DECLenFUNCT::sUpdate = message;
    return false;
}

}  // namespace update

namespace DECLenFUNCT {

bool Uptodate() { return update::check(QString::fromUtf8(buildconfig::kUpdateServer)); }

}  // namespace DECLenFUNCT
