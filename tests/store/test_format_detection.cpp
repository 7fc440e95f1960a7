// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <QDir>
#include <QDirIterator>

#include "store/CAMTMT940.h"
#include "support/TestSupport.h"

namespace {

std::string typeOf(const QString& path)
{
    CAMTMT940::fBankFiles = {path};
    return CAMTMT940::sGetTypeBank(0).toStdString();
}

std::string typeOfBytes(const qmtest::AppDataDir& dir, const QByteArray& bytes)
{
    const QString path = dir.file(QStringLiteral("statement.bin"));
    qmtest::writeFile(path, bytes);
    return typeOf(path);
}

// A CODA header record: 128 characters, record type 0, version code at the end.
QByteArray codaHeader(char version, int length = 128)
{
    QByteArray rec = "0000018011520105        0938409934CODELIMITED               ";
    rec += QByteArray(length - 1 - rec.size(), ' ');
    rec += version;
    return rec.left(length);
}

struct Case {
    const char* name;
    QByteArray bytes;
    const char* code;
};

std::vector<Case> cases()
{
    const QByteArray pad(4990, 'x');
    return {
        {"camt.053 document element followed by its group header",
         "<?xml version=\"1.0\"?><Document><BkToCstmrStmt><GrpHdr><MsgId>1</MsgId>", "10"},
        {"that test ignores case", "<document><bktocstmrstmt><GRPHDR>", "10"},
        {"camt.053 with a line break and no namespace", "<Document>\n<BkToCstmrStmt>\n  <GrpHdr>", "00"},
        {"camt.053 namespace with white space anywhere",
         "<Document xmlns=\"urn:iso:std:iso:20022:tech:xsd:camt.053.001.02\">\r\n  <BkToCstmrStmt>\r\n    <GrpHdr>",
         "10"},
        {"camt.053 namespace in capitals", "<DOCUMENT XMLNS=\"URN:ISO:STD:ISO:20022:TECH:XSD:CAMT.053.001.02\">", "10"},
        {"camt.054 namespace",
         "<Document xmlns=\"urn:iso:std:iso:20022:tech:xsd:camt.054.001.10\">\n<BkToCstmrDbtCdtNtfctn>", "10"},
        {"camt.052 written without white space", "<Document><BkToCstmrAcctRpt><GrpHdr>", "10"},
        {"camt.052 with line breaks and indentation",
         "<Document xmlns=\"urn:iso:std:iso:20022:tech:xsd:camt.052.001.06\">\r\n\t<BkToCstmrAcctRpt>\r\n\t\t <GrpHdr>",
         "10"},
        {"camt.052 namespace alone is not enough",
         "<Document xmlns=\"urn:iso:std:iso:20022:tech:xsd:camt.052.001.06\"><BkToCstmrAcctRpt><!-- --><GrpHdr>", "00"},
        {"camt.052 report element at the very end", "<Document><BkToCstmrAcctRpt>\n  ", "00"},
        {"OFX 1.x header", "OFXHEADER:100\r\nDATA:OFXSGML\r\nVERSION:102\r\n", "11"},
        {"OFX before MT940 tags", "OFXHEADER:100\nDATA:OFXSGML\n<MEMO>:20:x :25:y", "11"},
        {"OFX version without SGML data type", "OFXHEADER:100\nDATA:OFXXML\n", "00"},
        {"MT940 reference and account tags",
         "{1:F01INGBNL2AXXXX}\r\n:20:P140220000000001\r\n:25:NL69INGB0123456789EUR\r\n", "20"},
        {"MT940 without an account tag", ":20:P140220000000001\r\n:28C:1\r\n", "00"},
        {"MT940 account tag beyond the first 5000 bytes", ":20:REF\r\n" + pad + ":25:NL69INGB0123456789", "00"},
        {"MT940 account tag ending at byte 5000", ":20:" + QByteArray(4992, 'x') + ":25:", "20"},
        {"MT940 account tag cut by byte 5000", ":20:" + QByteArray(4993, 'x') + ":25:", "00"},
        {"camt.053 marker beyond the first 5000 bytes", pad + "<Document>\n<BkToCstmrStmt><GrpHdr>xxxxxxxxxxxxx", "00"},
        {"CODA header record", codaHeader('2') + "\r\n1 0000001", "30"},
        {"CODA header of exactly 128 bytes", codaHeader('2'), "30"},
        {"CODA header with another version code", codaHeader('1') + "\r\n", "00"},
        {"CODA-like start shorter than 128 bytes", codaHeader('2', 127), "00"},
        {"CODA header after a UTF-8 byte-order mark", "\xEF\xBB\xBF" + codaHeader('2') + "\r\n", "30"},
        {"MT940 tags after a byte-order mark", "\xEF\xBB\xBF:20:" + QByteArray(4992, 'x') + ":25:", "20"},
        {"CODA version code but not five zeros", "0000 " + codaHeader('2').mid(5), "00"},
        {"empty file", QByteArray(), "00"},
        {"binary bytes",
         QByteArray("\x00\xff\xfe:2\x00"
                    "0:",
                    9),
         "00"},
    };
}

TEST(FormatDetection, TableOfContents)
{
    qmtest::AppDataDir dir;
    for (const Case& c : cases())
        EXPECT_EQ(typeOfBytes(dir, c.bytes), c.code) << c.name;
}

TEST(FormatDetection, UnreadableOrMissingGivesUnknown)
{
    qmtest::AppDataDir dir;
    const QString good = dir.file(QStringLiteral("good.sta"));
    qmtest::writeFile(good, ":20:A\n:25:B\n");
    const QString folder = dir.file(QStringLiteral("folder.sta"));
    QDir().mkpath(folder);

    CAMTMT940::fBankFiles = {good, dir.file(QStringLiteral("missing.sta")), folder, QString()};
    const std::pair<std::int64_t, const char*> asked[] = {{0, "20"}, {1, "00"}, {2, "00"},
                                                          {3, "00"}, {4, "00"}, {-1, "00"}};
    for (const auto& [index, code] : asked)
        EXPECT_EQ(CAMTMT940::sGetTypeBank(index).toStdString(), code) << "position " << index;
    CAMTMT940::fBankFiles.clear();
    EXPECT_EQ(CAMTMT940::sGetTypeBank(0).toStdString(), "00") << "empty list";
}

// Every file of the public corpus is recognised as the format of its folder.
TEST(FormatDetection, PublicSampleStatements)
{
    const QString root = qmtest::fixturesDir();
    if (root.isEmpty())
        GTEST_SKIP() << "no public sample statements in ../shared/fixtures";
    qmtest::AppDataDir dir;
    const std::pair<const char*, const char*> folders[] = {{"camt", "10"}, {"coda", "30"}, {"mt940", "20"}};
    const QStringList notStatements{QStringLiteral("LICENSE.txt"), QStringLiteral("README.md")};
    int seen = 0;
    for (const auto& [folder, code] : folders) {
        QDirIterator it(root + QLatin1Char('/') + QLatin1String(folder), QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            const QString name = QFileInfo(path).fileName();
            if (notStatements.contains(name))
                continue;
            ++seen;
            EXPECT_EQ(typeOf(path), code) << path.toStdString();
        }
    }
    EXPECT_GT(seen, 0);
}

}  // namespace
