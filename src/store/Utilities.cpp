// SPDX-License-Identifier: GPL-3.0-or-later
// Small shared helpers: the clipboard's ASCII copy and a wait that lets the
// other threads run.
#include <algorithm>
#include <vector>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QThread>
#include <QTimer>

#include "platform/Concurrency.h"
#include "store/CAMTMT940.h"
#include "store/DECLenFUNCT.h"

namespace DECLenFUNCT {

QString NonASCIIReplace(const QString& text)
{
    if (text.isEmpty())
        return text;
    // Byte for byte, so a character of n UTF-8 bytes becomes n blanks.
    QByteArray bytes = text.toUtf8();
    for (char& b : bytes) {
        if (static_cast<unsigned char>(b) > 127)
            b = ' ';
    }
    return QString::fromLatin1(bytes);
}

}  // namespace DECLenFUNCT

namespace CAMTMT940 {

void Wacht(std::int64_t milliseconds)
{
    QElapsedTimer clock;
    clock.start();
    if (milliseconds <= 0)
        return;
    const std::int64_t wanted = milliseconds * 1000;
    // On the main thread the windows go on painting and their timers firing.
    auto* app = QCoreApplication::instance();
    if (app && QThread::currentThread() == app->thread()) {
        QEventLoop loop;
        QTimer tick;
        tick.setTimerType(Qt::PreciseTimer);
        platform::CancelToken* token = platform::currentCancelToken();
        QObject::connect(&tick, &QTimer::timeout, &loop, [&] {
            const std::int64_t leftUs = wanted - clock.nsecsElapsed() / 1000;
            if (leftUs <= 0 || (token && token->requested()))
                loop.quit();
            else if (leftUs < 5000)
                tick.setInterval(static_cast<int>(leftUs / 1000 + 1));
        });
        platform::checkpoint();
        tick.start(5);
        loop.exec();
        platform::checkpoint();
        return;
    }
    while (clock.nsecsElapsed() / 1000 < wanted) {
        platform::checkpoint();
        // A short sleep rather than a busy spin, so the other threads get the processor.
        const std::int64_t leftMs = (wanted - clock.nsecsElapsed() / 1000) / 1000;
        if (leftMs > 0)
            QThread::msleep(static_cast<unsigned long>(std::min<std::int64_t>(leftMs, 5)));
        else
            QThread::yieldCurrentThread();
    }
}

}  // namespace CAMTMT940
