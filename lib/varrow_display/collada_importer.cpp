/*
 * Reads a Collada XML model into the importer's maps and its node list. LoadFile has
 * ColladaXmlFile load the text: it checks the size limit, makes line endings LF, checks the XML
 * and parses with TinyXML keeping white space. ProcessNodes then fills the effect, material and
 * geometry maps in that order, because materials resolve effect urls and nodes resolve geometry
 * urls against the maps filled before them. Every map key is "#" plus the element's id, so url and
 * source attributes are looked up as written. The first visual scene's nodes are read recursively,
 * their matrices multiplied down from their parents, and stored flat; any failure prints through
 * ColladaPrint and ends the load with false.
 */
#include "lib/varrow_display/collada_importer.h"

#include <tinyxml.h>

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string_view>

#include "engine/config/config_xml.h"
#include "engine/core/std_string.h"
#include "lib/varrow_debug/gm_console.h"
#include "lib/varrow_display/number_stream.h"
#include "lib/varrow_io/file.h"

namespace plexa2d {

// Every message goes to the script console with this module's path, the
// reporting operation's signature and the line.
#define COLLADA_PRINT(...) ColladaPrint(__PRETTY_FUNCTION__, __LINE__, __VA_ARGS__)

// The trailing newline is taken off before orm::ShownInLine sees the message and put back
// afterwards.
void ColladaPrint(const char* function, u32 line, const char* format, ...) {
    // Formatted whole; the console shortens a line too long for it in its middle.
    va_list args;
    va_start(args, format);
    const std::string text = orm::FormatWholeV(format, args);
    va_end(args);
    std::string_view message(text);
    const bool ended = !message.empty() && message.back() == '\n';
    if (ended) message.remove_suffix(1);
    const std::string shown = orm::ShownInLine(message) + (ended ? "\n" : "");
    varrow_debug::gmConsole::PrintAt(varrow_debug::GetConsole(), "lib/varrow_display/ColladaImporter", function, line,
                                     "COLLADA", shown);
}

namespace {

// An attribute's text for a message; printf's "(null)" when it is absent.
const char* TextOrNull(const char* text) { return text ? text : "(null)"; }

// On a missing or non-integer attribute, out stays untouched and the result is false.
bool IntAttribute(TiXmlElement* element, const char* name, i32& out) {
    int value = 0;
    if (element->QueryIntAttribute(name, &value) != TIXML_SUCCESS) return false;
    out = value;
    return true;
}

// Null text, as from an absent attribute, never matches.
bool Is(const char* text, const char* expected) { return text && std::strcmp(text, expected) == 0; }

// TinyXML parses with white space kept as written (a number list that ends in
// a blank is told apart from one that does not); the setting is global, so it
// is restored after each parse.
class KeepWhiteSpace {
public:
    // Saves the current global setting before turning condensing off.
    KeepWhiteSpace() : m_was(TiXmlBase::IsWhiteSpaceCondensed()) { TiXmlBase::SetCondenseWhiteSpace(false); }
    ~KeepWhiteSpace() { TiXmlBase::SetCondenseWhiteSpace(m_was); }

private:
    bool m_was;
};

}  // namespace

// --- loading ------------------------------------------------------------------------

void ColladaXmlFile::Release() {
    // Deleting null does nothing, so Release can run on an empty object, as Load does first.
    delete m_document;
    m_document = nullptr;
}

bool ColladaXmlFile::Load(const char* path) {
    // Any previous document is dropped first, so a failed load leaves none.
    Release();
    varrow_io::File file;
    if (!path || !file.Open(path, "rb", kMaxFileBytes, "a model file")) return false;
    const i64 size = file.GetSize();
    // A file above the limit is reported here; a size of 0 or less fails without a message.
    if (size > i64(kMaxFileBytes))
        COLLADA_PRINT("%s is not read: %s\n", orm::ShownInLine(path).c_str(),
                      orm::TooLargeReason(u64(size), kMaxFileBytes, "a model file").c_str());
    if (size <= 0 || size > i64(kMaxFileBytes)) return false;
    // One extra byte for the terminator that the loop below and TinyXML rely on.
    std::unique_ptr<char[]> text(new char[size_t(size) + 1]);
    // All bytes are read as one item, so a short read fails.
    if (file.Read(text.get(), size_t(size), 1) != 1) return false;
    text[size_t(size)] = '\0';
    file.Close();
    // In place: CR LF and a lone CR become LF; the text ends at the first NUL.
    char* out = text.get();
    // out never gets ahead of p, since each step writes one byte while reading one or two:
    // "a\r\nb\rc" becomes "a\nb\nc".
    for (const char* p = text.get(); *p; ++p) {
        if (*p == '\r') {
            *out++ = '\n';
            if (p[1] == '\n') ++p;
        } else {
            *out++ = *p;
        }
    }
    *out = '\0';
    if (!CheckXmlText(text.get())) return false;
    TiXmlDocument* document = new TiXmlDocument();
    {
        // Scoped so the global setting comes back right after this parse.
        KeepWhiteSpace keep;
        document->Parse(text.get(), nullptr, TIXML_DEFAULT_ENCODING);
    }
    // On a parse error the document is freed and m_document stays null.
    if (document->Error()) {
        delete document;
        return false;
    }
    m_document = document;
    return true;
}

bool ColladaImporter::LoadFile(const char* path, u32 flags) {
    // The old file object is destroyed before the new one is made.
    document.reset();
    document = std::make_unique<ColladaXmlFile>();
    // On failure the half-loaded object is dropped, so no document is kept.
    if (!document->Load(path)) {
        COLLADA_PRINT("Can not load the file.\n");
        document.reset();
        return false;
    }
    // flags pass through ProcessNodes to GetGenericData.
    return ProcessNodes(flags);
}

// --- look-ups ------------------------------------------------------------------------

namespace {

template <class T>
T* Find(const std::map<std::string, StrongHandle<T>>& map, const std::string& key) {
    auto it = map.find(key);
    return it == map.end() ? nullptr : it->second.Get();
}

}  // namespace

// Keys carry the "#" prefix, as url attributes do.
ColladaEffect* ColladaImporter::FindEffect(const std::string& key) const { return Find(effects, key); }
ColladaMaterial* ColladaImporter::FindMaterial(const std::string& key) const { return Find(materials, key); }
ColladaGeometry* ColladaImporter::FindGeometry(const std::string& key) const { return Find(geometries, key); }
ColladaSpline* ColladaImporter::FindSpline(const std::string& key) const { return Find(splines, key); }

// --- the scene -----------------------------------------------------------------------

bool ColladaImporter::ProcessNodes(u32 flags) {
    // GetGenericData clears nodes and fills the maps that node reading looks up in.
    if (!GetGenericData(flags)) return false;
    TiXmlHandle root(document->Document());
    TiXmlElement* scene =
        root.FirstChildElement("COLLADA").FirstChildElement("library_visual_scenes").FirstChildElement("visual_scene").ToElement();
    if (!scene) {
        COLLADA_PRINT("Can not find library_visual_scenes.visual_scene!\n");
        return false;
    }
    TiXmlElement* child = scene->FirstChildElement("node");
    // A scene without top-level nodes is an error, not an empty result.
    if (!child) {
        COLLADA_PRINT("Can not find any node!\n");
        return false;
    }
    for (; child; child = child->NextSiblingElement("node")) {
        StrongHandle<ColladaNode> node(new ColladaNode());
        // Top-level nodes start from the identity matrix.
        if (!GetNode(child, *node, math::matrix::Identity())) {
            COLLADA_PRINT("GetNode error!\n");
            return false;
        }
        // GetNode has already appended this node's descendants, so nodes lists children before
        // their parents: a root with one child gives child, then root.
        nodes.push_back(node);
    }
    return true;
}

bool ColladaImporter::GetGenericData(u32) {
    nodes.clear();
    TiXmlHandle root(document->Document());
    // Short-circuits in dependency order: effects come in before materials look them up, and the
    // first failure stops the rest.
    return GetEffects(root) && GetMaterials(root) && GetGeometries(root);
}

bool ColladaImporter::GetEffects(TiXmlHandle root) {
    TiXmlElement* library = root.FirstChildElement("COLLADA").FirstChildElement("library_effects").ToElement();
    // A file without this library has no effects, which is not an error; the same holds for
    // materials and geometries.
    if (!library) return true;
    for (TiXmlElement* e = library->FirstChildElement("effect"); e; e = e->NextSiblingElement("effect")) {
        const char* id = e->Attribute("id");
        if (!id) {
            COLLADA_PRINT("Can not read effect id!\n");
            return false;
        }
        // Only a lambert diffuse is looked for; an effect with any other shading fails the load.
        TiXmlElement* diffuse = TiXmlHandle(e)
                                    .FirstChildElement("profile_COMMON")
                                    .FirstChildElement("technique")
                                    .FirstChildElement("lambert")
                                    .FirstChildElement("diffuse")
                                    .ToElement();
        if (!diffuse) {
            COLLADA_PRINT("(%s) Can not find profile_COMMON.technique.lambert.diffuse!\n", id);
            return false;
        }
        StrongHandle<ColladaEffect> effect(new ColladaEffect());
        // A diffuse that holds no readable colour leaves the effect white.
        if (!GetColor(diffuse, "color", effect->diffuse)) effect->diffuse = {1.0f, 1.0f, 1.0f, 1.0f};
        // A duplicate id replaces the earlier effect.
        effects[std::string("#") + id] = effect;
    }
    return true;
}

bool ColladaImporter::GetColor(TiXmlElement* element, const char* child, math::v4& out) {
    if (!element) {
        COLLADA_PRINT("No element!\n");
        return false;
    }
    TiXmlElement* colour = element->FirstChildElement(child);
    if (!colour) {
        COLLADA_PRINT("(%s.%s) not found!\n", element->Value(), child);
        return false;
    }
    std::vector<f32> values;
    // Exactly the first four numbers are read: more are ignored and fewer fail.
    if (!GetValues(colour, 4, values)) {
        COLLADA_PRINT("(%s.%s) not read values!\n", element->Value(), child);
        return false;
    }
    out = {values[0], values[1], values[2], values[3]};
    return true;
}

bool ColladaImporter::GetMaterials(TiXmlHandle root) {
    TiXmlElement* library = root.FirstChildElement("COLLADA").FirstChildElement("library_materials").ToElement();
    if (!library) return true;
    for (TiXmlElement* m = library->FirstChildElement("material"); m; m = m->NextSiblingElement("material")) {
        const char* id = m->Attribute("id");
        if (!id) {
            COLLADA_PRINT("Can not read material id!\n");
            return false;
        }
        TiXmlElement* instance = m->FirstChildElement("instance_effect");
        if (!instance) {
            COLLADA_PRINT("(%s) Can not find instance_effect!\n", id);
            return false;
        }
        const char* url = instance->Attribute("url");
        if (!url) {
            COLLADA_PRINT("Can not read material url!\n");
            return false;
        }
        // The url serves as the key as written, so it must be "#" plus an effect id.
        ColladaEffect* effect = FindEffect(url);
        if (!effect) {
            COLLADA_PRINT("Can not find effect:%s from:%s\n", url, id);
            return false;
        }
        StrongHandle<ColladaMaterial> material(new ColladaMaterial());
        material->effect = effect;
        materials[std::string("#") + id] = material;
    }
    return true;
}

bool ColladaImporter::GetGeometries(TiXmlHandle root) {
    TiXmlElement* library = root.FirstChildElement("COLLADA").FirstChildElement("library_geometries").ToElement();
    if (!library) return true;
    for (TiXmlElement* g = library->FirstChildElement("geometry"); g; g = g->NextSiblingElement("geometry")) {
        const char* id = g->Attribute("id");
        if (!id) {
            COLLADA_PRINT("Can not read geometry id!\n");
            return false;
        }
        const char* name = g->Attribute("name");
        // Without a name, the id names the geometry in messages.
        if (!name) name = id;
        const std::string key = std::string("#") + id;
        // A mesh child is taken over a spline child when both exist.
        if (TiXmlElement* mesh = g->FirstChildElement("mesh")) {
            StrongHandle<ColladaGeometry> geometry(new ColladaGeometry());
            geometry->name = name;
            // The order matters: vertices resolve their inputs against the sources, and polygons
            // use the positions that vertices set.
            if (!GetSources(mesh, geometry->sources) || !geometry->GetVerticesInfo(mesh) ||
                !geometry->GetPolygons(mesh))
                return false;
            geometries[key] = geometry;
        } else if (TiXmlElement* spline = g->FirstChildElement("spline")) {
            StrongHandle<ColladaSpline> s(new ColladaSpline());
            s->name = name;
            if (!s->Process(spline)) return false;
            splines[key] = s;
        } else {
            COLLADA_PRINT("Geometry type not supported:%s!\n", id);
            return false;
        }
    }
    return true;
}

bool ColladaImporter::GetNode(TiXmlElement* element, ColladaNode& node, const math::matrix& parent) {
    const char* id = element->Attribute("id");
    if (!id) {
        COLLADA_PRINT("Can not read node id!\n");
        return false;
    }
    // Unlike a geometry, a node without a name fails.
    const char* name = element->Attribute("name");
    if (!name) {
        COLLADA_PRINT("Can not read node name: %s!\n", id);
        return false;
    }
    node.name = name;
    // Only the first instance_geometry is read.
    if (TiXmlElement* instance = element->FirstChildElement("instance_geometry")) {
        const char* url = instance->Attribute("url");
        if (!url) {
            COLLADA_PRINT("Can not read geometry url: %s!\n", name);
            return false;
        }
        // The url is tried as a geometry first and then as a spline; a url found in neither fails.
        if (ColladaGeometry* geometry = FindGeometry(url)) {
            StrongHandle<ColladaMesh> mesh(new ColladaMesh());
            mesh->name = name;
            if (!mesh->Process(instance, geometry)) return false;
            node.mesh = mesh;
        } else {
            node.spline = FindSpline(url);
            if (!node.spline) {
                COLLADA_PRINT("Geometry not found:%s %s\n", name, url);
                return false;
            }
        }
    }
    math::matrix local;
    if (!GetNodeMatrix(element, local)) return false;
    // The node's matrix is parent times local, and its children receive it as their parent.
    parent.Multiply(local, node.matrix);
    for (TiXmlElement* c = element->FirstChildElement("node"); c; c = c->NextSiblingElement("node")) {
        // The child's name is also checked here so that the message can name the owner.
        if (!c->Attribute("name")) {
            COLLADA_PRINT("Can not read sub_node name, owner:%s!\n", name);
            return false;
        }
        StrongHandle<ColladaNode> child(new ColladaNode());
        if (!GetNode(c, *child, node.matrix)) {
            COLLADA_PRINT("GetNode(subnode) error: %s!\n", name);
            return false;
        }
        // Children go into the flat list, and the nesting survives only in the composed matrices.
        nodes.push_back(child);
    }
    return true;
}

bool ColladaImporter::GetNodeMatrix(TiXmlElement* element, math::matrix& out) {
    // With neither element the node keeps the identity. matrix is taken over translate, and other
    // transform elements are not read.
    out = math::matrix::Identity();
    if (TiXmlElement* m = element->FirstChildElement("matrix")) {
        // The sid must be exactly "transform"; anything else, or none, fails.
        if (!Is(m->Attribute("sid"), "transform")) {
            COLLADA_PRINT("invalid type!\n");
            return false;
        }
        std::vector<f32> values;
        if (!GetValues(m, 16, values)) {
            COLLADA_PRINT("can not read matrix!\n");
            return false;
        }
        // Written row by row; stored column-major.
        for (int r = 0; r < 4; ++r)
            for (int c = 0; c < 4; ++c) out(r, c) = values[size_t(r * 4 + c)];
    } else if (TiXmlElement* t = element->FirstChildElement("translate")) {
        if (!Is(t->Attribute("sid"), "translate")) {
            COLLADA_PRINT("invalid type!\n");
            return false;
        }
        std::vector<f32> values;
        if (!GetValues(t, 3, values)) {
            COLLADA_PRINT("can not read translation!\n");
            return false;
        }
        // Only the translation column is set: values 5 0 2 give out(0,3) = 5 and out(2,3) = 2.
        out(0, 3) = values[0];
        out(1, 3) = values[1];
        out(2, 3) = values[2];
    }
    return true;
}

// --- sources and numbers ----------------------------------------------------------------

bool ColladaImporter::GetSources(TiXmlElement* element, ColladaSources& out) {
    for (TiXmlElement* s = element->FirstChildElement("source"); s; s = s->NextSiblingElement("source")) {
        const char* id = s->Attribute("id");
        if (!id) {
            COLLADA_PRINT("Can not read source id!\n");
            return false;
        }
        ColladaSourceList list;
        if (!GetSource(s, list)) {
            COLLADA_PRINT("Can not read source: %s!\n", id);
            return false;
        }
        // A duplicate source id replaces the earlier list.
        out[std::string("#") + id] = std::move(list);
    }
    return true;
}

bool ColladaImporter::GetSource(TiXmlElement* source, ColladaSourceList& out) {
    if (!source) {
        COLLADA_PRINT("No source!\n");
        return false;
    }
    TiXmlElement* array = source->FirstChildElement("float_array");
    TiXmlElement* accessor =
        TiXmlHandle(source).FirstChildElement("technique_common").FirstChildElement("accessor").ToElement();
    const char* tag = source->Value();
    const char* name = TextOrNull(source->Attribute("name"));
    if (!array) {
        COLLADA_PRINT("(%s.%s) Can not find float_array.\n", tag, name);
        return false;
    }
    i32 count = 0;
    // count says how many numbers the float_array must supply; fewer fail in GetValues and any
    // extra are not read.
    if (!IntAttribute(array, "count", count)) {
        COLLADA_PRINT("(%s.%s) Can not read float_array.count\n", tag, name);
        return false;
    }
    std::vector<f32> values;
    if (!GetValues(array, count, values)) {
        COLLADA_PRINT("(%s.%s) Can not read float_array.values\n", tag, name);
        return false;
    }
    // The accessor is checked after the numbers, so a bad array is reported first.
    if (!accessor) {
        COLLADA_PRINT("(%s.%s) Can not find technique_common.accessor\n", tag, name);
        return false;
    }
    i32 accessorCount = 0, stride = 0;
    // accessor.count must be readable; the entries below are counted from the values and the
    // stride.
    if (!IntAttribute(accessor, "count", accessorCount)) {
        COLLADA_PRINT("(%s.%s) Can not read accessor.count\n", tag, name);
        return false;
    }
    // A stride below 1 would never move on.
    if (!IntAttribute(accessor, "stride", stride) || stride < 1) {
        COLLADA_PRINT("(%s.%s) Can not read accessor.stride\n", tag, name);
        return false;
    }
    // One entry per group of stride values (the last one may be short); an
    // entry keeps at most four of them.
    const size_t step = size_t(stride);
    out.clear();
    out.reserve((values.size() + step - 1) / step);
    // Seven values with stride 3 give (v0,v1,v2,0), (v3,v4,v5,0) and (v6,0,0,0); with stride 5,
    // only the first four of each five are kept.
    for (size_t i = 0; i < values.size(); i += step) {
        f32 c[4] = {0.0f, 0.0f, 0.0f, 0.0f};
        const size_t n = std::min({step, size_t(4), values.size() - i});
        for (size_t k = 0; k < n; ++k) c[k] = values[i + k];
        out.push_back({c[0], c[1], c[2], c[3]});
    }
    return true;
}

template <class T>
bool ColladaImporter::GetValues(TiXmlElement* element, i32 count, std::vector<T>& out) {
    if (!element) {
        COLLADA_PRINT("No element!\n");
        return false;
    }
    // Only the element's first child is read, and it must be text, so an empty element fails.
    TiXmlNode* child = element->FirstChild();
    if (!child) {
        COLLADA_PRINT("(%s) Can not find child\n", element->Value());
        return false;
    }
    TiXmlText* text = child->ToText();
    if (!text || !text->Value()) {
        COLLADA_PRINT("(%s) Can not get string of values\n", element->Value());
        return false;
    }
    const char* begin = text->Value();
    const size_t length = std::strlen(begin);
    NumberStream stream(begin, begin + length);
    // count -1 reads until the text ends, for index lists of unknown length; any token that does
    // not parse fails.
    if (count == -1) {
        while (!stream.Eof()) {
            T value;
            if (!stream.Extract(value)) {
                COLLADA_PRINT("(%s) Error before last value\n", element->Value());
                return false;
            }
            // Values are appended and never cleared, so a caller can gather several elements into
            // one vector.
            out.push_back(value);
        }
        return true;
    }
    // No room is taken for more numbers than the text can hold.
    out.reserve(out.size() + std::min<size_t>(size_t(std::max(count, 0)), length / 2 + 1));
    // Exactly count values are read, and anything after them is left unread.
    for (i32 i = 0; i < count; ++i) {
        T value;
        if (!stream.Extract(value)) {
            COLLADA_PRINT("(%s) Error before last value: %i of %i\n", element->Value(), i, count);
            return false;
        }
        out.push_back(value);
    }
    return true;
}

// Explicit instantiations for the two types the readers use, since the template is defined in this
// file.
template bool ColladaImporter::GetValues<i32>(TiXmlElement*, i32, std::vector<i32>&);
template bool ColladaImporter::GetValues<f32>(TiXmlElement*, i32, std::vector<f32>&);

// --- the model objects' reading steps ------------------------------------------------------

bool ColladaGeometry::GetVerticesInfo(TiXmlElement* mesh) {
    TiXmlElement* vertices = mesh->FirstChildElement("vertices");
    if (!vertices) {
        COLLADA_PRINT("Can not find (%s).vertices!\n", name.c_str());
        return false;
    }
    for (TiXmlElement* in = vertices->FirstChildElement("input"); in; in = in->NextSiblingElement("input")) {
        const char* semantic = in->Attribute("semantic");
        if (!semantic) {
            COLLADA_PRINT("Can not find (%s).vertices.input.semantic!\n", name.c_str());
            return false;
        }
        // Only POSITION and NORMAL are understood; any other semantic fails the geometry.
        const bool isPosition = Is(semantic, "POSITION");
        if (!isPosition && !Is(semantic, "NORMAL")) {
            COLLADA_PRINT("Can not understand (%s).vertices.input.semantic: %s\n", name.c_str(), semantic);
            return false;
        }
        const char* source = in->Attribute("source");
        if (!source) {
            COLLADA_PRINT("Can not find (%s).vertices.input.source: %s\n", name.c_str(), semantic);
            return false;
        }
        // The stored pointer aims into this geometry's own sources, which GetSources filled first;
        // a repeated semantic overwrites the earlier one.
        auto it = sources.find(source);
        if (it == sources.end()) {
            COLLADA_PRINT("Can not find source: (%s) %s %s\n", name.c_str(), semantic, source);
            return false;
        }
        (isPosition ? positions : normals) = &it->second;
    }
    return true;
}

namespace {

// One attribute of a triangles element's vertices: the list it indexes and the
// offset of its index in each vertex's slots.
struct IndexedInput {
    const ColladaSourceList* list = nullptr;
    // -1 means no slot; the reading loop skips normals and texcoords whose offset is negative.
    i32 offset = -1;
};

}  // namespace

bool ColladaGeometry::GetPolygons(TiXmlElement* mesh) {
    const char* n = name.c_str();
    // Each triangles element becomes one PrimitivesGroup.
    for (TiXmlElement* tri = mesh->FirstChildElement("triangles"); tri; tri = tri->NextSiblingElement("triangles")) {
        IndexedInput position, normal, texcoord;
        // Starts at -1 and grows with each input's offset.
        i32 stride = -1;
        for (TiXmlElement* in = tri->FirstChildElement("input"); in; in = in->NextSiblingElement("input")) {
            i32 offset = 0;
            if (!IntAttribute(in, "offset", offset)) {
                COLLADA_PRINT("Can not find (%s).triangles.input.offset!\n", n);
                return false;
            }
            const char* semantic = in->Attribute("semantic");
            if (!semantic) {
                COLLADA_PRINT("Can not find (%s).triangles.input.semantic!\n", n);
                return false;
            }
            const char* source = in->Attribute("source");
            if (!source) {
                COLLADA_PRINT("Can not find (%s).triangles.input.source!\n", n);
                return false;
            }
            // VERTEX brings the positions, and any normals declared under vertices, both at its
            // offset; an explicit NORMAL input may replace those normals.
            if (Is(semantic, "VERTEX")) {
                position = {positions, offset};
                if (normals) normal = {normals, offset};
            } else if (Is(semantic, "NORMAL") || Is(semantic, "TEXCOORD")) {
                auto it = sources.find(source);
                if (it == sources.end()) {
                    COLLADA_PRINT("Can not find source: (%s) %s %s\n", n, semantic, source);
                    return false;
                }
                (Is(semantic, "NORMAL") ? normal : texcoord) = {&it->second, offset};
            }
            // The stride is one past the largest offset, counting inputs whose semantic is not
            // used: offsets 0, 1, 2 give 3, so vertex k's slots start at indices[3k]. INT32_MAX is
            // kept as it is so that adding 1 cannot overflow.
            stride = std::max(stride, offset == INT32_MAX ? offset : offset + 1);
        }
        i32 count = 0;
        // A negative count has no triangles to give.
        if (!IntAttribute(tri, "count", count) || count < 0) {
            COLLADA_PRINT("Can not find (%s) triangles count!\n", n);
            return false;
        }
        const char* material = tri->Attribute("material");
        // A missing material is only reported, and the group goes without one.
        if (!material) COLLADA_PRINT("Can not find (%s) triangles material!\n", n);
        TiXmlElement* p = tri->FirstChildElement("p");
        if (!p) {
            COLLADA_PRINT("Can not find the (%s) p element!\n", n);
            return false;
        }
        std::vector<i32> indices;
        if (!ColladaImporter::GetValues(p, -1, indices)) {
            COLLADA_PRINT("(%s) p element is wrong!\n", n);
            return false;
        }
        // Further p elements extend the same index list.
        for (TiXmlElement* more = p->NextSiblingElement("p"); more; more = more->NextSiblingElement("p")) {
            if (!ColladaImporter::GetValues(more, -1, indices)) {
                COLLADA_PRINT("Expected values within<p> ... </p> but didn't find any.");
                return false;
            }
        }
        // No VERTEX input, or vertices without POSITION, leaves nothing to place.
        if (!position.list) {
            COLLADA_PRINT("(%s) no positions_list!\n", n);
            return false;
        }
        StrongHandle<PrimitivesGroup> group(new PrimitivesGroup());
        if (material) group->material = material;
        group->flags |= PrimitivesGroup::kTriangleList;
        // Triangles are added as their vertices are read, so a count the index
        // list cannot back takes no memory: the first vertex past the indices
        // fails.
        const i64 indexCount = i64(indices.size());
        // 3 x count in 64 bits, so a count near INT32_MAX cannot overflow.
        const i64 vertexCount = 3 * i64(count);
        group->triangles.reserve(size_t(std::min<i64>(count, indexCount / 3 + 1)));
        // The entry of one attribute's list that a vertex's slots name; a slot or
        // an index outside its list fails with that attribute's lines.
#define COLLADA_READ_INDEX(input, slotLine, listLine, out)                                 \
    do {                                                                                  \
        const i64 slot = base + (input).offset;                                            \
        if (slot < 0 || slot >= indexCount) {                                              \
            COLLADA_PRINT(slotLine, n, i32(base), (input).offset, i32(indexCount));        \
            return false;                                                                 \
        }                                                                                 \
        const i32 index = indices[size_t(slot)];                                           \
        if (index < 0 || size_t(index) >= (input).list->size()) {                         \
            COLLADA_PRINT(listLine, n, index, i32((input).list->size()));                  \
            return false;                                                                 \
        }                                                                                 \
        (out) = (*(input).list)[size_t(index)];                                            \
    } while (false)
        // Every third vertex starts a new triangle. With count 2 and stride 2, six vertices are
        // read, and vertex 4 reads its position at slot 8 plus the offset, so the list needs at
        // least 9 plus that offset indices.
        for (i64 k = 0; k < vertexCount; ++k) {
            const int corner = int(k % 3);
            if (corner == 0) {
                group->triangles.emplace_back();
                group->flags |= PrimitivesGroup::kFilled;
                if (normal.list) group->flags |= PrimitivesGroup::kNormals;
                if (texcoord.list) group->flags |= PrimitivesGroup::kTexcoords;
            }
            // Filled by reference in the triangle just added; attributes that are not read keep
            // what ColladaVertex starts with.
            ColladaVertex& v = group->triangles.back().v[corner];
            // k x stride, also in 64 bits.
            const i64 base = k * i64(stride);
            COLLADA_READ_INDEX(position, "(%s) pos_offset source_index_list owerflow:%i %i %i\n",
                               "(%s) positions_list owerflow:%i %i\n", v.position);
            // Normals and texcoords are read only when they are present with a non-negative
            // offset.
            if (normal.list && normal.offset >= 0)
                COLLADA_READ_INDEX(normal, "(%s) normal_offset source_index_list owerflow:%i %i %i\n",
                                   "(%s) normals_list owerflow:%i %i\n", v.normal);
            if (texcoord.list && texcoord.offset >= 0)
                COLLADA_READ_INDEX(texcoord, "(%s) texcoord_offset source_index_list owerflow:%i %i %i\n",
                                   "(%s) maps1_list owerflow:%i %i\n", v.texcoord);
        }
#undef COLLADA_READ_INDEX
        groups.push_back(group);
    }
    return true;
}

bool ColladaSpline::Process(TiXmlElement* spline) {
    // closed must be an integer attribute; the message shows its text, or (null).
    if (!IntAttribute(spline, "closed", closed)) {
        COLLADA_PRINT("(%s.%s) Can not read float\n", name.c_str(), TextOrNull(spline->Attribute("closed")));
        return false;
    }
    // The spline's own sources go in its map, keyed as a mesh's are.
    if (!ColladaImporter::GetSources(spline, sources)) return false;
    TiXmlElement* degreeElement =
        TiXmlHandle(spline).FirstChildElement("extra").FirstChildElement("technique").FirstChildElement("degree").ToElement();
    if (!degreeElement) {
        COLLADA_PRINT("Can not find: (%s).extra.technique.degree\n", name.c_str());
        return false;
    }
    std::vector<i32> values;
    // Only the first degree number is read, so values holds exactly one.
    if (!ColladaImporter::GetValues(degreeElement, 1, values)) {
        COLLADA_PRINT("(%s.%s) not read values!\n", name.c_str(), degreeElement->Value());
        return false;
    }
    degree = values[0];
    if (!GetControlVertices(spline)) return false;
    // Every stored spline carries its control points.
    if (!positions) {
        COLLADA_PRINT("Can not find (%s).control_vertices POSITION!\n", name.c_str());
        return false;
    }
    // The positions list is copied into controlPoints.
    controlPoints = *positions;
    return true;
}

bool ColladaSpline::GetControlVertices(TiXmlElement* spline) {
    TiXmlElement* control = spline->FirstChildElement("control_vertices");
    if (!control) {
        COLLADA_PRINT("Can not find (%s).control_vertices!\n", spline->Value());
        return false;
    }
    for (TiXmlElement* in = control->FirstChildElement("input"); in; in = in->NextSiblingElement("input")) {
        const char* semantic = in->Attribute("semantic");
        if (!semantic) {
            COLLADA_PRINT("Can not find (%s).control_vertices.input.semantic!\n", spline->Value());
            return false;
        }
        // POSITION, WEIGHTS and KNOTS each point at their own source list; any other semantic
        // fails.
        const ColladaSourceList** target = Is(semantic, "POSITION") ? &positions
                                           : Is(semantic, "WEIGHTS") ? &weights
                                           : Is(semantic, "KNOTS")   ? &knots
                                                                     : nullptr;
        if (!target) {
            COLLADA_PRINT("Can not understand vertices.input.semantic: %s\n", semantic);
            return false;
        }
        const char* source = in->Attribute("source");
        if (!source) {
            COLLADA_PRINT("Can not find vertices.input.source: %s\n", semantic);
            return false;
        }
        // A repeated semantic keeps the last source.
        auto it = sources.find(source);
        if (it == sources.end()) {
            COLLADA_PRINT("Can not find source: %s %s\n", semantic, source);
            return false;
        }
        *target = &it->second;
    }
    return true;
}

bool ColladaMesh::Process(TiXmlElement* instanceGeometry, ColladaGeometry* g) {
    // The geometry is set before the bindings are read, so a mesh without bind_material still has
    // it.
    geometry = g;
    TiXmlElement* technique =
        TiXmlHandle(instanceGeometry).FirstChildElement("bind_material").FirstChildElement("technique_common").ToElement();
    // No bind_material is not an error; the mesh simply has no bindings.
    if (!technique) return true;
    for (TiXmlElement* m = technique->FirstChildElement("instance_material"); m;
         m = m->NextSiblingElement("instance_material")) {
        const char* symbol = m->Attribute("symbol");
        if (!symbol) {
            COLLADA_PRINT("Can not read instance_material.symbol: (%s)!\n", name.c_str());
            return false;
        }
        const char* target = m->Attribute("target");
        if (!target) {
            COLLADA_PRINT(" Can not read instance_material.target: (%s)!\n", name.c_str());
            return false;
        }
        // Maps the material symbol used by triangles elements to the material url; a repeated
        // symbol keeps the last target.
        materialBindings[symbol] = target;
    }
    return true;
}

}  // namespace plexa2d
