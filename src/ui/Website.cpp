// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/Website.h"

#include <QDesktopServices>
#include <QUrl>

#include "BuildConfig.h"

namespace website {

namespace {
// Hands out a reference to the one stored address, so setAddress() can assign through it; the
// build setting is read on the first call only.
QString& current()
{
    static QString value = QString::fromUtf8(buildconfig::kWebsite);
    return value;
}
}  // namespace

QString address() { return current(); }

void setAddress(const QString& address) { current() = address; }

void open()
{
    const QUrl url(current(), QUrl::StrictMode);
    if (!current().isEmpty() && url.isValid())
        QDesktopServices::openUrl(url);
}

}  // namespace website
