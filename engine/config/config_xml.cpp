#include "engine/config/config_xml.h"

#include <strings.h>

#include <algorithm>
#include <cfloat>
#include <cstring>
#include <tinyxml.h>

#include "engine/config/config_system.h"
#include "engine/core/allocator.h"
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

// One variable element; the reader's current element is the variable.
void ParseVariable(XmlReader& reader, int kind, const std::string& nsPath) {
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

    orm::ConfigVar_c* var = config->CreateVar(name.c_str(), nsPath.c_str());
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

}  // namespace

void ParseConfigElement(XmlReader& reader, const std::string& nsPath) {
    while (const char* element = reader.NextElement()) {
        if (std::strstr(element, "namespace")) {
            if (IsAcceptedNamespace(element)) {
                const std::string name = reader.AttributeString("Name");
                if (!reader.Failed()) ParseConfigElement(reader, nsPath.empty() ? name : nsPath + "/" + name);
            }
        } else {
            const int kind = VariableKind(element);
            if (kind >= 0) ParseVariable(reader, kind, nsPath);
        }
        if (reader.Failed()) return;
        reader.Leave();
    }
}

namespace {

const char* SkipPast(const char* p, const char* end) {
    const char* found = std::strstr(p, end);
    return found ? found + std::strlen(end) : p + std::strlen(p);
}

}  // namespace

bool XmlTextIsTooDeep(const char* text, int* line) {
    int depth = 0;
    const char* p = text;
    auto tooDeep = [&]() {
        if (line) {
            *line = 1;
            for (const char* q = text; q < p; ++q)
                if (*q == '\n') ++*line;
        }
        return true;
    };
    while (*p) {
        if (*p != '<') {
            ++p;
            continue;
        }
        if (std::strncmp(p, "<!--", 4) == 0) {
            p = SkipPast(p + 4, "-->");
        } else if (std::strncmp(p, "<![CDATA[", 9) == 0) {
            p = SkipPast(p + 9, "]]>");
        } else if (p[1] == '!' || p[1] == '?') {
            int brackets = 0;  // a document type may hold a bracketed subset
            for (++p; *p && !(*p == '>' && brackets <= 0); ++p) {
                if (*p == '[') ++brackets;
                if (*p == ']') --brackets;
            }
            if (*p) ++p;
        } else if (p[1] == '/') {
            --depth;
            p = SkipPast(p + 2, ">");
        } else {
            char quote = 0;
            char last = 0;
            for (++p; *p; ++p) {
                if (quote) {
                    if (*p == quote) quote = 0;
                } else if (*p == '"' || *p == '\'') {
                    quote = *p;
                } else if (*p == '>') {
                    break;
                } else if (*p != ' ' && *p != '\t' && *p != '\r' && *p != '\n') {
                    last = *p;
                }
            }
            if (last != '/' && ++depth > kMaxXmlParseDepth) return tooDeep();
            if (*p) ++p;
        }
    }
    return false;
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
    if (XmlTextIsTooDeep(text, &report->errorLine)) {
        if (error) *error = "xml document is too deep for XML helper";
        return false;
    }
    // TinyXML does not expand entities a document type declares: their
    // references would reach the settings as text.
    if (const char* doctype = std::strstr(text, "<!DOCTYPE")) {
        if (const char* entity = std::strstr(doctype, "<!ENTITY")) {
            if (error) *error = "entity declarations are not read (<!ENTITY in the document type)";
            report->errorLine = 1 + static_cast<int>(std::count(text, entity, '\n'));
            return false;
        }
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
        if (!std::strstr(name, "namespace") && VariableKind(name) < 0)
            report->unusedElements.emplace_back(name, e->Row());
    }
    XmlReader reader(&document, sourceName);
    ParseConfigElement(reader, "");
    if (error && reader.Failed()) *error = reader.GetError();
    return true;
}

// ---------------------------------------------------------------------------
// Reading the file

namespace {

// Through the mount manager: the packs first, then the disk.
bool ReadWholeText(const char* path, std::string& out) {
    out.clear();
    orm::MountManager_c* mounts = orm::GetMountManager();
    if (!mounts) return false;
    u8* buffer = nullptr;
    const u64 size = mounts->ReadWholeFile(path, &buffer, true);
    if (size > 0 && buffer) out.assign(reinterpret_cast<const char*>(buffer), size);
    EngineFree(buffer);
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
    if (!path || !ReadWholeText(path, text)) {
        if (error) *error = "cannot read file";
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
    return loaded;
}

}  // namespace orm
