// SPDX-License-Identifier: GPL-3.0-or-later
// The OpenDocument package of a grid's table: the ZIP container with its fixed
// members, and the two text operations every cell text passes.
#include <memory>
#include <stdexcept>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>

#include "export/table/ODSwrite.h"
#include "export/table/OdsText.h"
#include "platform/CellText.h"
#include "platform/Concurrency.h"
#include "platform/TempFiles.h"
#include "platform/ZipArchive.h"
#include "store/DECLenFUNCT.h"
#include "store/OwnFiles.h"

namespace {

// Builds an OpenDocument spreadsheet from the table and puts it in place as one ZIP file. The
// small members are made in memory; the content document is made in memory too, or for a large
// table goes through a temporary file first. Cancelling is checked before the work starts and
// after the content is added, and the archive gets a check of its own for the commit. Only the
// commit at the end touches the target, so an exception before it leaves an earlier file alone.
// The content writer sends cell texts that are not plain through the escaping and then the UTF-8
// repair at the end.
constexpr const char* kCrLf = "\r\n";

// A folder that exists for the temporary content document: the
// application-data folder, else the package's private folder beside the target.
QString contentFolder(const platform::ZipArchive& zip)
{
    // The setting may be empty or name a folder that is gone; both cases fall back to the
    // archive's own folder.
    if (!DECLenFUNCT::fappDATA.isEmpty() && QFileInfo(DECLenFUNCT::fappDATA).isDir())
        return DECLenFUNCT::fappDATA;
    return zip.privateFolder();
}

}  // namespace

void ODSwrite::maakODSbestand()
{
    if (!datasetIN)
        throw std::runtime_error("no table to write");
    // Both refusals come before any file is made, so a missing table or name leaves nothing to
    // tidy up.
    if (fODSfileOUT.isEmpty())
        throw std::runtime_error("no file to write to");
    platform::OutputTarget target = ownfiles::namedTarget(fODSfileOUT);
    const auto stopIfCancelled = [this] {
        if (cancel.load(std::memory_order_acquire))
            throw platform::Cancelled();
        platform::checkpoint();
    };
    stopIfCancelled();
    // Back to false however the write ends.
    struct ContentReset {
        // Without this a second write by the same object would skip making its content and look
        // for the temporary file that the first one has removed.
        bool& flag;
        ~ContentReset() { flag = false; }
    } reset{CONTENTinFILE};

    // The package is built under a name of its own and replaces the target
    // only once it is whole: an earlier file stays as it was until then.
    platform::ZipArchive zip(std::move(target));
    // What a killed copy left takes room and holds bank data in the clear.
    const QString folder = contentFolder(zip);
    // Comes before this write makes its own temporary file in the same folder.
    platform::removeLeftovers(folder);
    zip.setDeflateLevel(odstext::kDeflateLevel);
    // ODF wants this member first and uncompressed, so that a program can tell the file's type
    // from its opening bytes. Keep it ahead of the others.
    zip.addBytes(QStringLiteral("mimetype"), ODSmaakMinetype(), platform::ZipArchive::Method::Store);
    zip.addFolder(QStringLiteral("META-INF/"));
    zip.addBytes(QStringLiteral("META-INF/manifest.xml"), ODSmaakManifest(), platform::ZipArchive::Method::Deflate);
    zip.addBytes(QStringLiteral("meta.xml"), ODSmaakMetaXML(), platform::ZipArchive::Method::Deflate);
    zip.addBytes(QStringLiteral("styles.xml"), ODSmaakStyles(), platform::ZipArchive::Method::Deflate);

    // Bank data in the clear: a temporary file, removed however the write ends.
    std::unique_ptr<platform::WritingInFolder> writing;
    // Declared after the archive and the folder guard, so it is destroyed before them: the file is
    // still there during commit and is gone before the guard is released. An empty path means that
    // this write made no file.
    struct RemovedAtEnd {
        QString path;
        ~RemovedAtEnd()
        {
            if (!path.isEmpty())
                QFile::remove(path);
        }
    } content;
    // The last index is compared, so with the default limit 500001 cells still stay in memory and
    // 500002 go to a file. A caller that has set CONTENTinFILE supplies fContentFile itself; it is
    // used as it is and not removed here.
    if (!CONTENTinFILE && datasetIN->sData.size() - 1 > limits.memoryUpperIndex) {
        // Held by the outer pointer, so it lasts until the function ends and not just to the end
        // of this block.
        writing = std::make_unique<platform::WritingInFolder>(folder);
        QFile file(platform::markedName(folder, QStringLiteral("xml")));
        // Only its owner may read it: it holds the whole table.
        if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly, QFileDevice::ReadOwner | QFileDevice::WriteOwner))
            throw std::runtime_error(
                ("cannot create a temporary file for the content: " + file.errorString()).toStdString());
        // Noted as soon as the file exists, so that it is removed even when writing the content
        // throws.
        content.path = fContentFile = file.fileName();
        // Only the name and the permissions were needed; ODSmaakContentfile opens the file again
        // by its path.
        file.close();
        ODSmaakContentfile();
        // Set only after the content is complete, so the branch below never packs half a document.
        CONTENTinFILE = true;
    }
    if (!CONTENTinFILE)
        zip.addBytes(QStringLiteral("content.xml"), ODSmaakContent(), platform::ZipArchive::Method::Deflate);
    else
        zip.addFile(QStringLiteral("content.xml"), fContentFile);
    stopIfCancelled();
    // Answers with a value where stopIfCancelled throws. It looks at this object's flag and at the
    // current task's token; without a token the flag alone decides.
    zip.setCancelCheck([this] {
        return cancel.load(std::memory_order_acquire) ||
               (platform::currentCancelToken() && platform::currentCancelToken()->requested());
    });
    zip.commit([] { throw platform::Cancelled(); });
}

// No line end may follow: the member must hold the bare type. The manifest repeats the same text
// for "/", so the two have to change together.
QByteArray ODSwrite::ODSmaakMinetype() { return QByteArrayLiteral("application/vnd.oasis.opendocument.spreadsheet"); }

// The entries mirror the members added in maakODSbestand; a new member there needs a line here as
// well.
QByteArray ODSwrite::ODSmaakManifest()
{
    QByteArray m;
    m += odstext::kDeclaration;
    m += kCrLf;
    m += "<manifest:manifest xmlns:manifest=\"urn:oasis:names:tc:opendocument:xmlns:manifest:1.0\" "
         "manifest:version=\"1.2\">";
    m += kCrLf;
    // Neither the manifest itself nor "mimetype" is listed: ODF 1.2 forbids both.
    const char* entries[][2] = {
        {"/", "application/vnd.oasis.opendocument.spreadsheet"},
        {"styles.xml", "text/xml"},
        {"content.xml", "text/xml"},
        {"meta.xml", "text/xml"},
    };
    for (const auto& e : entries) {
        m += "<manifest:file-entry manifest:full-path=\"";
        m += e[0];
        m += "\" manifest:media-type=\"";
        m += e[1];
        m += "\"/>";
        m += kCrLf;
    }
    m += "</manifest:manifest>";
    return m;
}

QByteArray ODSwrite::ODSmaakMetaXML()
{
    // Converted because the stamp ends in a fixed "Z": a clock that gives 15:07:09 at one hour
    // ahead of UTC on 5 March 2024 yields "2024-03-05T14:07:09Z".
    const QDateTime t = now().toUTC();
    const QByteArray stamp = QByteArray::number(t.date().year()) +
                             t.toString(QStringLiteral("-MM-ddTHH:mm:ssZ")).toLatin1();
    QByteArray m;
    const auto line = [&m](const QByteArray& l) {
        m += l;
        m += kCrLf;
    };
    line(odstext::kDeclaration);
    line(
        "<office:document-meta xmlns:office=\"urn:oasis:names:tc:opendocument:xmlns:office:1.0\" "
        "xmlns:meta=\"urn:oasis:names:tc:opendocument:xmlns:meta:1.0\" xmlns:dc=\"" ODS_NS_DC
        "\" "
        "xmlns:xlink=\"" ODS_NS_XLINK "\" office:version=\"1.2\">");
    line("<office:meta>");
    line("<meta:generator>Veltrano</meta:generator>");
    line("<meta:initial-creator>Veltrano</meta:initial-creator>");
    line("<dc:creator>Veltrano</dc:creator>");
    line("<meta:creation-date>" + stamp + "</meta:creation-date>");
    line("<dc:date>" + stamp + "</dc:date>");
    line("</office:meta>");
    // Added without the helper, so the document ends without a line break.
    m += "</office:document-meta>";
    return m;
}

QByteArray ODSwrite::ODSmaakStyles()
{
    // The content document refers to "Default", "N0" and "mp1" by name, so renaming one here means
    // changing kHead too.
    static const char* const lines[] = {
        odstext::kDeclaration,
        "<office:document-styles " ODS_ROOT_NAMESPACES " office:version=\"1.2\">",
        "<office:font-face-decls>",
        "<style:font-face style:name=\"Calibri\" svg:font-family=\"Calibri\"/>",
        "</office:font-face-decls>",
        "<office:styles>",
        "<number:number-style style:name=\"N0\">",
        "<number:number number:min-integer-digits=\"1\"/>",
        "</number:number-style>",
        "<style:style style:name=\"Default\" style:family=\"table-cell\" style:data-style-name=\"N0\">",
        "<style:table-cell-properties style:vertical-align=\"automatic\" fo:background-color=\"transparent\"/>",
        "<style:text-properties fo:color=\"#000000\" style:font-name=\"Calibri\" style:font-name-asian=\"Calibri\" "
        "style:font-name-complex=\"Calibri\" fo:font-size=\"11pt\" style:font-size-asian=\"11pt\" "
        "style:font-size-complex=\"11pt\"/>",
        "</style:style>",
        "</office:styles>",
        "<office:automatic-styles>",
        "<style:page-layout style:name=\"pm1\">",
        "<style:page-layout-properties fo:margin-top=\"0.3in\" fo:margin-bottom=\"0.3in\" fo:margin-left=\"0.7in\" "
        "fo:margin-right=\"0.7in\" style:table-centering=\"none\" style:print=\"objects charts drawings\"/>",
        "<style:header-style>",
        "<style:header-footer-properties fo:min-height=\"0.45in\" fo:margin-left=\"0.7in\" fo:margin-right=\"0.7in\" "
        "fo:margin-bottom=\"0in\"/>",
        "</style:header-style>",
        "<style:footer-style>",
        "<style:header-footer-properties fo:min-height=\"0.45in\" fo:margin-left=\"0.7in\" fo:margin-right=\"0.7in\" "
        "fo:margin-top=\"0in\"/>",
        "</style:footer-style>",
        "</style:page-layout>",
        "</office:automatic-styles>",
        "<office:master-styles>",
        "<style:master-page style:name=\"mp1\" style:page-layout-name=\"pm1\">",
        "<style:header/>",
        "<style:header-left style:display=\"false\"/>",
        "<style:footer/>",
        "<style:footer-left style:display=\"false\"/>",
        "</style:master-page>",
        "</office:master-styles>",
        "</office:document-styles>",
    };
    QByteArray s;
    for (const char* l : lines) {
        // The break goes before each line but the first, which leaves none at the end.
        if (!s.isEmpty())
            s += kCrLf;
        s += l;
    }
    return s;
}

QByteArray ODSwrite::escapeXMLdata(QByteArrayView s)
{
    QByteArray out;
    // Room for a few entities; a text with more of them simply grows the array.
    out.reserve(s.size() + 16);
    odstext::appendEscaped(out, s);
    return out;
}

QByteArray ODSwrite::MakeValidUTF8(QByteArray s, bool nulFromC080, QStringConverter::Encoding marked)
{
    if (s.isEmpty())
        return s;
    // A text marked as another encoding is converted only if it decodes without an error;
    // otherwise its bytes are treated as UTF-8 below, and what does not fit is dropped.
    if (marked != QStringConverter::Utf8) {
        QStringDecoder decode(marked);
        // The decoding happens in this conversion to QString, so hasError means something only
        // after it.
        const QString text = decode(s);
        if (!decode.hasError())
            return text.toUtf8();
    }
    platform::celltext::dropInvalidUtf8(s, nulFromC080);
    return s;
}
