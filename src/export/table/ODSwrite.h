// SPDX-License-Identifier: GPL-3.0-or-later
// The table writer of a grid's spreadsheet copy, as the task window drives it:
// it sets the table and the target, calls one writing operation and reads the
// row count for its progress display.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QStringConverter>

#include "store/Dataset.h"

class ODSwrite {
public:
    virtual ~ODSwrite() = default;

    DatasetPtr datasetIN;
    QString fODSfileOUT;
    /// True while the package takes its content document from fContentFile.
    bool CONTENTinFILE = false;
    /// The temporary file that holds the content document of a large table.
    QString fContentFile;
    /// Set by the caller to stop a write at its next row.
    std::atomic<bool> cancel{false};
    /// After a whole write: what the user should know of it (texts cut to
    /// what a cell holds); empty when nothing.
    QString notice;

    /// Where the OpenDocument copy changes its ways; tests make them small.
    struct Limits {
        /// Above this last cell index the content document is streamed to a file.
        std::int64_t memoryUpperIndex = 500000;
        /// Data rows a sheet of the streamed content at most.
        std::int64_t sheetRows = 999999;
    } limits;
    /// The clock of the metadata's time stamp.
    std::function<QDateTime()> now = [] { return QDateTime::currentDateTimeUtc(); };

    /// Table rows written so far.
    std::int64_t rowCount() const { return iRowCount.load(std::memory_order_relaxed); }
    /// Whether XLSXcreate is packaging a workbook (its rows all written).
    bool packaging() const { return bPackaging.load(std::memory_order_acquire); }

    /// Writes datasetIN as an OpenDocument spreadsheet to fODSfileOUT, whole or
    /// not at all. Throws on a failure (std::exception with the writer's
    /// message) and platform::Cancelled on a cancel.
    virtual void maakODSbestand();
    /// The content document built in memory.
    virtual QByteArray ODSmaakContent();
    virtual QByteArray ODSmaakMinetype();
    virtual QByteArray ODSmaakMetaXML();
    virtual QByteArray ODSmaakStyles();
    virtual QByteArray ODSmaakManifest();

protected:
    /// The text as valid UTF-8: bytes of another encoding are converted, bytes
    /// that are not UTF-8 dropped; `nulFromC080` turns C0 80 into a NUL byte.
    virtual QByteArray MakeValidUTF8(QByteArray s, bool nulFromC080,
                                     QStringConverter::Encoding marked = QStringConverter::Utf8);

public:
    /// Writes the content document, split into sheets, into fContentFile.
    virtual void ODSmaakContentfile();
    /// Writes datasetIN as XLSX to fODSfileOUT, split into numbered files every
    /// DECLenFUNCT::ISplitSET rows; whole or not at all. Throws on a failure
    /// (the writer's message) and platform::Cancelled on a cancel.
    virtual void XLSXcreate();

protected:
    /// The XML special characters as entities; characters XML does not allow dropped.
    static QByteArray escapeXMLdata(QByteArrayView s);

    std::atomic<std::int64_t> iRowCount{0};
    std::atomic<bool> bPackaging{false};

private:
    template <class Sink>
    void writeContent(Sink& out, bool split);
};
