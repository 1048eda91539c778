#include "engine/config/config_xml.h"

#include <strings.h>

#include <algorithm>
#include <cfloat>
#include <cstdio>
#include <cstring>
#include <tinyxml.h>

#include "engine/config/config_system.h"
#include "engine/core/debug_printf.h"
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

void XmlReader::Fail(const std::string& message) {
    if (m_failed) return;  // only the first error is kept
    m_failed = true;
    m_error = message;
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
        Fail("xml document is too deep for XML helper");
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
            var->text = text.c_str();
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
constexpr const char* kTooLarge = "the file is larger than 1 MiB";
static_assert(kMaxConfigXmlBytes == 1 << 20);

bool IsXmlSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }
// Names as TinyXML reads them, narrowed to what XML allows (every byte of a
// multi-byte character counts as a letter).
bool IsNameStart(char c) {
    const unsigned char u = static_cast<unsigned char>(c);
    return (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || u == '_' || u >= 0x80;
}
bool IsNameChar(char c) { return IsNameStart(c) || (c >= '0' && c <= '9') || c == '.' || c == '-' || c == ':'; }

// The length of the UTF-8 character at p (1 to 4), or 0 when it is not one: a
// stray continuation byte, a sequence cut short, an overlong form, a surrogate
// or a code point past U+10FFFF.
int Utf8Length(const unsigned char* p, const unsigned char* end) {
    const unsigned c = p[0];
    if (c < 0x80) return 1;
    int n;
    unsigned lowest, first;
    if (c >= 0xC2 && c <= 0xDF) {
        n = 2, lowest = 0x80, first = c & 0x1F;
    } else if (c >= 0xE0 && c <= 0xEF) {
        n = 3, lowest = 0x800, first = c & 0x0F;
    } else if (c >= 0xF0 && c <= 0xF4) {
        n = 4, lowest = 0x10000, first = c & 0x07;
    } else {
        return 0;
    }
    if (end - p < n) return 0;
    unsigned code = first;
    for (int i = 1; i < n; ++i) {
        if ((p[i] & 0xC0) != 0x80) return 0;
        code = (code << 6) | (p[i] & 0x3F);
    }
    if (code < lowest || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return 0;
    return n;
}

class XmlTextCheck {
public:
    XmlTextCheck(const char* text, XmlTextProblem* problem)
        : m_text(text), m_end(text + std::strlen(text)), m_problem(problem) {}

    // Every byte a UTF-8 character.
    bool RunUtf8() {
        const auto* bytes = reinterpret_cast<const unsigned char*>(m_text);
        const auto* bytesEnd = reinterpret_cast<const unsigned char*>(m_end);
        for (const unsigned char* p = bytes; p < bytesEnd;) {
            const int n = Utf8Length(p, bytesEnd);
            if (n == 0) {
                char reason[48];
                std::snprintf(reason, sizeof reason, "not UTF-8 (byte 0x%02X)", *p);
                return Fail(reinterpret_cast<const char*>(p), reason);
            }
            p += n;
        }
        return true;
    }

    bool Run() {
        const char* p = m_text;
        if (Starts(p, "\xEF\xBB\xBF")) p += 3;  // byte order mark
        int depth = 0;
        while (p < m_end) {
            if (*p != '<') {
                if (depth == 0 && !IsXmlSpace(*p)) return Fail(p, "text outside any element");
                ++p;
            } else if (Starts(p, "<!--")) {
                if (!(p = Past(p, 4, "-->", "comment not closed"))) return false;
            } else if (Starts(p, "<![CDATA[")) {
                if (depth == 0) return Fail(p, "character data outside any element");
                if (!(p = Past(p, 9, "]]>", "character data not closed"))) return false;
            } else if (Starts(p, "<!DOCTYPE") && depth == 0) {
                if (!(p = DocumentType(p))) return false;
            } else if (p[1] == '!') {
                return Fail(p, "markup '<!' that is no comment, character data or document type");
            } else if (p[1] == '?') {
                // TinyXML ends it at its first '>'.
                const char* close = IsNameStart(p[2]) ? std::strchr(p + 2, '>') : nullptr;
                if (!close || close[-1] != '?') return Fail(p, "processing instruction not closed by its first '>'");
                p = close + 1;
            } else if (p[1] == '/') {
                const char* at = p;
                p = Name(p + 2);
                if (p == at + 2) return Fail(at, "'</' without a name");
                while (IsXmlSpace(*p)) ++p;
                if (*p != '>') return Fail(at, "end tag not closed");
                if (depth == 0) return Fail(at, "end tag without a start tag");
                --depth;
                ++p;
            } else if (IsNameStart(p[1])) {
                bool empty = false;
                if (!(p = StartTag(p, &empty))) return false;
                if (!empty && ++depth > kMaxXmlParseDepth) return Fail(p - 1, "xml document is too deep for XML helper");
            } else {
                return Fail(p, "'<' that starts no tag");
            }
        }
        return true;
    }

private:
    bool Fail(const char* at, const char* reason) {
        if (m_problem) {
            m_problem->reason = reason;
            m_problem->line = 1 + static_cast<int>(std::count(m_text, at, '\n'));
        }
        return false;
    }
    bool Starts(const char* p, const char* prefix) const {
        const size_t n = std::strlen(prefix);
        return static_cast<size_t>(m_end - p) >= n && std::memcmp(p, prefix, n) == 0;
    }
    const char* Name(const char* p) const {
        if (!IsNameStart(*p)) return p;
        while (IsNameChar(*p)) ++p;
        return p;
    }
    // Past the terminator of the construct that starts at open; null (and the
    // reason) when the text ends first.
    const char* Past(const char* open, size_t prefix, const char* terminator, const char* whatIsNotClosed) {
        const char* found = std::strstr(open + prefix, terminator);
        if (found) return found + std::strlen(terminator);
        Fail(open, whatIsNotClosed);
        return nullptr;
    }
    // TinyXML takes the document type to its first '>', so an internal subset
    // (which holds '>' of its own) is cut apart: it is not read.
    const char* DocumentType(const char* open) {
        const char* close = std::strchr(open, '>');
        if (!close) {
            Fail(open, "document type not closed");
            return nullptr;
        }
        const char* subset = static_cast<const char*>(std::memchr(open, '[', static_cast<size_t>(close - open)));
        if (!subset) return close + 1;
        // TinyXML does not expand entities either: their references would reach
        // the settings as text.
        const char* subsetEnd = std::strstr(subset, "]>");
        const char* entity = std::strstr(subset, "<!ENTITY");
        if (entity && (!subsetEnd || entity < subsetEnd))
            Fail(entity, "entity declarations are not read (<!ENTITY in the document type)");
        else
            Fail(subset, "a document type's internal subset is not read");
        return nullptr;
    }
    // A start tag: name, attributes (each after white space, quoted) and '>' or
    // "/>". Returns the position past it.
    const char* StartTag(const char* open, bool* empty) {
        const char* p = Name(open + 1);
        int attributes = 0;
        for (;;) {
            const char* spaceStart = p;
            while (IsXmlSpace(*p)) ++p;
            if (*p == '>') return p + 1;
            if (p[0] == '/' && p[1] == '>') {
                *empty = true;
                return p + 2;
            }
            if (p == spaceStart || !IsNameStart(*p)) break;
            p = Name(p);
            while (IsXmlSpace(*p)) ++p;
            if (*p != '=') break;
            ++p;
            while (IsXmlSpace(*p)) ++p;
            if (*p != '"' && *p != '\'') break;
            const char* close = std::strchr(p + 1, *p);
            if (!close) {
                Fail(p, "attribute value not closed");
                return nullptr;
            }
            if (++attributes > kMaxXmlAttributes) {
                Fail(open, kTooManyAttributes);
                return nullptr;
            }
            p = close + 1;
        }
        Fail(p, "malformed start tag (attributes are name=\"value\", apart)");
        return nullptr;
    }

    const char* m_text;
    const char* m_end;
    XmlTextProblem* m_problem;
};

}  // namespace

bool CheckXmlText(const char* text, XmlTextProblem* problem) {
    if (problem) *problem = XmlTextProblem{};
    return text && XmlTextCheck(text, problem).Run();
}

bool LoadConfigXmlText(const char* text, const char* sourceName, std::string* error, ConfigXmlReport_s* report) {
    if (error) error->clear();
    ConfigXmlReport_s unusedReport;
    if (!report) report = &unusedReport;
    *report = ConfigXmlReport_s{};
    if (!text || !*text) {
        if (error) *error = "empty file";
        return false;
    }
    if (std::strlen(text) > kMaxConfigXmlBytes) {
        if (error) *error = kTooLarge;
        return false;
    }
    // Config.xml is UTF-8 (other XML may name its encoding).
    XmlTextProblem problem;
    if (!XmlTextCheck(text, &problem).RunUtf8() || !CheckXmlText(text, &problem)) {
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
    if (error && reader.Failed()) *error = reader.GetError();
    return true;
}

// ---------------------------------------------------------------------------
// Reading the file

namespace {

// Through the mount manager: the packs first, then the disk. A file larger than
// a Config.xml may be is not read at all. On failure reason says why.
bool ReadWholeText(const char* path, std::string& out, const char** reason) {
    out.clear();
    orm::MountManager_c* mounts = orm::GetMountManager();
    orm::Stream_c* stream = mounts && path ? mounts->OpenRead(path, orm::kShareRead, 0) : nullptr;
    const i64 size = stream ? stream->Size() : 0;
    *reason = "cannot read file";
    if (size > static_cast<i64>(kMaxConfigXmlBytes)) {
        *reason = kTooLarge;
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
    const char* unread = nullptr;
    if (!ReadWholeText(path, text, &unread)) {
        if (error) *error = unread;
        return false;
    }
    // The text is read as UTF-8 up to its end: a UTF-16 file (whose every
    // other byte is 0) would be cut at its first character.
    const unsigned char* bytes = reinterpret_cast<const unsigned char*>(text.data());
    const bool utf16 =
        text.size() >= 2 && ((bytes[0] == 0xFF && bytes[1] == 0xFE) || (bytes[0] == 0xFE && bytes[1] == 0xFF));
    const size_t nul = text.find('\0');
    if (utf16 || nul != std::string::npos) {
        if (error) *error = utf16 ? "the file is UTF-16; Config.xml is read as UTF-8" : "the file holds a NUL byte";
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
        DebugPrintf("%s%s: %s: the file is not used, the defaults hold\n", m_path.c_str(), where.c_str(),
                    m_lastError.c_str());
    }
    for (const auto& [element, line] : report.unusedElements)
        DebugPrintf("%s line %d: element <%s> was not used (settings belong in namespace elements)\n", m_path.c_str(),
                    line, element.c_str());
    if (report.moreUnused > 0)
        DebugPrintf("%s: %d more top-level elements were not used\n", m_path.c_str(), report.moreUnused);
    return loaded;
}

}  // namespace orm
