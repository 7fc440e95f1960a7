// SPDX-License-Identifier: GPL-3.0-or-later
// The bank and output formats by their code: the reader that reads one, the
// writer that writes one, what the dialogs offer and what the status window
// says. Every place that knows a format reads it here, so that a code the
// table does not know, or a writer it does not have, ends a run the same way
// everywhere.
#pragma once

#include <cstdint>

#include <QString>
#include <QStringList>

#include "store/CAMTMT940class.h"

namespace formats {

// The codes as they are stored (LASTEXPORT) and passed (sBANKtype).
inline constexpr const char* kCamt053 = "10";
inline constexpr const char* kOfx = "11";
inline constexpr const char* kMt940 = "20";
inline constexpr const char* kCoda = "30";
inline constexpr const char* kExcel = "95";
inline constexpr const char* kHtml = "96";
/// A file that is not a bank file.
inline constexpr const char* kUnknown = "00";

/// Runs a reader of the converter on conv.fFile.
using Reader = void (*)(CAMTMT940class& conv);
/// Runs a writer of the converter into CAMTMT940::fBankFiles[0]; bank is the camt.053 dialect.
using Writer = void (*)(CAMTMT940class& conv, std::int64_t bank);

/// A writer's save dialog: the type "XML/CAMT053" of files "*.xml", proposed as "output.XML".
struct SaveType {
    const char* name = nullptr;
    const char* extension = nullptr;
    const char* upper = nullptr;
};

/// What a format has for reading: a reader comes with its texts, and texts only with a reader.
struct Reading {
    Reader read = nullptr;
    /// The reader's name in the FILE facts of an import ("name|CAMT|rows").
    const char* fileLabel = nullptr;
    /// The status window's text while the reader goes through the entries.
    const char* text = nullptr;
    constexpr Reading() = default;
    constexpr Reading(Reader reader, const char* label, const char* statusText)
        : read(reader),
          fileLabel(label),
          text(statusText)
    {
    }
};

/// What a format has for writing: a save dialog only with its writer.
struct Writing {
    Writer write = nullptr;
    SaveType save;
    /// Opened in the browser after an export that wrote it without a report.
    bool openAfterExport = false;
    constexpr Writing() = default;
    constexpr Writing(Writer writer, SaveType type, bool open = false)
        : write(writer),
          save(type),
          openAfterExport(open)
    {
    }
};

struct Format {
    const char* code;
    /// For people: qm-batch's list of export codes.
    const char* name;
    Reading reading = {};
    Writing writing = {};
};

// clang-format off
inline constexpr Format kFormats[] = {
    {kCamt053, "camt.053",
     {[](CAMTMT940class& c) { c.ReadCAMT053(); }, "CAMT", "Lezen van bankmutaties"},
     {[](CAMTMT940class& c, std::int64_t bank) { c.WriteCAMT053(bank); }, {"XML/CAMT053", "xml", "XML"}}},
    {kOfx, "OFX",
     {[](CAMTMT940class& c) { c.ReadOFX10(); }, "OFX", "Lezen van bankmutaties"},
     {[](CAMTMT940class& c, std::int64_t) { c.WriteOFX(); }, {"OFX/Open Financial Exchange", "ofx", "OFX"}}},
    {kMt940, "MT940",
     {[](CAMTMT940class& c) { c.ReadMT940(); }, "MT940", "Analyseren en omzetten regels"},
     {[](CAMTMT940class& c, std::int64_t bank) { c.WriteMT940(bank); }, {"TEXT/MT940", "txt", "TXT"}}},
    {kCoda, "CODA",
     {[](CAMTMT940class& c) { c.ReadCODA(); }, "CODA", "Analyseren en omzetten regels"}},
    {kExcel, "Excel", {},
     {[](CAMTMT940class& c, std::int64_t) { c.WriteExcel(); }, {"XLSX/Excel", "xlsx", "XLSX"}}},
    {kHtml, "HTML", {},
     {[](CAMTMT940class& c, std::int64_t) { c.WriteHTML(); }, {"HTM/Webpage", "htm", "HTM"}, true}},
};
// clang-format on

/// The open dialog's one type for every bank file a reader reads.
inline constexpr const char* kBankFilesType = "bankbestanden";
inline constexpr const char* kBankFileExtensions[] = {"xml", "txt", "940",  "swi",   "sta",
                                                      "pcc", "cod", "coda", "mt940", "ofx"};

/// The format of a code, or null for a code the table does not know.
const Format* find(const QString& code);
/// The format of a code when it has a reader, else null.
const Format* reader(const QString& code);
/// The format of a code when it has a writer, else null.
const Format* writer(const QString& code);
/// The codes of the formats that have a writer, in the table's order.
QStringList writerCodes();

}  // namespace formats
