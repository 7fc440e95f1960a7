// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <set>

#include <QDirIterator>
#include <QLibraryInfo>
#include <QRegularExpression>

#include "MainWindowFixture.h"
#include "ui/MainMenuBar.h"

using qmtest::StartupEnv;

namespace {

// Text numbers that the windows of the program read, whether or not their code exists yet.
const std::set<int> kNamedTexts = {1,   2,   3,   5,   12,  13,  14,  30,  40,  50,  51,  52,  53,  54,  55,  56,  57,
                                   58,  59,  60,  100, 101, 102, 103, 104, 150, 151, 152, 153, 154, 155, 156, 157, 158,
                                   159, 170, 171, 172, 173, 174, 175, 176, 177, 178, 180, 181, 182, 183, 184, 185, 200,
                                   201, 204, 205, 206, 207, 208, 209, 211, 212, 213, 214, 215, 216, 217, 218, 219, 220,
                                   221, 222, 223, 224, 225, 226, 227, 228, 229, 230, 231, 232, 233, 234, 235};

// Every text number that the program's sources read by constant.
std::set<int> numbersInSources()
{
    // Joins two sources: literal numbers found by reading the program's .cpp and .h files, and the
    // numbers in the two caption tables. A set is used because the same text may be read in many
    // places.
    std::set<int> found;
    // Finds a literal number right after sTeksten[, sTeksten.at(, sTeksten.value(, tekst( or
    // languageText(, when a bracket or comma follows it. So tekst(207) yields 207, while
    // tekst(c.text) yields nothing. A new way of reading texts must be added here or its numbers
    // go unchecked.
    static const QRegularExpression use(
        QStringLiteral("(?:sTeksten\\s*(?:\\[|\\.at\\(|\\.value\\()|tekst\\(|languageText\\()\\s*(\\d+)\\s*[\\]),]"));
    QDirIterator it(QStringLiteral(QM_TEST_DATA_DIR "/../src"), {"*.cpp", "*.h"}, QDir::Files,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString text = QString::fromUtf8(qmtest::readFile(it.next()));
        for (const QRegularExpressionMatch& m : use.globalMatch(text))
            found.insert(m.captured(1).toInt());
    }
    // These numbers are plain data in a table, which the pattern above does not see.
    for (const texts::Caption& c : texts::kMenuCaptions)
        found.insert(c.text);
    for (const texts::Caption& c : texts::kWindowCaptions)
        found.insert(c.text);
    return found;
}

// A small Language.db of the test's own.
QString writeLanguageDb(const QString& path, const QString& rows)
{
    // ID is deliberately no primary key here: tests insert the same number twice to see which row
    // counts.
    platform::Database db(path, platform::Database::Mode::ReadWriteCreate);
    db.exec(QStringLiteral("CREATE TABLE language (ID INTEGER, NL TEXT, EN TEXT, DE TEXT, FR TEXT)"));
    // The rows are pasted in as ready SQL value lists, for instance "(1, 'a', 'b', 'c', 'd')". An
    // INSERT without values is not valid SQL, so an empty string leaves just the empty table.
    if (!rows.isEmpty())
        db.exec(QStringLiteral("INSERT INTO language VALUES ") + rows);
    return path;
}

}  // namespace

TEST(LanguageDb, EveryTextUsedHasAllFourLanguages)
{
    // The fixed list and the scanned numbers are merged, so a text is required if either of them
    // names it.
    std::set<int> wanted = kNamedTexts;
    const std::set<int> inCode = numbersInSources();
    wanted.insert(inCode.begin(), inCode.end());
    // If the source folder were not found, the scan would return only the caption tables or less,
    // and the check below would quietly cover fewer texts. This guards against an all too short
    // result.
    ASSERT_GT(inCode.size(), 20u) << "the source scan found too little";

    // Opened read-only, because this is the built Language.db itself and not a copy made for the
    // test.
    platform::Database db(QStringLiteral(QM_BIN_DIR "/Language.db"), platform::Database::Mode::ReadOnly);
    EXPECT_EQ(db.columns(QStringLiteral("language")), (QStringList{"ID", "NL", "EN", "DE", "FR"}));
    // Counts the rows for each number. Looking up an absent number gives 0, so the comparison with
    // 1 at the end catches both a missing text and a double one.
    std::map<int, int> rows;
    platform::Statement st = db.prepare(QStringLiteral("SELECT ID, NL, EN, DE, FR FROM language"));
    while (st.step()) {
        const int id = static_cast<int>(st.integer(0));
        ++rows[id];
        EXPECT_GE(id, 0);
        EXPECT_LE(id, 300);
        // Columns 1 to 4 are NL, EN, DE and FR, as in the SELECT. A text of blanks alone counts as
        // empty, and so does NULL if it is read as an empty string.
        for (int col = 1; col <= 4; ++col)
            EXPECT_FALSE(st.text(col).trimmed().isEmpty()) << "text " << id << " column " << col;
        EXPECT_FALSE(st.text(1).contains(QLatin1Char('{'))) << "text " << id << " still holds a placeholder";
    }
    for (int id : wanted)
        EXPECT_EQ(rows[id], 1) << "text " << id;
}

TEST(LanguageDb, LayoutCaptionsAreTheDutchTexts)
{
    StartupEnv env;
    // The caption tables carry the Dutch wording next to each number, so the comparison only makes
    // sense with the Dutch column loaded.
    ASSERT_TRUE(texts::loadTexts(texts::languageDbPath(), QStringLiteral("NL")));
    for (const auto* table : {&texts::kMenuCaptions})
        for (const texts::Caption& c : *table)
            EXPECT_EQ(texts::tekst(c.text), QString::fromUtf8(c.dutch)) << c.target;
    for (const texts::Caption& c : texts::kWindowCaptions)
        EXPECT_EQ(texts::tekst(c.text), QString::fromUtf8(c.dutch)) << c.target;
    // Texts outside the two caption tables are checked here by number, with the wording written
    // out.
    for (const auto& [id, dutch] :
         std::vector<std::pair<int, const char*>>{{30, "Status"},
                                                  {207, "Annuleren"},
                                                  {208, "OK"},
                                                  {175, "Nieuwe versie"},
                                                  {174, "Ga naar website"},
                                                  {176, "Een nieuwe versie van de Quillmark Analyser is beschikbaar!"},
                                                  {170, "Opslaan als Excel"},
                                                  {172, "Getoonde records:"},
                                                  {173, "Opslaan als PNG"},
                                                  {155, "Filter"},
                                                  {205, "Toevoegen"},
                                                  {206, "Verwijderen"},
                                                  {204, "Kiezen"},
                                                  {209, "Uitvoeren"},
                                                  {177, "Naam huidig bankbestand:"},
                                                  {217, "Verloop saldo over tijd:"},
                                                  {219, "Dit rapport toont Af en Bij per maand:"},
                                                  {220, "Toon Labels"}})
        EXPECT_EQ(texts::tekst(id), QString::fromUtf8(dutch)) << id;
    // Only the start and the final point of this longer text are compared, so what stands between
    // them may change without breaking the test.
    EXPECT_TRUE(texts::tekst(171).startsWith(
        QStringLiteral("Voor meer informatie over de maker en voor andere programma's kijk op ")));
    EXPECT_TRUE(texts::tekst(171).endsWith(QLatin1Char('.')));
}

TEST(LanguageLoading, RowsOverwriteOnlyTheirOwnEntries)
{
    StartupEnv env;
    // The rows cover the edges: a NULL for German, number 2 given twice, 300 as the highest number
    // that fits, and 301 and -1 just outside the range.
    const QString path = writeLanguageDb(env.homePath() + QStringLiteral("/Language.db"),
                                         QStringLiteral("(1, 'Bestand', 'File', NULL, 'Fichier'),"
                                                        "(2, 'een', 'one', 'eins', 'un'),"
                                                        "(2, 'twee', 'two', 'zwei', 'deux'),"
                                                        "(301, 'x', 'x', 'x', 'x'), (-1, 'y', 'y', 'y', 'y'),"
                                                        "(300, 'laatste', 'last', 'letzte', 'dernier')"));
    // No row has number 7, so this value must survive the loading.
    DECLenFUNCT::sTeksten[7] = QStringLiteral("kept");
    ASSERT_TRUE(texts::loadTexts(path, QStringLiteral("EN")));
    EXPECT_EQ(texts::tekst(1), QStringLiteral("File"));
    EXPECT_EQ(texts::tekst(2), QStringLiteral("two"));  // the later row wins
    EXPECT_EQ(texts::tekst(300), QStringLiteral("last"));
    EXPECT_EQ(texts::tekst(7), QStringLiteral("kept"));
    // The list keeps its length: rows 301 and -1 are passed over and do not make it grow.
    EXPECT_EQ(DECLenFUNCT::sTeksten.size(), DECLenFUNCT::kTextCount);
    // A NULL text empties the entry, also when another language filled it.
    ASSERT_TRUE(texts::loadTexts(path, QStringLiteral("DE")));
    // Entry 1 held "File" from the English load. The NULL has to replace it with nothing, or a
    // caption would stay in the wrong language.
    EXPECT_TRUE(texts::tekst(1).isEmpty());
    EXPECT_EQ(texts::tekst(2), QStringLiteral("zwei"));
}

TEST(LanguageLoading, OnlyTheFourCodesNameAColumn)
{
    StartupEnv env;
    const QString path = writeLanguageDb(env.homePath() + QStringLiteral("/Language.db"),
                                         QStringLiteral("(1, 'Bestand', 'File', 'Datei', 'Fichier')"));
    // The code selects a column of the table, and anything outside the four known codes falls back
    // to NL. The match is exact, so even "en" in small letters gives Dutch. The long third code
    // must leave the table intact, as the load after it reads the same file again.
    for (const char* code : {"", "XX", "NL FROM language; DROP TABLE language; --", "en"}) {
        SCOPED_TRACE(code);
        EXPECT_EQ(texts::validLanguage(QString::fromLatin1(code)), QStringLiteral("NL"));
        ASSERT_TRUE(texts::loadTexts(path, QString::fromLatin1(code)));
        EXPECT_EQ(texts::tekst(1), QStringLiteral("Bestand"));
    }
    for (const char* code : texts::kLanguages)
        EXPECT_EQ(texts::validLanguage(QString::fromLatin1(code)), QString::fromLatin1(code));
}

TEST(LanguageLoading, BrokenDatabaseLeavesCaptionsAndShowsTheMenuBar)
{
    StartupEnv env;
    // Built before the language is chosen, so the window still has the Dutch captions of its
    // layout. Those are what must remain after each failed load.
    Hoofdscherm w;
    w.show();
    // Each entry pairs a label with a function that prepares the bad file: nothing at all, a
    // database without the table, a table lacking three languages, and bytes that are no database.
    for (const auto& [name, make] : std::vector<std::pair<const char*, std::function<void(const QString&)>>>{
             {"missing", [](const QString&) {}},
             {"no table",
              [](const QString& p) {
                  platform::Database(p, platform::Database::Mode::ReadWriteCreate)
                      .exec(QStringLiteral("CREATE TABLE other (x)"));
              }},
             {"no column",
              [](const QString& p) {
                  platform::Database(p, platform::Database::Mode::ReadWriteCreate)
                      .exec(QStringLiteral("CREATE TABLE language (ID, NL)"));
              }},
             {"not a database", [](const QString& p) { qmtest::writeFile(p, QByteArray("junk").repeated(300)); }},
         }) {
        SCOPED_TRACE(name);
        // The label is part of the file name, so every case has a file of its own and cannot meet
        // the one before.
        const QString path = env.homePath() + QStringLiteral("/") + QString::fromLatin1(name) + ".db";
        make(path);
        texts::setLanguageDbPath(path);
        DECLenFUNCT::sTaal = QStringLiteral("EN");
        DECLenFUNCT::Taalkeuze();
        EXPECT_TRUE(w.menuBar()->isVisible());
        // Still Dutch although EN was asked for: a load that fails must not blank or half replace
        // the captions.
        EXPECT_EQ(w.PBexport->text(), QStringLiteral("Exporteren"));
        EXPECT_EQ(w.FileMenu()->title(), QStringLiteral("Bestand"));
    }
}

TEST(LanguageLoading, MissingNumberLeavesAnEmptyCaption)
{
    StartupEnv env;
    // A valid table with just one text. Unlike a broken file this load succeeds, so the entries
    // without a row are applied as empty captions.
    const QString path = writeLanguageDb(env.homePath() + QStringLiteral("/Language.db"),
                                         QStringLiteral("(1, 'Bestand', 'File', 'Datei', 'Fichier')"));
    texts::setLanguageDbPath(path);
    Hoofdscherm w;
    DECLenFUNCT::sTaal = QStringLiteral("FR");
    DECLenFUNCT::Taalkeuze();
    EXPECT_EQ(w.FileMenu()->title(), QStringLiteral("Fichier"));
    EXPECT_TRUE(w.PBexport->text().isEmpty());
    EXPECT_TRUE(w.MIsaldoRek()->text().isEmpty());
    // This caption stays filled while the others are blank, so it does not come from the language
    // table.
    EXPECT_EQ(w.MICAMT053B01()->text(), QStringLiteral("ING Bank (NL)"));
}

// Qt's own dialog texts follow the chosen language, so a dialog never mixes two.
TEST(LanguageLoading, QtDialogTextsFollowTheLanguage)
{
    // Without Qt's translation files every language would give the English source text, and the
    // checks for Dutch, German and French would fail for a reason outside the program.
    if (!QFileInfo::exists(QLibraryInfo::path(QLibraryInfo::TranslationsPath) + QStringLiteral("/qtbase_de.qm")))
        QM_SKIP_WITHOUT_TOOL("Qt's translations (qt6-translations-l10n) are not installed");
    StartupEnv env;
    const char* english = "Look in:";
    // NL comes back after EN to show that the translation returns once English has switched it
    // off.
    for (const char* lang : {"NL", "DE", "FR", "EN", "NL"}) {
        SCOPED_TRACE(lang);
        DECLenFUNCT::sTaal = QString::fromLatin1(lang);
        DECLenFUNCT::Taalkeuze();
        // translate() gives back the source text when no installed translator knows it. So an
        // unchanged "Look in:" is right for English and wrong for the other three.
        const QString cancel = QCoreApplication::translate("QFileDialog", english);
        if (QLatin1String(lang) == QLatin1String("EN"))
            EXPECT_EQ(cancel, QLatin1String(english));
        else
            EXPECT_NE(cancel, QLatin1String(english));
    }
    // Translators belong to the whole application, so the test ends in English to keep Qt's texts
    // in a known state for what runs next.
    DECLenFUNCT::sTaal = QStringLiteral("EN");
    DECLenFUNCT::Taalkeuze();
}
