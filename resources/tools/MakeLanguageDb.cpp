// SPDX-License-Identifier: GPL-3.0-or-later
// Build tool: turns resources/language/texts.tsv into Language.db.
//   make-language-db <texts.tsv> <Language.db> [file holding the web address]
// Fails the build on a malformed row, a duplicate or out-of-range number, or an
// empty text, so a missing translation never reaches a release.
#include <cstdio>
#include <set>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStringList>

#include "platform/Database.h"

namespace {

// Returns the exit code, so main can report and stop in one statement.
int fail(const QString& message)
{
    std::fprintf(stderr, "make-language-db: %s\n", qPrintable(message));
    return 1;
}

// "{website|fallback}" becomes the address, or the fallback when no address is configured.
QString fillWebsite(QString text, const QString& website)
{
    static const QRegularExpression placeholder(QStringLiteral("\\{website\\|([^}]*)\\}"));
    QRegularExpressionMatch m;
    // Searches again from the start after each replacement, so a text may hold several
    // placeholders. Without an address, "See {website|the manual}" becomes "See the manual".
    while ((m = placeholder.match(text)).hasMatch())
        text.replace(m.capturedStart(), m.capturedLength(), website.isEmpty() ? m.captured(1) : website);
    return text;
}

}  // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 3)
        return fail(QStringLiteral("usage: make-language-db <texts.tsv> <Language.db> [website file]"));
    QString website;
    if (args.size() > 3) {
        QFile file(args.at(3));
        if (!file.open(QIODevice::ReadOnly))
            return fail(QStringLiteral("cannot read %1").arg(args.at(3)));
        // Trimmed, or the file's closing line break would end up inside the texts. A blank file
        // counts as no address, like leaving the argument out.
        website = QString::fromUtf8(file.readAll()).trimmed();
    }

    QFile in(args.at(1));
    if (!in.open(QIODevice::ReadOnly | QIODevice::Text))
        return fail(QStringLiteral("cannot read %1").arg(args.at(1)));
    const QStringList lines = QString::fromUtf8(in.readAll()).split(QLatin1Char('\n'));

    const QString target = QFileInfo(args.at(2)).absoluteFilePath();
    // The database is built under another name and moved into place only when complete, so a
    // malformed row leaves the previous Language.db as it was.
    const QString temp = target + QStringLiteral(".tmp");
    // A run stopped by a bad row leaves its temporary file behind, and creating the table in that
    // file would fail.
    QFile::remove(temp);
    QDir().mkpath(QFileInfo(target).absolutePath());
    try {
        platform::Database db(temp, platform::Database::Mode::ReadWriteCreate);
        platform::Transaction tx(db);
        db.exec(QStringLiteral("CREATE TABLE language (ID INTEGER, NL TEXT, EN TEXT, DE TEXT, FR TEXT)"));
        platform::Statement insert = db.prepare(
            QStringLiteral("INSERT INTO language (ID, NL, EN, DE, FR) VALUES (?, ?, ?, ?, ?)"));
        std::set<int> seen;
        bool header = true;
        // Counts skipped lines too, so that n + 1 in the messages is the line an editor shows.
        for (int n = 0; n < lines.size(); ++n) {
            const QString& line = lines.at(n);
            if (line.trimmed().isEmpty() || line.startsWith(QLatin1Char('#')))
                continue;
            const QStringList fields = line.split(QLatin1Char('\t'));
            if (header) {
                header = false;
                if (fields != QStringList{"ID", "NL", "EN", "DE", "FR"})
                    return fail(QStringLiteral("line %1: expected the header ID, NL, EN, DE, FR").arg(n + 1));
                continue;
            }
            if (fields.size() != 5)
                return fail(QStringLiteral("line %1: %2 fields instead of 5").arg(n + 1).arg(fields.size()));
            // toInt gives 0 on failure, which is a permitted number, so only the flag tells "abc"
            // from "0".
            bool ok = false;
            const int id = fields.at(0).toInt(&ok);
            if (!ok || id < 0 || id > 300)
                return fail(QStringLiteral("line %1: text number %2 outside 0 to 300").arg(n + 1).arg(fields.at(0)));
            // The table has no unique key, so the set is what catches a repeated number.
            if (!seen.insert(id).second)
                return fail(QStringLiteral("line %1: text number %2 given twice").arg(n + 1).arg(id));
            // A statement that has run must be reset before it takes new values.
            insert.reset();
            insert.bind(1, static_cast<std::int64_t>(id));
            for (int col = 1; col < 5; ++col) {
                if (fields.at(col).trimmed().isEmpty())
                    return fail(QStringLiteral("line %1: text %2 has no %3 text").arg(n + 1).arg(id).arg(col));
                // Parameter 1 is the number, so the texts shift by one: FR is field 4 and
                // parameter 5.
                insert.bind(col + 1, fillWebsite(fields.at(col), website));
            }
            insert.run();
        }
        tx.commit();
    } catch (const platform::SqlError& e) {
        // By now the try block has been left and the database object destroyed, so the file is no
        // longer held open by it.
        QFile::remove(temp);
        return fail(e.message());
    }
    // QFile::rename does not overwrite, so the old database has to go first.
    QFile::remove(target);
    if (!QFile::rename(temp, target))
        return fail(QStringLiteral("cannot write %1").arg(target));
    return 0;
}
