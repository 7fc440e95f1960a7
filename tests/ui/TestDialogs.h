// SPDX-License-Identifier: GPL-3.0-or-later
// File dialogs and message boxes answered by the test.
#pragma once

#include <vector>

#include <QStringList>
#include <QUrl>

#include "platform/ui/Dialogs.h"

namespace qmtest {

// Answers file questions without a user: the open and save calls return what the test put in the
// answer fields beforehand and log their arguments in calls, while message texts and requested
// addresses are collected for later checks. DialogsScope installs such an object and removes it
// when the scope ends.
class TestDialogs : public platform::ui::Dialogs {
public:
    QStringList openAnswer;
    QString saveAnswer;
    struct Call {
        QString title, prompt, folder, suggested;
        platform::ui::FileType type;
    };
    std::vector<Call> calls;
    QStringList messages;
    std::vector<QUrl> opened;
    bool browserStarts = true;

    QStringList openFiles(QWidget*, const QString& title, const QString& folder,
                          const platform::ui::FileType& type) override
    {
        calls.push_back({title, QString(), folder, QString(), type});
        return openAnswer;
    }
    QString saveFile(QWidget*, const QString& title, const QString& prompt, const QString& folder,
                     const QString& suggested, const platform::ui::FileType& type) override
    {
        calls.push_back({title, prompt, folder, suggested, type});
        return saveAnswer;
    }
    void message(QWidget*, const QString& text) override { messages << text; }
    bool openUrl(const QUrl& url) override
    {
        opened.push_back(url);
        return browserStarts;
    }
};

/// Puts the dialogs in place for the length of a scope.
class DialogsScope {
public:
    // The dialogs are passed by address, so declare them before the scope; they are then destroyed
    // after it.
    explicit DialogsScope(platform::ui::Dialogs& d) { platform::ui::setDialogs(&d); }
    ~DialogsScope() { platform::ui::setDialogs(nullptr); }
    // A copy's destructor would remove the dialogs while the original scope is still open.
    DialogsScope(const DialogsScope&) = delete;
    DialogsScope& operator=(const DialogsScope&) = delete;
};

}  // namespace qmtest
