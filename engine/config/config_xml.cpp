#include "engine/config/config_xml.h"

#include <strings.h>

#include <algorithm>
#include <cctype>
#include <cfloat>
#include <cstdio>
#include <cstring>
#include <string_view>
#include <tinyxml.h>
#include <vector>

#include "engine/config/config_system.h"
#include "engine/core/debug_printf.h"
#include "engine/core/std_string.h"
#include "engine/file/mount_manager.h"

namespace {

// Doubles beyond the single-precision range become its largest finite value
// instead of an undefined conversion.
float NarrowToFloat(double d) {
    if (d > static_cast<double>(FLT_MAX)) return FLT_MAX;
    if (d < -static_cast<double>(FLT_MAX)) return -FLT_MAX;
    return static_cast<float>(d);
}

}  // namespace

// ---------------------------------------------------------------------------
// XmlReader

XmlReader::XmlReader(TiXmlNode* document, const char* sourceName)
    : m_document(document), m_sourceName(sourceName ? sourceName : "") {
    m_stack[0] = document;
}

void XmlReader::Fail(const std::string& message, const TiXmlElement* at) {
    if (m_failed) return;  // only the first error is kept
    m_failed = true;
    m_error = message;
    m_errorElement = at;
}

TiXmlElement* XmlReader::Active() {
    if (m_failed) return nullptr;
    if (!m_current) Fail("no active xml element");
    return m_current;
}

const char* XmlReader::NextElement() {
    if (m_failed || !m_document) return nullptr;
    TiXmlElement* next = m_childBelow ? m_stack[m_depth + 1]->NextSiblingElement()
                                      : m_stack[m_depth]->FirstChildElement();
    if (!next) return nullptr;
    if (m_depth + 1 >= kMaxDepth) {
        Fail("xml document is too deep for XML helper", next);
        return nullptr;
    }
    m_stack[++m_depth] = next;
    m_childBelow = false;
    m_current = next;
    return next->Value();
}

bool XmlReader::Leave() {
    if (m_depth <= 0) return false;
    --m_depth;
    m_childBelow = true;  // the element just left is now the last child visited
    m_current = m_depth > 0 ? m_stack[m_depth]->ToElement() : nullptr;
    return true;
}

const char* XmlReader::FirstAttributeName() {
    TiXmlElement* e = Active();
    if (!e) return nullptr;
    const TiXmlAttribute* a = e->FirstAttribute();
    if (!a) {
        Fail("element contains no attributes\n");
        return nullptr;
    }
    return a->Name();
}

std::string XmlReader::FirstAttributeString() {
    TiXmlElement* e = Active();
    if (!e) return {};
    const TiXmlAttribute* a = e->FirstAttribute();
    if (!a) {
        Fail("expected string attribute\n");
        return {};
    }
    return a->ValueStr();
}

int XmlReader::FirstAttributeInt() {
    TiXmlElement* e = Active();
    if (!e) return 0;
    const TiXmlAttribute* a = e->FirstAttribute();
    int v = 0;
    if (!a || a->QueryIntValue(&v) != TIXML_SUCCESS) {
        Fail("expected int attribute\n");
        return 0;
    }
    return v;
}

float XmlReader::FirstAttributeFloat() {
    TiXmlElement* e = Active();
    if (!e) return 0.0f;
    const TiXmlAttribute* a = e->FirstAttribute();
    double v = 0.0;
    if (!a || a->QueryDoubleValue(&v) != TIXML_SUCCESS) {
        Fail("expected float attribute\n");
        return 0.0f;
    }
    return NarrowToFloat(v);
}

std::string XmlReader::AttributeString(const char* name) {
    TiXmlElement* e = Active();
    if (!e) return {};
    const char* v = e->Attribute(name);
    if (!v) {
        Fail(std::string("expected string attribute - ") + name + "\n");
        return {};
    }
    return v;
}

int XmlReader::AttributeInt(const char* name) {
    TiXmlElement* e = Active();
    if (!e) return 0;
    int v = 0;
    if (e->QueryIntAttribute(name, &v) != TIXML_SUCCESS) {
        Fail(std::string("expected int attribute - ") + name + "\n");
        return 0;
    }
    return v;
}

float XmlReader::AttributeFloat(const char* name) {
    TiXmlElement* e = Active();
    if (!e) return 0.0f;
    double v = 0.0;
    if (e->QueryDoubleAttribute(name, &v) != TIXML_SUCCESS) {
        Fail(std::string("expected float attribute - ") + name + "\n");
        return 0.0f;
    }
    return NarrowToFloat(v);
}

std::string XmlReader::AttributeStringOr(const char* name, const std::string& fallback) {
    if (m_failed || !m_current) return fallback;
    const char* v = m_current->Attribute(name);
    return v ? std::string(v) : fallback;
}

int XmlReader::AttributeIntOr(const char* name, int fallback) {
    if (m_failed || !m_current) return fallback;
    int v = 0;
    return m_current->QueryIntAttribute(name, &v) == TIXML_SUCCESS ? v : fallback;
}

float XmlReader::AttributeFloatOr(const char* name, float fallback) {
    if (m_failed || !m_current) return fallback;
    double v = 0.0;
    return m_current->QueryDoubleAttribute(name, &v) == TIXML_SUCCESS ? NarrowToFloat(v) : fallback;
}

bool XmlReader::HasAttribute(const char* name) {
    return !m_failed && m_current && m_current->Attribute(name) != nullptr;
}

// ---------------------------------------------------------------------------
// The walk

namespace {

constexpr const char* kPlatformName = "win";

bool IsAcceptedNamespace(const char* element) {
    return std::strcmp(element, "namespace") == 0 ||
           (std::strncmp(element, kPlatformName, std::strlen(kPlatformName)) == 0 &&
            std::strcmp(element + std::strlen(kPlatformName), "namespace") == 0);
}

int VariableKind(const char* element) {
    if (strcasecmp(element, "string") == 0) return orm::kConfigString;
    if (strcasecmp(element, "bool") == 0) return orm::kConfigBool;
    if (strcasecmp(element, "int") == 0) return orm::kConfigInt;
    if (strcasecmp(element, "uint") == 0) return orm::kConfigUInt;
    if (strcasecmp(element, "float") == 0) return orm::kConfigFloat;
    return -1;
}

// Where a namespace element puts its variables: its Name below the namespace
// of the element around it. The namespace is made (and its path walked) once,
// at its first variable, so that a file of many variables or nested namespaces
// with long names takes time in proportion to its length; one without variables
// makes none.
struct NamespaceScope {
    const NamespaceScope* outer = nullptr;
    std::string path;  // below outer's namespace, split at '/' as the configuration does
    mutable orm::ConfigNamespace_c* ns = nullptr;

    orm::ConfigNamespace_c* Get(orm::ConfigSystem_c* config) const {
        if (!ns) ns = config->CreateNamespace(path.c_str(), outer ? outer->Get(config) : nullptr);
        return ns;
    }
};

// One variable element; the reader's current element is the variable.
void ParseVariable(XmlReader& reader, int kind, const NamespaceScope& scope) {
    orm::ConfigSystem_c* config = orm::GetConfigSystem();
    const char* nameText = reader.FirstAttributeName();
    if (!nameText || !config) return;
    const std::string name = nameText;

    // The value is read before the variable is made, so a value that does not
    // parse leaves no half-made variable behind.
    std::string text;
    i32 intValue = 0;
    f32 floatValue = 0.0f;
    switch (kind) {
        case orm::kConfigString:
            text = reader.FirstAttributeString();
            break;
        case orm::kConfigBool: {
            const std::string s = reader.FirstAttributeString();
            if (strcasecmp(s.c_str(), "true") == 0)
                intValue = 1;
            else if (strcasecmp(s.c_str(), "false") == 0)
                intValue = 0;
            else
                intValue = reader.FirstAttributeInt() != 0 ? 1 : 0;
            break;
        }
        case orm::kConfigInt:
        case orm::kConfigUInt:
            intValue = reader.FirstAttributeInt();
            break;
        case orm::kConfigFloat:
            floatValue = reader.FirstAttributeFloat();
            break;
    }
    if (reader.Failed()) return;

    orm::ConfigVar_c* var = config->CreateVarIn(name.c_str(), scope.Get(config));
    switch (kind) {
        case orm::kConfigString:
            var->type = orm::kConfigString;
            // Whole, a NUL from "&#0;" too: a reader that takes the text up to
            // its first NUL can then tell that it would read less than is set.
            var->text.Assign(text.data(), static_cast<int>(text.size()));
            break;
        case orm::kConfigBool:
            var->type = orm::kConfigBool;
            var->value.i = intValue;
            break;
        case orm::kConfigInt:
            var->SetIntRange(-2147483647, 2147483647);
            var->value.i = intValue;
            var->step.i = 1;
            break;
        case orm::kConfigUInt:
            var->SetUIntRange(0, 2147483647);
            var->value.i = intValue;
            var->step.i = 1;
            break;
        case orm::kConfigFloat:
            var->SetFloatRange(-FLT_MAX, FLT_MAX);
            var->value.f = floatValue;
            var->step.f = 1.0f;
            break;
    }

    var->editable = reader.AttributeIntOr("edit", 0) != 0;
    var->visible = var->editable || reader.AttributeIntOr("display", 0) != 0;
    var->description = reader.AttributeStringOr("desc", "").c_str();
    if (reader.HasAttribute("format")) var->SetFormat(reader.AttributeStringOr("format", "").c_str());
    var->scale = reader.AttributeFloatOr("scale", 1.0f);

    const bool hasMin = reader.HasAttribute("min");
    const bool hasMax = reader.HasAttribute("max");
    if (kind == orm::kConfigFloat)
        var->step.f = reader.AttributeFloatOr("step", var->step.f);
    else
        var->step.i = reader.AttributeIntOr("step", var->step.i);
    if (!hasMin && !hasMax) return;
    if (hasMin != hasMax) {
        config->DeleteVar(var);
        return;
    }
    if (kind == orm::kConfigInt || kind == orm::kConfigUInt) {
        i32 min = reader.AttributeIntOr("min", var->rangeMin.i);
        i32 max = reader.AttributeIntOr("max", var->rangeMax.i);
        if (kind == orm::kConfigUInt) {
            if (min < 1) min = 0;
            if (max < 1) max = 0;
        }
        if (max < min) {
            config->DeleteVar(var);
        } else if (kind == orm::kConfigInt) {
            var->SetIntRange(min, max);
        } else {
            var->SetUIntRange(static_cast<u32>(min), static_cast<u32>(max));
        }
    } else if (kind == orm::kConfigFloat) {
        f32 min = reader.AttributeFloatOr("min", var->rangeMin.f);
        f32 max = reader.AttributeFloatOr("max", var->rangeMax.f);
        if (max < min)
            config->DeleteVar(var);
        else
            var->SetFloatRange(min, max);
    }
}

void ParseElements(XmlReader& reader, const NamespaceScope& scope) {
    while (const char* element = reader.NextElement()) {
        if (std::strstr(element, "namespace")) {
            if (IsAcceptedNamespace(element)) {
                const NamespaceScope inner{&scope, reader.AttributeString("Name")};
                if (!reader.Failed()) ParseElements(reader, inner);
            }
        } else {
            const int kind = VariableKind(element);
            if (kind >= 0) ParseVariable(reader, kind, scope);
        }
        if (reader.Failed()) return;
        reader.Leave();
    }
}

}  // namespace

void ParseConfigElement(XmlReader& reader, const std::string& nsPath) {
    ParseElements(reader, NamespaceScope{nullptr, nsPath});
}

namespace {

// The refusals that name a limit.
constexpr const char* kTooManyAttributes = "an element with more than 256 attributes";
static_assert(kMaxXmlAttributes == 256);
// Why a text or file larger than a Config.xml may be is not read.
std::string TooLarge(u64 size) { return orm::TooLargeReason(size, kMaxConfigXmlBytes, "a Config.xml"); }
constexpr const char* kSwallowedMarkup =
    "a character reference not closed by its own ';' runs on to a later one, so the text there swallows markup";

// TinyXML's reading of a text, step by step as TinyXML takes it but without
// recursion, so that what TinyXML will build is known before it builds it.
// The check stops where TinyXML stops: where TinyXML reports an error the
// text passes (TinyXML then reports it); where TinyXML would stop without a
// word, dropping the rest of the file, the text is refused, and so it is
// where a character reference takes markup into one character, and where
// TinyXML would go past the end of the text or past the limits.
class XmlTextCheck {
public:
    XmlTextCheck(const char* text, XmlTextProblem* problem) : m_text(text), m_problem(problem) {}

    bool Run() {
        const char* p = m_text;
        if (Starts(p, "\xEF\xBB\xBF") && !BecomeUtf8()) return false;  // byte order mark
        p = Skip(p);
        for (bool first = true; *p; first = false) {
            // Before anything else TinyXML reports the document empty.
            if (*p != '<')
                return first || Refuse(p, "text outside any element (the rest of the file would not be read)");
            const char* start = p;
            switch (Identify(p)) {
                case Node::kDeclaration: {
                    std::string encoding;
                    p = Declaration(p, &encoding);
                    if (!p) return m_refused ? false : Refuse(start, "XML declaration not read to its '>'");
                    // The first declaration settles the encoding: none, or
                    // UTF-8, is UTF-8; any other is read byte by byte.
                    if (m_encoding == Encoding::kUnknown) {
                        const char* name = encoding.c_str();
                        if (!*name || StartsNoCase(name, "UTF-8") || StartsNoCase(name, "UTF8")) {
                            if (!BecomeUtf8()) return false;
                        } else {
                            m_encoding = Encoding::kLegacy;
                        }
                    }
                    break;
                }
                case Node::kComment:
                    if (!(p = Past(p + 4, "-->"))) return Refuse(start, "comment not closed");
                    break;
                case Node::kCharacterData:
                    if (!(p = Past(p + 9, "]]>"))) return Refuse(start, "character data not closed");
                    break;
                case Node::kUnknown:
                    if (!(p = Past(p + 1, ">"))) return Refuse(start, "markup '<' not closed by a '>'");
                    if (Starts(start, "<!DOCTYPE") && !DocumentType(start, p)) return false;
                    break;
                case Node::kElement:
                    if (!(p = Element(p))) return !m_refused;
                    break;
            }
            p = Skip(p);
        }
        return true;
    }

private:
    enum class Encoding { kUnknown, kUtf8, kLegacy };
    enum class Node { kDeclaration, kComment, kCharacterData, kUnknown, kElement };

    bool Refuse(const char* at, const char* reason) {
        m_refused = true;
        if (m_problem) {
            m_problem->reason = reason;
            m_problem->line = 1 + static_cast<int>(std::count(m_text, at, '\n'));
        }
        return false;
    }

    static bool IsSpace(char c) {
        return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
    }
    // Letters as TinyXML tells them: ASCII letters, and every byte from 127 up.
    static bool IsLetter(char c) {
        const unsigned char u = static_cast<unsigned char>(c);
        return u >= 127 || (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z');
    }
    static bool IsNameChar(char c) {
        return IsLetter(c) || (c >= '0' && c <= '9') || c == '_' || c == '-' || c == '.' || c == ':';
    }
    static bool Starts(const char* p, const char* prefix) {
        while (*prefix && *p == *prefix) ++p, ++prefix;
        return *prefix == 0;
    }
    static bool StartsNoCase(const char* p, const char* prefix) {
        auto lower = [](char c) { return std::tolower(static_cast<unsigned char>(c)); };
        while (*prefix && *p && lower(*p) == lower(*prefix)) ++p, ++prefix;
        return *prefix == 0;
    }
    // Past the first terminator at or after p; null when the text ends first.
    static const char* Past(const char* p, const char* terminator) {
        const char* found = std::strstr(p, terminator);
        return found ? found + std::strlen(terminator) : nullptr;
    }

    // Read as UTF-8 from here on. TinyXML then takes a character's bytes as
    // its first byte announces them, so a character cut short at the end of
    // the text would make it read past the end.
    bool BecomeUtf8() {
        m_encoding = Encoding::kUtf8;
        const size_t length = std::strlen(m_text);
        for (size_t back = 1; back <= 3 && back <= length; ++back) {
            const char* p = m_text + length - back;
            if (static_cast<size_t>(CharLength(*p)) > back)
                return Refuse(p, "a character cut short by the end of the file");
        }
        return true;
    }
    int CharLength(char c) const {
        return m_encoding == Encoding::kUtf8 ? TiXmlBase::utf8ByteTable[static_cast<unsigned char>(c)] : 1;
    }

    // White space, and in UTF-8 the byte order mark and the two non-characters
    // U+FFFE and U+FFFF, which TinyXML passes over as white space.
    const char* Skip(const char* p) const {
        for (;;) {
            if (m_encoding == Encoding::kUtf8 && Starts(p, "\xEF") &&
                (Starts(p + 1, "\xBB\xBF") || Starts(p + 1, "\xBF\xBE") || Starts(p + 1, "\xBF\xBF"))) {
                p += 3;
            } else if (IsSpace(*p)) {
                ++p;
            } else {
                return p;
            }
        }
    }
    static const char* Name(const char* p) {
        if (!IsLetter(*p) && *p != '_') return nullptr;
        while (IsNameChar(*p)) ++p;
        return p;
    }
    // What the '<' at p starts, as TinyXML tells.
    static Node Identify(const char* p) {
        if (StartsNoCase(p, "<?xml")) return Node::kDeclaration;
        if (Starts(p, "<!--")) return Node::kComment;
        if (Starts(p, "<![CDATA[")) return Node::kCharacterData;
        if (Starts(p, "<!")) return Node::kUnknown;
        return IsLetter(p[1]) || p[1] == '_' ? Node::kElement : Node::kUnknown;
    }

    // One character of text or of an attribute value (in UTF-8 all the bytes
    // its first announces, which the end of the text never cuts short here);
    // the text it stands for goes to out when given. Null where TinyXML fails.
    const char* Char(const char* p, std::string* out) const {
        const int length = CharLength(*p);
        if (length == 1 && *p == '&') return Entity(p, out);
        if (out) out->append(p, static_cast<size_t>(length));
        return p + length;
    }
    // A reference as TinyXML reads it: a character reference runs to the next
    // ';' in the text, wherever that is, as long as what comes just before
    // that ';' is digits after '#' (hexadecimal digits after 'x').
    static const char* Entity(const char* p, std::string* out) {
        if (p[1] == '#' && p[2]) {
            const bool hex = p[2] == 'x';
            if (hex && !p[3]) return nullptr;
            const char* semicolon = std::strchr(p + (hex ? 3 : 2), ';');
            if (!semicolon) return nullptr;
            unsigned long code = 0;
            unsigned scale = 1;
            for (const char* q = semicolon - 1; *q != (hex ? 'x' : '#'); --q) {
                const unsigned char c = static_cast<unsigned char>(*q);
                if (hex ? !std::isxdigit(c) : !std::isdigit(c)) return nullptr;
                code += scale * static_cast<unsigned>(std::isdigit(c) ? c - '0' : std::tolower(c) - 'a' + 10);
                scale *= hex ? 16 : 10;
            }
            if (out) out->push_back(static_cast<char>(code));
            return semicolon + 1;
        }
        static const std::pair<const char*, char> kNamed[] = {
            {"&amp;", '&'}, {"&lt;", '<'}, {"&gt;", '>'}, {"&quot;", '"'}, {"&apos;", '\''}};
        for (const auto& [name, c] : kNamed) {
            if (Starts(p, name)) {
                if (out) out->push_back(c);
                return p + std::strlen(name);
            }
        }
        return p + 1;  // a lone '&', which TinyXML drops
    }
    // Text up to the terminator; past it, or null where TinyXML fails (which
    // it does too when the terminator ends the text) or the text is refused.
    const char* Text(const char* p, const char* terminator, std::string* out = nullptr) {
        while (*p && !Starts(p, terminator)) {
            const char* next = Char(p, out);
            if (!next) return nullptr;
            // A character reference that is not closed where it stands runs on
            // to the ';' of a later one: the '<' or the closing quote in
            // between, and all the markup after it, become one character.
            if (*p == '&' && std::memchr(p + 1, *terminator, static_cast<size_t>(next - p - 1))) {
                Refuse(p, kSwallowedMarkup);
                return nullptr;
            }
            p = next;
        }
        if (!*p) return nullptr;
        p += std::strlen(terminator);
        return *p ? p : nullptr;
    }
    // name = value, the value quoted or (as TinyXML takes it too) not; past
    // it, or null where TinyXML fails. The name's end goes to nameEnd.
    const char* Attribute(const char* p, const char** nameEnd, std::string* value = nullptr) {
        p = Skip(p);
        if (!*p || !(p = Name(p)) || !*p) return nullptr;
        if (nameEnd) *nameEnd = p;
        p = Skip(p);
        if (*p != '=') return nullptr;
        p = Skip(p + 1);
        if (*p == '"') return Text(p + 1, "\"", value);
        if (*p == '\'') return Text(p + 1, "'", value);
        for (; *p && !IsSpace(*p) && *p != '/' && *p != '>'; ++p) {
            if (*p == '"' || *p == '\'') return nullptr;
            if (value) value->push_back(*p);
        }
        return p;
    }
    // <?xml ...>: its version, encoding and standalone attributes are read as
    // attributes (so a '>' inside their quotes does not end it), anything
    // else is passed over; it ends at the first '>' outside them. Null when
    // the text ends first or an attribute does not read.
    const char* Declaration(const char* p, std::string* encoding) {
        p += 5;
        while (*p) {
            if (*p == '>') return p + 1;
            p = Skip(p);
            if (StartsNoCase(p, "version") || StartsNoCase(p, "standalone")) {
                if (!(p = Attribute(p, nullptr))) return nullptr;
            } else if (StartsNoCase(p, "encoding")) {
                encoding->clear();
                if (!(p = Attribute(p, nullptr, encoding))) return nullptr;
            } else {
                while (*p && *p != '>' && !IsSpace(*p)) ++p;
            }
        }
        return nullptr;
    }
    // TinyXML takes the document type to its first '>' and reads nothing in
    // it, so an internal subset is cut apart and what it declares (entities,
    // attribute defaults) never reaches the settings. An empty one is taken.
    bool DocumentType(const char* open, const char* close) {
        const char* subset = static_cast<const char*>(std::memchr(open, '[', static_cast<size_t>(close - open)));
        if (!subset) return true;
        const char* p = subset + 1;
        while (p < close && IsSpace(*p)) ++p;
        if (*p == ']') return true;
        const char* entity = std::strstr(subset, "<!ENTITY");
        const char* subsetEnd = std::strstr(subset, "]>");
        if (entity && (!subsetEnd || entity < subsetEnd))
            return Refuse(entity, "entity declarations are not read (<!ENTITY in the document type)");
        return Refuse(subset, "a document type's internal subset is not read");
    }

    // An element with everything in it, from the '<' of its start tag; past
    // its end, or null where TinyXML fails or the text is refused.
    const char* Element(const char* p) {
        m_open.clear();
        for (;;) {
            // A start tag.
            p = Skip(p + 1);
            const char* name = p;
            if (!(p = Name(p)) || !*p) return nullptr;
            const std::string_view elementName(name, static_cast<size_t>(p - name));
            m_attributes.clear();
            bool empty = false;
            for (;;) {
                p = Skip(p);
                if (*p == '>') {
                    ++p;
                    break;
                }
                if (*p == '/') {
                    if (p[1] != '>') return nullptr;
                    p += 2;
                    empty = true;
                    break;
                }
                const char* attribute = p;
                const char* nameEnd = nullptr;
                if (!(p = Attribute(p, &nameEnd)) || !*p) return nullptr;
                const std::string_view attributeName(attribute, static_cast<size_t>(nameEnd - attribute));
                // TinyXML refuses an element that repeats an attribute.
                if (std::find(m_attributes.begin(), m_attributes.end(), attributeName) != m_attributes.end())
                    return nullptr;
                if (m_attributes.size() == kMaxXmlAttributes) {
                    Refuse(name - 1, kTooManyAttributes);
                    return nullptr;
                }
                m_attributes.push_back(attributeName);
            }
            if (!empty) {
                if (static_cast<int>(m_open.size()) == kMaxXmlParseDepth) {
                    Refuse(p - 1, "xml document is too deep for XML helper");
                    return nullptr;
                }
                m_open.push_back(elementName);
            }
            // What follows, up to the next start tag or the end of the
            // outermost element.
            for (;;) {
                if (m_open.empty()) return p;
                p = Skip(p);
                if (!*p) return nullptr;
                if (*p != '<') {
                    if (!(p = Text(p, "<"))) return nullptr;
                    --p;  // back to the '<'
                } else if (Starts(p, "</")) {
                    // The end tag of the element open: "</", its name, white
                    // space and '>'.
                    const std::string_view open = m_open.back();
                    if (std::strncmp(p + 2, open.data(), open.size()) != 0) return nullptr;
                    p = Skip(p + 2 + open.size());
                    if (*p != '>') return nullptr;
                    ++p;
                    m_open.pop_back();
                } else {
                    const Node node = Identify(p);
                    if (node == Node::kElement) break;
                    std::string unused;
                    if (node == Node::kDeclaration) {
                        p = Declaration(p, &unused);
                    } else if (node == Node::kCharacterData) {
                        p = Past(p + 9, "]]>");
                        if (p && !*p) p = nullptr;  // TinyXML fails when the text ends there
                    } else {
                        p = Past(p, node == Node::kComment ? "-->" : ">");
                    }
                    if (!p) return nullptr;
                }
            }
        }
    }

    const char* m_text;
    XmlTextProblem* m_problem;
    Encoding m_encoding = Encoding::kUnknown;
    bool m_refused = false;
    std::vector<std::string_view> m_open;        // the names of the elements open, outermost first
    std::vector<std::string_view> m_attributes;  // of the start tag being read
};

}  // namespace

bool CheckXmlText(const char* text, XmlTextProblem* problem) {
    if (problem) *problem = XmlTextProblem{};
    return text && XmlTextCheck(text, problem).Run();
}

namespace {

// An element's start tag with its first attribute, as one line of at most some
// 100 bytes: control characters are written as \xNN and a long value is cut.
std::string StartTagText(const TiXmlElement& element) {
    std::string out = "<";
    auto append = [&out](const char* text, size_t most) {
        const size_t n = strnlen(text, most);
        out += orm::ShownInLine(std::string_view(text, n));
        if (text[n]) out += "...";
    };
    append(element.Value(), 40);
    if (const TiXmlAttribute* a = element.FirstAttribute()) {
        out += ' ';
        append(a->Name(), 40);
        out += "=\"";
        append(a->Value(), 40);
        out += '"';
        if (a->Next()) out += " ...";
    }
    out += '>';
    return out;
}

}  // namespace

bool LoadConfigXmlText(const char* text, const char* sourceName, std::string* error, ConfigXmlReport_s* report) {
    if (error) error->clear();
    ConfigXmlReport_s unusedReport;
    if (!report) report = &unusedReport;
    *report = ConfigXmlReport_s{};
    if (!text || !*text) {
        if (error) *error = "empty file";
        return false;
    }
    if (const size_t length = std::strlen(text); length > kMaxConfigXmlBytes) {
        if (error) *error = TooLarge(length);
        return false;
    }
    XmlTextProblem problem;
    if (!CheckXmlText(text, &problem)) {
        if (error) *error = problem.reason;
        report->errorLine = problem.line;
        return false;
    }
    TiXmlDocument document;
    document.Parse(text, nullptr, TIXML_DEFAULT_ENCODING);
    if (document.Error()) {
        if (error) *error = document.ErrorDesc();
        report->errorLine = document.ErrorRow();
        return false;
    }
    for (const TiXmlElement* e = document.FirstChildElement(); e; e = e->NextSiblingElement()) {
        const char* name = e->Value();
        if (std::strstr(name, "namespace") || VariableKind(name) >= 0) continue;
        if (report->unusedElements.size() < ConfigXmlReport_s::kMaxNamedUnused)
            report->unusedElements.emplace_back(name, e->Row());
        else
            ++report->moreUnused;
    }
    XmlReader reader(&document, sourceName);
    ParseConfigElement(reader, "");
    if (reader.Failed()) {
        if (error) *error = reader.GetError();
        if (const TiXmlElement* at = reader.GetErrorElement()) {
            report->walkErrorLine = at->Row();
            report->walkErrorElement = StartTagText(*at);
        }
    }
    return true;
}

// ---------------------------------------------------------------------------
// Reading the file

namespace {

// Through the mount manager: the packs first, then the disk. A file larger than
// a Config.xml may be is not read at all. On failure reason says why.
bool ReadWholeText(const char* path, std::string& out, std::string* reason) {
    out.clear();
    orm::MountManager_c* mounts = orm::GetMountManager();
    orm::Stream_c* stream = mounts && path ? mounts->OpenRead(path, orm::kShareRead, 0) : nullptr;
    const i64 size = stream ? stream->Size() : 0;
    *reason = "cannot read file";
    if (size > static_cast<i64>(kMaxConfigXmlBytes)) {
        *reason = TooLarge(static_cast<u64>(size)) + "; not read";
    } else if (size > 0) {
        out.resize(static_cast<size_t>(size));
        if (stream->Read(out.data(), static_cast<u32>(size)) != static_cast<u32>(size)) out.clear();
    }
    delete stream;
    return !out.empty();
}

bool FileExists(const char* path) {
    orm::MountManager_c* mounts = orm::GetMountManager();
    return mounts && mounts->Exists(path);
}

}  // namespace

bool LoadConfigXml(const char* path, std::string* error, ConfigXmlReport_s* report) {
    if (report) *report = ConfigXmlReport_s{};
    std::string text;
    std::string unread;
    if (!ReadWholeText(path, text, &unread)) {
        if (error) *error = unread;
        return false;
    }
    // The text ends at its first NUL byte: the rest of the file would go
    // unread, and a UTF-16 file (every other byte 0) be cut at its first
    // character.
    const unsigned char* bytes = reinterpret_cast<const unsigned char*>(text.data());
    const bool utf16 =
        text.size() >= 2 && ((bytes[0] == 0xFF && bytes[1] == 0xFE) || (bytes[0] == 0xFE && bytes[1] == 0xFF));
    const size_t nul = text.find('\0');
    if (utf16 || nul != std::string::npos) {
        if (error) *error = utf16 ? "the file is UTF-16; Config.xml is read as 8-bit text" : "the file holds a NUL byte";
        if (report)
            report->errorLine = 1 + static_cast<int>(std::count(text.begin(), text.begin() + (utf16 ? 0 : nul), '\n'));
        return false;
    }
    return LoadConfigXmlText(text.c_str(), path, error, report);
}

namespace orm {

bool ConfigXmlLoader_c::Exists() const { return FileExists(m_path.c_str()); }

bool ConfigXmlLoader_c::Load() {
    ConfigXmlReport_s report;
    const bool loaded = LoadConfigXml(m_path.c_str(), &m_lastError, &report);
    if (!loaded) {
        const std::string where = report.errorLine > 0 ? " line " + std::to_string(report.errorLine) : "";
        DebugPrintf("%s%s: %s: the file is not used, the defaults hold\n", ShownInLine(m_path).c_str(), where.c_str(),
                    m_lastError.c_str());
    }
    for (const auto& [element, line] : report.unusedElements)
        DebugPrintf("%s line %d: element <%s> was not used (settings belong in namespace elements)\n", m_path.c_str(),
                    line, element.c_str());
    if (report.moreUnused > 0)
        DebugPrintf("%s: %d more top-level elements were not used\n", m_path.c_str(), report.moreUnused);
    if (report.walkErrorLine > 0) {
        std::string reason = m_lastError;
        while (!reason.empty() && reason.back() == '\n') reason.pop_back();
        DebugPrintf("%s line %d: %s: %s; the settings after it are not read\n", m_path.c_str(), report.walkErrorLine,
                    report.walkErrorElement.c_str(), reason.c_str());
    }
    return loaded;
}

}  // namespace orm
