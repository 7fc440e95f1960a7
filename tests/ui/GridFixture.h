// SPDX-License-Identifier: GPL-3.0-or-later
// What the grid window tests share: tables built from rows of texts, and a
// catcher of the modal windows an action opens, which reads and closes them.
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include <QApplication>
#include <QLabel>
#include <QPointer>
#include <QTimer>

#include "store/DECLenFUNCT.h"
#include "support/Tables.h"
#include "ui/QVDWindowDetails.h"

namespace qmtest {

/// A grid window over a table, opened as a producer opens it (not shown).
inline QVDWindowDetails* openGrid(const DatasetPtr& table, const QString& title = QStringLiteral("T"))
{
    DECLenFUNCT::Dshare = table;
    DECLenFUNCT::sInstruct = QStringLiteral("1");
    DECLenFUNCT::sWindowName = title;
    return new QVDWindowDetails();
}

/// What a grid window opened by an action showed.
struct Seen {
    QString title;
    QStringList heads;
    QStringList cells;
    QString counter;
    QString extra;  // "" when the box is hidden
};

/// Runs an action that opens modal windows; `answer` handles every other modal
/// window (an input dialog) and returns true once it has closed it. Every grid
/// window that opens is read and closed.
inline std::vector<Seen> gridsOpenedBy(const std::function<void()>& action,
                                       const std::function<bool(QWidget*)>& answer = {})
{
    std::vector<Seen> seen;
    QWidget* const before = QApplication::activeModalWidget();
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        QWidget* w = QApplication::activeModalWidget();
        if (!w || w == before)
            return;
        if (auto* g = qobject_cast<QVDWindowDetails*>(w)) {
            Seen s;
            s.title = g->windowTitle();
            for (std::int64_t c = 1; g->DataSetAdd && c <= g->DataSetAdd->colcount; ++c)
                s.heads << g->DataSetAdd->GetHead(c);
            if (g->DataSetAdd)
                s.cells = g->DataSetAdd->sData.toStringList();
            s.counter = g->LBnrShows()->text();
            s.extra = g->RoundRecEXTRA()->isHidden() ? QString() : g->LBextra()->text();
            seen.push_back(s);
            g->close();
        } else if (answer) {
            answer(w);
        }
    });
    poll.start(5);
    action();
    return seen;
}

}  // namespace qmtest
