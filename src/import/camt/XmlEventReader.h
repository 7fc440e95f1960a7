// SPDX-License-Identifier: GPL-3.0-or-later
// An event-driven XML reader over expat: input in pieces, three events, the
// byte offset of the current event and the parser's error code.
#pragma once

#include <cstdint>
#include <exception>
#include <string_view>

struct XML_ParserStruct;

class XmlEventReader {
public:
    /// expat's code of a character that is not allowed where it stands.
    static constexpr int kInvalidToken = 4;

    XmlEventReader();
    virtual ~XmlEventReader();
    XmlEventReader(const XmlEventReader&) = delete;
    XmlEventReader& operator=(const XmlEventReader&) = delete;

    /// Hands one piece of input to the parser; isFinal marks the last piece.
    /// Answers false after a parse error. A failure raised inside an event
    /// handler stops the parser and is thrown again from here.
    virtual bool Parse(const char* data, std::int64_t size, bool isFinal);
    /// The parser's error code after a failure (0 when none).
    virtual int ErrorCode() const;
    /// 0-based offset in the whole input of the first byte of the current event.
    virtual std::int64_t CurrentByteIndex() const;
    /// 1-based line of the current event.
    std::int64_t CurrentLineNumber() const;

    /// Which events a derived class handles: "StartElement", "EndElement", "Characters".
    virtual bool IsEventImplemented(std::string_view event) const = 0;
    // Names and text are UTF-8 as the parser hands them over.
    virtual void StartElement(std::string_view name) = 0;
    virtual void EndElement(std::string_view name) = 0;
    virtual void Characters(std::string_view text) = 0;

protected:
    /// An attribute of the element whose start is being handled, by its name
    /// without prefix; empty when the element has none. Only inside StartElement.
    std::string_view Attribute(std::string_view name) const;

private:
    void registerHandlers();
    static void onStart(void* self, const char* name, const char** attributes);
    static void onEnd(void* self, const char* name);
    static void onCharacters(void* self, const char* text, int length);
    template <typename F>
    void guarded(F&& f);

    XML_ParserStruct* parser_;
    bool registered_ = false;
    const char** attributes_ = nullptr;
    std::exception_ptr failure_;
};
