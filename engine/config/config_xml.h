// Config.xml: declarations of configuration variables with their defaults,
// ranges and display hints, parsed with TinyXML and walked with XmlReader.
#pragma once
#include <array>
#include <cstddef>
#include <string>
#include <utility>
#include <vector>

#include "engine/core/types.h"

class TiXmlNode;
class TiXmlElement;

// TinyXML parses (and frees) nested elements recursively, looks every attribute
// of an element up among those before it, passes over what it does not
// understand and, where a text ends inside a construct, may stop without a
// word: a file with a hundred thousand levels would exhaust the stack, one
// element with many attributes take time with the square of their count, text
// outside the elements, an unclosed comment or declaration at the top or a
// document type with an internal subset silently drop the rest of the file,
// and in UTF-8 a character cut short at the end of the text makes it read past
// the end. A character reference runs to the next ';' wherever that is, so one
// left open ("&#65 <string .../> ... &#233;") turns everything up to a later
// reference, markup too, into one character. So readers check the text first,
// in one pass that follows TinyXML's own reading (its encoding detection,
// unquoted attribute values, character references, unknown markup): what
// TinyXML reads whole passes when its elements nest at most kMaxXmlParseDepth
// deep, carry at most kMaxXmlAttributes attributes, any document type has no
// internal subset and no character reference runs over the '<' or the quote
// that ends its text; what TinyXML reports as an error passes too, for TinyXML
// to report, unless such a reference came first; the rest is refused with its
// reason and line.
constexpr int kMaxXmlParseDepth = 1024;
constexpr int kMaxXmlAttributes = 256;
struct XmlTextProblem {
    std::string reason;
    int line = 0;
};
// True when text may be handed to TinyXML; otherwise problem (when given) says
// why and on which line.
bool CheckXmlText(const char* text, XmlTextProblem* problem = nullptr);

// The largest Config.xml that is read: its settings, and TinyXML's document of
// it, stay in memory, and a real one is a few kilobytes.
constexpr size_t kMaxConfigXmlBytes = 1 << 20;

// A cursor over a parsed document. It keeps the first error it meets; from then
// on every operation delivers nothing (null, 0 or the default).
class XmlReader {
public:
    static constexpr int kMaxDepth = 128;

    XmlReader(TiXmlNode* document, const char* sourceName);

    // Enters the next child element of the current level (the first one when no
    // child has been visited yet); returns its name, or null when there is none.
    const char* NextElement();
    // Goes back up to the parent; false at the top.
    bool Leave();

    const char* FirstAttributeName();
    std::string FirstAttributeString();
    int FirstAttributeInt();
    float FirstAttributeFloat();

    std::string AttributeString(const char* name);
    int AttributeInt(const char* name);
    float AttributeFloat(const char* name);

    std::string AttributeStringOr(const char* name, const std::string& fallback);
    int AttributeIntOr(const char* name, int fallback);
    float AttributeFloatOr(const char* name, float fallback);

    // Whether the current element carries the attribute (sets no error).
    bool HasAttribute(const char* name);

    bool Failed() const { return m_failed; }
    const std::string& GetError() const { return m_error; }
    // The element the first error was met at (null when there was none).
    const TiXmlElement* GetErrorElement() const { return m_errorElement; }
    const std::string& GetSourceName() const { return m_sourceName; }
    int GetDepth() const { return m_depth; }

private:
    void Fail(const std::string& message, const TiXmlElement* at);
    void Fail(const std::string& message) { Fail(message, m_current); }
    // The current element, or null after setting "no active xml element".
    TiXmlElement* Active();

    TiXmlNode* m_document;
    TiXmlElement* m_current = nullptr;
    std::array<TiXmlNode*, kMaxDepth> m_stack{};
    int m_depth = 0;
    bool m_childBelow = false;  // m_stack[m_depth + 1] holds the child last visited
    bool m_failed = false;
    const TiXmlElement* m_errorElement = nullptr;
    std::string m_sourceName;
    std::string m_error;
};

// Walks the children of the reader's current level, entering namespaces and
// variables into the configuration system under the namespace path.
void ParseConfigElement(XmlReader& reader, const std::string& nsPath);

// What a load did not use, for the loader's message.
struct ConfigXmlReport_s {
    int errorLine = 0;  // the line of a parse error (0: none or unknown)
    // Top-level elements that are neither namespaces nor variables, with their
    // lines: they and everything inside them set nothing. The first
    // kMaxNamedUnused are named, the rest only counted.
    static constexpr int kMaxNamedUnused = 10;
    std::vector<std::pair<std::string, int>> unusedElements;
    int moreUnused = 0;
    // Where the walk stopped at an element it could not take (0: it did not):
    // the element's line and its start tag as the file has it (its name and
    // first attribute).
    int walkErrorLine = 0;
    std::string walkErrorElement;
};

// Loads a Config.xml text into the configuration system. False for an empty text,
// one larger than kMaxConfigXmlBytes, one CheckXmlText refuses or one that is not
// well-formed XML; then nothing is entered and, when error is given, it receives
// the reason (TinyXML's description for what TinyXML finds). Errors met while walking end the walk
// early (what was entered stays); the reader's error goes to error too.
bool LoadConfigXmlText(const char* text, const char* sourceName, std::string* error = nullptr,
                       ConfigXmlReport_s* report = nullptr);
// Reads the file whole and loads it; false when it is missing, empty, larger than
// kMaxConfigXmlBytes (not read at all) or malformed. A file with a NUL byte is
// not read (the text would end there, the rest unread), nor a UTF-16 one.
bool LoadConfigXml(const char* path, std::string* error = nullptr, ConfigXmlReport_s* report = nullptr);

namespace orm {

// The engine's small loader object: it remembers the path it loads.
class ConfigXmlLoader_c {
public:
    explicit ConfigXmlLoader_c(const char* path) : m_path(path) {}
    bool Exists() const;
    // Loads the file. A file that cannot be read says so in one line of the
    // debug output (the file, the line and the reason) and changes nothing, so
    // the defaults hold; each top-level element that sets nothing is named too,
    // and so is the element that ended the walk early (its line, its start tag
    // and the reason: the settings after it are not read).
    bool Load();
    const std::string& GetPath() const { return m_path; }
    const std::string& GetLastError() const { return m_lastError; }

private:
    std::string m_path;
    std::string m_lastError;
};

}  // namespace orm
