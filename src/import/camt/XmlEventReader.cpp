// SPDX-License-Identifier: GPL-3.0-or-later
#include "import/camt/XmlEventReader.h"

#include <cstring>
#include <new>

#include <expat.h>

namespace {
// An encoding expat does not know (windows-1252, say) is read byte for byte:
// the camt reader hides every byte above 127 behind the declaration, so the
// parser never has to decode one.
int XMLCALL singleByteEncoding(void*, const XML_Char*, XML_Encoding* info)
{
    for (int i = 0; i < 256; ++i)
        info->map[i] = i;
    info->data = nullptr;
    info->convert = nullptr;
    info->release = nullptr;
    return XML_STATUS_OK;
}
}  // namespace

XmlEventReader::XmlEventReader() : parser_(XML_ParserCreate(nullptr))
{
    if (!parser_)
        throw std::bad_alloc();
    XML_SetUserData(parser_, this);
    XML_SetUnknownEncodingHandler(parser_, singleByteEncoding, nullptr);
}

XmlEventReader::~XmlEventReader() { XML_ParserFree(parser_); }

void XmlEventReader::registerHandlers()
{
    // Virtual calls are only safe once the derived object exists, so this waits for the first piece.
    registered_ = true;
    XML_SetStartElementHandler(parser_, IsEventImplemented("StartElement") ? &XmlEventReader::onStart : nullptr);
    XML_SetEndElementHandler(parser_, IsEventImplemented("EndElement") ? &XmlEventReader::onEnd : nullptr);
    XML_SetCharacterDataHandler(parser_, IsEventImplemented("Characters") ? &XmlEventReader::onCharacters : nullptr);
}

bool XmlEventReader::Parse(const char* data, std::int64_t size, bool isFinal)
{
    if (!registered_)
        registerHandlers();
    const XML_Status status = XML_Parse(parser_, data, static_cast<int>(size), isFinal ? 1 : 0);
    if (failure_) {
        std::exception_ptr f = failure_;
        failure_ = nullptr;
        std::rethrow_exception(f);
    }
    return status != XML_STATUS_ERROR;
}

int XmlEventReader::ErrorCode() const { return static_cast<int>(XML_GetErrorCode(parser_)); }

std::int64_t XmlEventReader::CurrentByteIndex() const
{
    return static_cast<std::int64_t>(XML_GetCurrentByteIndex(parser_));
}

std::int64_t XmlEventReader::CurrentLineNumber() const
{
    return static_cast<std::int64_t>(XML_GetCurrentLineNumber(parser_));
}

// No exception may pass through expat's C frames: keep it, stop the parser, rethrow in Parse.
template <typename F>
void XmlEventReader::guarded(F&& f)
{
    if (failure_)
        return;
    try {
        f();
    } catch (...) {
        failure_ = std::current_exception();
        XML_StopParser(parser_, XML_FALSE);
    }
}

void XmlEventReader::onStart(void* self, const char* name, const char** attributes)
{
    auto* r = static_cast<XmlEventReader*>(self);
    r->attributes_ = attributes;
    r->guarded([&] { r->StartElement(std::string_view(name)); });
    r->attributes_ = nullptr;
}

std::string_view XmlEventReader::Attribute(std::string_view name) const
{
    if (!attributes_)
        return {};
    for (const char** a = attributes_; a[0] && a[1]; a += 2) {
        std::string_view n(a[0]);
        const auto colon = n.rfind(':');
        if (colon != std::string_view::npos)
            n.remove_prefix(colon + 1);
        if (n == name)
            return a[1];
    }
    return {};
}

void XmlEventReader::onEnd(void* self, const char* name)
{
    auto* r = static_cast<XmlEventReader*>(self);
    r->guarded([&] { r->EndElement(std::string_view(name)); });
}

void XmlEventReader::onCharacters(void* self, const char* text, int length)
{
    auto* r = static_cast<XmlEventReader*>(self);
    r->guarded([&] { r->Characters(std::string_view(text, static_cast<std::size_t>(length))); });
}
