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
#include <QStyle>
#include <QTableView>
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
    QSize size;
    bool numbersFit = true;  // every number loaded shows whole in its column
};

/// True when every amount and whole number loaded into the grid shows whole: its
/// column leaves room for the text and the margins that the list draws around it.
inline bool numbersFit(const QVDWindowDetails& g)
{
    const QTableView* list = g.LBdetails();
    const int margins = 2 * (list->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, list) + 1) + 1;
    for (int c = 0; c < list->model()->columnCount(); ++c) {
        const auto type = g.iHead.at(static_cast<std::size_t>(c));
        if (type != 2 && type != 5)
            continue;
        for (int r = 0; r < list->model()->rowCount(); ++r)
            if (list->fontMetrics().horizontalAdvance(g.cellText(r, c)) + margins > list->columnWidth(c))
                return false;
    }
    return true;
}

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
            s.size = g->size();
            s.numbersFit = numbersFit(*g);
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
