// SPDX-License-Identifier: GPL-3.0-or-later
// Writes a deterministic MT940 file in the ING, ABN AMRO or Rabobank form:
// statements of a few hundred lines with counterparties, references and
// remittance text as real bank files carry them; or, given ROWS, statements
// of exactly that many lines each.
//   qm-bench-gen ing|abn|rabo N OUTFILE [ROWS]
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

// A linear congruential generator: the state wraps modulo 2^64, which is well defined for unsigned
// numbers, so one seed gives one sequence. The shift by 33 keeps the upper 31 bits, as the low
// bits of such a generator repeat after short periods. An added or removed draw changes what later
// draws return.
struct Rng {
    std::uint64_t s;
    std::uint32_t next()
    {
        s = s * 6364136223846793005ULL + 1442695040888963407ULL;
        return static_cast<std::uint32_t>(s >> 33);
    }
    // Gives 0 to n - 1; n must be above zero, since it is the divisor.
    int below(int n) { return static_cast<int>(next() % static_cast<std::uint32_t>(n)); }
};

// The sizes of this table and the two below are repeated as literals where they are drawn from:
// below(12), below(15) and below(6). Shortening a table without its literal would read past the
// end; an entry added without raising it would not be used.
const char* const kNames[] = {
    "Albert Heijn BV",           "J. de Vries", "Gemeente Utrecht", "Belastingdienst",
    "Stichting Het Groene Hart", "Bol.com BV",  "NS Reizigers",     "Vattenfall Klantenservice",
    "P. Jansen en M. Bakker",    "Coolblue BV", "Energiedirect",    "Zilveren Kruis Achmea"};
const char* const kWords[] = {"factuur",  "huur",        "abonnement", "termijn",     "januari",
                              "februari", "maart",       "bestelling", "contributie", "premie",
                              "polis",    "klantnummer", "periode",    "restitutie",  "betaling"};
const char* const kBics[] = {"INGBNL2A", "ABNANL2A", "RABONL2U", "SNSBNL2A", "TRIONL2U", "KNABNL2H"};

// Works on whole cents, so no rounding creeps in: 123456 becomes "1234,56", and with width 15
// "000000001234,56". Cents must not be negative, because the sign would turn up in both halves;
// callers pass the absolute value and write C or D apart.
std::string amount(std::int64_t cents, int width = 0)
{
    char buf[48];
    std::snprintf(buf, sizeof buf, "%lld,%02lld", static_cast<long long>(cents / 100),
                  static_cast<long long>(cents % 100));
    std::string s = buf;
    while (static_cast<int>(s.size()) < width)
        s.insert(s.begin(), '0');
    return s;
}

// Day n counted from 2020-01-01 in months of 28 days, so every date is valid.
std::string date6(int n)
{
    char buf[16];
    // Day 0 gives 200101, day 40 gives 200213 (40 / 28 = 1, so month 2; 40 % 28 = 12, so day 13)
    // and day 336 gives 210101. The year is cut to two digits to keep the width at six.
    std::snprintf(buf, sizeof buf, "%02d%02d%02d", (20 + n / (12 * 28)) % 100, n / 28 % 12 + 1, n % 28 + 1);
    return buf;
}

std::string iban(Rng& r)
{
    const char* banks[] = {"INGB", "ABNA", "RABO", "SNSB", "TRIO"};
    char buf[40];
    // 18 characters: NL, two digits from 10 to 98, a bank code and ten digits. The number stays
    // below 1000000000, so its first digit is 0.
    std::snprintf(buf, sizeof buf, "NL%02d%s%010u", 10 + r.below(89), banks[r.below(5)], r.next() % 1000000000u);
    return buf;
}

// Three to ten words, about one in three followed by a number of up to five digits, so the length
// varies and wrap has to break many of the texts.
std::string remittance(Rng& r)
{
    std::string t;
    const int words = 3 + r.below(8);
    for (int i = 0; i < words; ++i) {
        if (i)
            t += ' ';
        t += kWords[r.below(15)];
        if (r.below(3) == 0)
            t += ' ' + std::to_string(r.next() % 100000);
    }
    return t;
}

// Detail lines of MT940 are at most 65 characters.
void wrap(std::FILE* f, const std::string& text)
{
    // The tag at the start of the text counts too: 140 characters, ":86:" included, become lines
    // of 65, 65 and 10. A break can fall inside a word or a reference.
    for (std::size_t i = 0; i < text.size(); i += 65)
        std::fprintf(f, "%s\r\n", text.substr(i, 65).c_str());
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 4 && argc != 5) {
        std::fprintf(stderr, "usage: qm-bench-gen ing|abn|rabo N OUTFILE [ROWS]\n");
        return 2;
    }
    const std::string dialect = argv[1];
    const long long n = std::atoll(argv[2]);
    const long long rowsPerStatement = argc == 5 ? std::atoll(argv[4]) : 0;  // 0: a few hundred, varying
    // Checked before fopen, which empties an existing file, so a wrong dialect or a negative ROWS
    // leaves OUTFILE as it was.
    if ((dialect != "ing" && dialect != "abn" && dialect != "rabo") || rowsPerStatement < 0)
        return 2;
    // Binary mode, because the lines carry their own \r\n and a text stream on Windows would add
    // another \r.
    std::FILE* f = std::fopen(argv[3], "wb");
    if (!f)
        return 2;
    const bool ing = dialect == "ing", abn = dialect == "abn", rabo = dialect == "rabo";
    // Seeded from N and the dialect's first letter, which differs for the three. ROWS is not part
    // of the seed, but giving it skips the draw for the statement length, so the contents change
    // with it.
    Rng r{static_cast<std::uint64_t>(n) * 7919 + static_cast<std::uint64_t>(dialect[0])};
    const char* account = ing ? "NL54INGB0001234500" : abn ? "555555555" : "NL50RABO0123456789";
    // In cents, so 10000,00. It runs on from statement to statement, which makes each opening
    // balance equal to the closing balance before it.
    std::int64_t balance = 1000000;
    long long written = 0;
    int seq = 1;
    if (ing)
        std::fprintf(f, "{1:F01INGBNL2ABXXX0000000000}\r\n{2:I940INGBNL2AXXXN}\r\n{4:\r\n");
    if (abn)
        std::fprintf(f, "ABNANL2A\r\n940\r\nABNANL2A\r\n");
    if (rabo)
        std::fprintf(f, ":940:\r\n");
    while (written < n) {
        // Without ROWS a statement gets 150 to 399 lines.
        const long long wanted = rowsPerStatement > 0 ? rowsPerStatement : 150 + r.below(250);
        // The last statement takes what is left: N 1000 with ROWS 300 gives 300, 300, 300 and 100
        // lines.
        const int lines = static_cast<int>(std::min<long long>(wanted, n - written));
        // One statement a day: number 1 falls on day 0, and its transactions and both balances
        // carry that same date.
        const std::string d = date6(seq - 1);
        const std::string vd = d.substr(2);
        const std::int64_t openAbs = balance >= 0 ? balance : -balance;
        const char* openSign = balance >= 0 ? "C" : "D";
        if (ing)
            std::fprintf(f, ":20:P%s000000001\r\n:25:%sEUR\r\n:28C:%05d\r\n:60F:%s%sEUR%s\r\n", d.c_str(), account, seq,
                         openSign, d.c_str(), amount(openAbs).c_str());
        if (abn)
            std::fprintf(f, ":20:ABN AMRO BANK NV\r\n:25:%s\r\n:28:%d/1\r\n:60F:%s%sEUR%s\r\n", account, seq, openSign,
                         d.c_str(), amount(openAbs).c_str());
        if (rabo)
            std::fprintf(f, ":20:940S%s\r\n:25:%s\r\n:28C:%d\r\n:60F:%s%sEUR%s\r\n", d.c_str(), account, seq, openSign,
                         d.c_str(), amount(openAbs, 15).c_str());
        for (int i = 0; i < lines; ++i, ++written) {
            // One line in three is a credit while the amounts, 1,00 to 2500,99, have the same
            // spread both ways. The balance therefore tends to sink below zero, and statements
            // with a D balance occur as well.
            const bool credit = r.below(3) == 0;
            const std::int64_t cents = 100 + r.next() % 250000;
            balance += credit ? cents : -cents;
            const std::string cp = iban(r);
            const std::string name = kNames[r.below(12)];
            // Drawn for rabo too, which does not write it; drawing it only where needed would
            // change the later contents of that file.
            const std::string bic = kBics[r.below(6)];
            const std::string ref = std::to_string(r.next()) + std::to_string(written);
            const std::string text = remittance(r);
            const char* cd = credit ? "C" : "D";
            if (ing) {
                std::fprintf(f, ":61:%s%s%s%sNTRFEREF//%s\r\n/TRCD/00100/\r\n", d.c_str(), vd.c_str(), cd,
                             amount(cents).c_str(), ref.c_str());
                wrap(f, ":86:/EREF/" + ref + "//CNTP/" + cp + "/" + bic + "/" + name + "///REMI/USTD//" + text + "/");
            }
            if (abn) {
                std::fprintf(f, ":61:%s%s%s%sN654NONREF\r\n", d.c_str(), vd.c_str(), cd, amount(cents).c_str());
                wrap(f, ":86:/TRTP/SEPA OVERBOEKING/IBAN/" + cp + "/BIC/" + bic + "/NAME/" + name + "/REMI/" + text +
                            "/EREF/" + ref);
            }
            if (rabo) {
                // This form has no second date after the first, pads the amount to 15 characters
                // and puts the counterparty's account on a line of its own instead of in the :86:
                // text.
                std::fprintf(f, ":61:%s%s%sN%sEREF\r\n%s\r\n", d.c_str(), cd, amount(cents, 15).c_str(),
                             credit ? "122" : "102", cp.c_str());
                // The counterparty is the ordering party (ORDP) of a credit and the beneficiary
                // (BENM) of a debit. The date is taken apart again for ISDT: 200213 becomes
                // 2020-02-13.
                wrap(f, ":86:/EREF/" + ref + "/" + (credit ? "ORDP" : "BENM") + "//NAME/" + name + "/REMI/" + text +
                            "/ISDT/20" + d.substr(0, 2) + "-" + d.substr(2, 2) + "-" + d.substr(4, 2));
            }
        }
        // Worked out again after the lines, as the balance may have changed sign since the
        // opening.
        const std::int64_t closeAbs = balance >= 0 ? balance : -balance;
        const char* closeSign = balance >= 0 ? "C" : "D";
        std::fprintf(f, ":62F:%s%sEUR%s\r\n", closeSign, d.c_str(), amount(closeAbs, rabo ? 15 : 0).c_str());
        if (ing)
            std::fprintf(f, ":64:%s%sEUR%s\r\n", closeSign, d.c_str(), amount(closeAbs).c_str());
        if (abn)
            std::fprintf(f, "-\r\n");
        ++seq;
    }
    // The ing header opens its block once for the whole file, so it is closed once here, whereas
    // abn ends each statement with its own "-".
    if (ing)
        std::fprintf(f, "-}\r\n");
    // Buffered output may reach the disk only now, so a full disk can first show up in the result
    // of fclose; status 1 reports it.
    return std::fclose(f) == 0 ? 0 : 1;
}
