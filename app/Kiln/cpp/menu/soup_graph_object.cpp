/*
 * Builds and draws a sales chart across a numbered range of segments: a frame with gradation
 * lines, plus either stacked recipe columns or cumulative lines for each source. Setters store
 * settings and mark the chart dirty. Draw calls Rebuild, which also polls source revisions,
 * regenerates each layer's vertex list in chart-local space and uploads it as a device buffer.
 * DrawLayer then binds the info for the layer's mode and writes the matrix, colour and point-size
 * constants. Label sprites change only when RefreshSegmentFontAll or RefreshValueFontAll is
 * called, so call them after changing size, range, alignment or maximum.
 */
#include "app/Kiln/cpp/menu/soup_graph_object.h"

#include <cmath>
#include <cstdio>

#include "engine/core/float_to_int.h"
#include "engine/gfx/gfx_context.h"
#include "engine/gfx/gfx_device_context.h"
#include "lib/tyx/glwrap.h"
#include "lib/tyx/vertex_array_spec.h"
#include "lib/varrow_display/sprite_mng.h"
#include "lib/varrow_display/va_font.h"

namespace kiln {
namespace {

// Script type id shared by every instance; it stays 0 until SetSoupGraphObjectTypeId stores one.
i32 g_soupGraphObjectType = 0;

// Maps a 0..1 channel to a byte and clamps values outside that range; e.g. 0.5 gives 127, because
// 127.5 is truncated.
u8 ColourByte(f32 c) {
    if (!(c > 0.0f)) return 0;  // NaN too
    if (c >= 1.0f) return 255;
    return u8(c * 255.0f);
}

// Exact float comparison, so a colour holding NaN never matches and always marks the chart dirty.
bool SameColour(const math::v4& a, const math::v4& b) { return a.x == b.x && a.y == b.y && a.z == b.z && a.w == b.w; }

math::v4 Multiply(const math::v4& a, const math::v4& b) { return {a.x * b.x, a.y * b.y, a.z * b.z, a.w * b.w}; }

// kModeNone and kModePoints both fall to the point primitive; DrawLayer never draws kModeNone
// layers.
u32 Primitive(i32 mode) {
    switch (mode) {
        case SoupGraphObject::kModeLines: return orm::kPrimLineList;
        case SoupGraphObject::kModeQuads: return orm::kPrimQuads;
        case SoupGraphObject::kModeLineStrip: return orm::kPrimLineStrip;
        default: return orm::kPrimPoints;
    }
}

// Formats in ASCII and widens each char to one UTF-16 unit, which is exact for digits and the
// minus sign.
std::u16string DecimalText(i32 value) {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%d", value);
    return std::u16string(buffer, buffer + std::char_traits<char>::length(buffer));
}

// The label's text drawable, null for an empty slot or another kind of sprite.
plexa2d::VaFont* LabelText(const SoupGraphObject::Label& label) {
    if (!label) return nullptr;
    return static_cast<plexa2d::VaFont*>(plexa2d::AsVaFont(label->drawable.Get()));
}

}  // namespace

void SetSoupGraphObjectTypeId(i32 typeId) { g_soupGraphObjectType = typeId; }

SoupGraphObject::SoupGraphObject(plexa2d::BindableObject* info, plexa2d::BufferedVertexInfo* lineInfo,
                                 plexa2d::BufferedVertexInfo* pointInfo, plexa2d::SpriteMng* manager)
    : SoupGraphDrawable(info, manager),
      m_vertexLayout(tyx::GetStandardVertexArraySpec(kVertexFormat)),
      m_lineInfo(lineInfo),
      m_pointInfo(pointInfo) {
    // Applies the column-chart layer modes, unless m_graphType already holds kColumnChart.
    SetGraphType(kColumnChart);
}

SoupGraphObject::~SoupGraphObject() {
    m_sources.clear();
    m_lineInfo.Release();
    m_pointInfo.Release();
    for (Layer& layer : m_layers) layer.buffer = tyx::VertexArrayBinding();
    m_segmentLabels.clear();
    m_valueLabels.clear();
}

i32 SoupGraphObject::GetScriptTypeId() const { return g_soupGraphObjectType; }

void SoupGraphObject::DetachFromManager() {
    m_segmentLabels.clear();
    m_valueLabels.clear();
    m_vertexLayout.Release();
    DrawableObject::DetachFromManager();
}

// --- settings ----------------------------------------------------------------------

void SoupGraphObject::SetGraphType(i32 type) {
    // Every layer is reset first, so a type other than the two charts leaves all layers at
    // kModeNone and nothing is drawn.
    if (type == m_graphType) return;
    m_graphType = type;
    MarkDirty();
    for (Layer& layer : m_layers) {
        layer.mode = kModeNone;
        layer.pointSize = 1.0f;
        layer.lineWidth = 1.0f;
    }
    // Layer 0 holds the frame and gradation lines for both chart kinds, layer 1 the bars or lines,
    // and layer 2 the line chart's points.
    if (type == kColumnChart || type == kLineChart) {
        m_layers[0].mode = kModeLines;
        m_layers[0].lineWidth = 2.0f;
    }
    if (type == kColumnChart) m_layers[1].mode = kModeQuads;
    if (type == kLineChart) {
        m_layers[1].mode = kModeLines;
        m_layers[2].mode = kModePoints;
    }
}

void SoupGraphObject::SetGraphSize(f32 width, f32 height) {
    if (width == m_width && height == m_height) return;
    m_width = width;
    m_height = height;
    MarkDirty();
}

bool SoupGraphObject::SetGraphSegmentNumberRange(i32 min, i32 max) {
    // Counted in i64 so extreme bounds cannot overflow; e.g. min 3 and max 7 give 5 columns, and
    // max = min - 1 gives 0 columns, which is accepted.
    const i64 columns = i64(max) - i64(min) + 1;
    if (columns < 0 || columns > kMaxColumns) return false;
    if (min != m_segmentMin || max != m_segmentMax) MarkDirty();
    m_segmentMin = min;
    m_segmentMax = max;
    // Label slots are resized even when the range is unchanged; slots that survive keep their
    // sprites, and nothing is relabelled until RefreshSegmentFontAll.
    m_segmentLabels.resize(size_t(columns));
    return true;
}

void SoupGraphObject::SetGraphValueMax(i32 valueMax) {
    if (valueMax == m_valueMax) return;
    m_valueMax = valueMax;
    MarkDirty();
}

bool SoupGraphObject::SetGraphValueGradations(i32 gradations) {
    if (gradations < 1 || gradations > kMaxGradations) return false;
    if (gradations == m_gradations) return true;
    m_gradations = gradations;
    MarkDirty();
    // One value label per gradation boundary with both ends included: 4 gradations need 5 labels.
    m_valueLabels.resize(size_t(gradations) + 1);
    return true;
}

void SoupGraphObject::SetGraphBorderLineColor(const math::v4& colour) {
    if (SameColour(colour, m_borderColour)) return;
    m_borderColour = colour;
    MarkDirty();
}

void SoupGraphObject::SetGraphGraduationLineColor(const math::v4& colour) {
    if (SameColour(colour, m_graduationColour)) return;
    m_graduationColour = colour;
    MarkDirty();
}

void SoupGraphObject::SetGraphBorderLineVisible(bool visible) {
    // Border and gradation visibility are separate bits in m_hidden; only a real change of the
    // bits marks the chart dirty.
    const i32 hidden = visible ? m_hidden & ~kBorderHidden : m_hidden | kBorderHidden;
    if (hidden != m_hidden) MarkDirty();
    m_hidden = hidden;
}

void SoupGraphObject::SetGraphGraduationLineVisible(bool visible) {
    const i32 hidden = visible ? m_hidden & ~kGraduationHidden : m_hidden | kGraduationHidden;
    if (hidden != m_hidden) MarkDirty();
    m_hidden = hidden;
}

bool SoupGraphObject::SetGraphBodyColor(i32 sourceIndex, const math::v4& colour) {
    // Only sources already added have a tint; it multiplies each recipe colour in column charts
    // and is the line colour in line charts.
    if (sourceIndex < 0 || sourceIndex >= SourceCount()) return false;
    math::v4& stored = m_sources[size_t(sourceIndex)].colour;
    if (!SameColour(stored, colour)) MarkDirty();
    stored = colour;
    return true;
}

void SoupGraphObject::SetAlign(i32 flags) {
    if (flags == m_align) return;
    m_align = flags;
    MarkDirty();
}

// Sources are not checked for duplicates, so a source added twice is drawn twice.
void SoupGraphObject::AddGraphSource(SoupGraphSource* source) {
    SourceEntry entry;
    entry.source = source;
    m_sources.push_back(std::move(entry));
    MarkDirty();
}

bool SoupGraphObject::SetGraphSegmentFontHierarchy(i32 slot, plexa2d::SpriteHierarchy* hierarchy) {
    // Slots exist only once SetGraphSegmentNumberRange has sized them.
    if (slot < 0 || slot >= SegmentLabelCount()) return false;
    m_segmentLabels[size_t(slot)] = hierarchy;
    return true;
}

bool SoupGraphObject::SetGraphValueFontHierarchy(i32 slot, plexa2d::SpriteHierarchy* hierarchy) {
    if (slot < 0 || slot >= ValueLabelCount()) return false;
    m_valueLabels[size_t(slot)] = hierarchy;
    return true;
}

// --- queries and labels -------------------------------------------------------------

f32 SoupGraphObject::OffsetX() const {
    // kAlignVCenter is tested before kAlignRight and shifts the chart left by half its width; e.g.
    // width 200 gives -100.
    if (m_align & plexa2d::kAlignVCenter) return -m_width / 2;
    if (m_align & plexa2d::kAlignRight) return -m_width;
    return 0.0f;
}

f32 SoupGraphObject::OffsetY() const {
    // kAlignHCenter wins over kAlignTop; e.g. height 80 gives -40 centred or -80 with top
    // alignment.
    if (m_align & plexa2d::kAlignHCenter) return -m_height / 2;
    if (m_align & plexa2d::kAlignTop) return -m_height;
    return 0.0f;
}

// Without columns the width is 0 rather than a division by zero.
f32 SoupGraphObject::ColumnWidth() const {
    const i32 n = ColumnCount();
    return n > 0 ? m_width / f32(n) : 0.0f;
}

f32 SoupGraphObject::GetGraphValueLength(i32 value) const {
    // e.g. value 50 with m_valueMax 200 and height 100 gives 25; other graph types or a maximum of
    // 0 or less give 0.
    if ((m_graphType != kColumnChart && m_graphType != kLineChart) || m_valueMax <= 0) return 0.0f;
    return f32(value) / f32(m_valueMax) * m_height;
}

void SoupGraphObject::GetGraphColumnPos(i32 column, f32& x, f32& y) const {
    const f32 width = ColumnWidth();
    // Column centre in x, bottom edge in y; e.g. width 300 with 3 columns puts column 1 at 150
    // plus OffsetX.
    x = f32(column) * width + width * 0.5f + OffsetX();
    y = OffsetY();
}

void SoupGraphObject::RefreshSegmentFontAll() {
    if (m_graphType != kColumnChart && m_graphType != kLineChart) return;
    for (size_t i = 0; i < m_segmentLabels.size(); ++i) {
        plexa2d::VaFont* text = LabelText(m_segmentLabels[i]);
        if (!text) continue;
        // The sum is taken in u32 so the segment number wraps instead of overflowing; label i
        // shows m_segmentMin + i and sits 24 units below its column centre.
        text->SetStr(DecimalText(i32(u32(m_segmentMin) + u32(i))));
        text->SetAlign(plexa2d::kAlignTop + plexa2d::kAlignVCenter);
        f32 x, y;
        GetGraphColumnPos(i32(i), x, y);
        m_segmentLabels[i]->position[0] = x;
        m_segmentLabels[i]->position[1] = y - 24.0f;
    }
}

void SoupGraphObject::RefreshValueFontAll(bool rightSide) {
    if (m_graphType != kColumnChart && m_graphType != kLineChart) return;
    for (size_t i = 0; i < m_valueLabels.size(); ++i) {
        plexa2d::VaFont* text = LabelText(m_valueLabels[i]);
        if (!text) continue;
        // e.g. m_valueMax 100 and 3 gradations: label 1 gets f = 1/3, shows 33 after truncation
        // and sits a third of the way up.
        const f32 f = f32(i) / f32(m_gradations);
        text->SetStr(DecimalText(orm::TruncateToInt(f64(f32(m_valueMax) * f))));
        text->SetAlign(rightSide ? plexa2d::kAlignHCenter + plexa2d::kAlignLeft
                                 : plexa2d::kAlignHCenter + plexa2d::kAlignRight);
        // Labels sit 16 units outside the left or right border and are aligned so their text
        // extends away from it.
        m_valueLabels[i]->position[0] = rightSide ? OffsetX() + m_width + 16.0f : OffsetX() - 16.0f;
        m_valueLabels[i]->position[1] = m_height * f + OffsetY();
    }
}

// --- geometry ------------------------------------------------------------------------

void SoupGraphObject::EmitVertex(i32 layer, f32 x, f32 y, const math::v4& c) {
    // Each layer gets its own depth, layer index times kLayerDepthStep, so the frame, bars and
    // points stay apart in z.
    m_layers[layer].vertices.push_back(
        {x, y, f32(layer) * kLayerDepthStep, {ColourByte(c.x), ColourByte(c.y), ColourByte(c.z), ColourByte(c.w)}});
}

void SoupGraphObject::EmitRect(i32 layer, f32 x0, f32 y0, f32 x1, f32 y1, const math::v4& c) {
    // Lines mode outlines the rectangle as four segments (eight vertices) and quads mode emits its
    // four corners; any other mode emits nothing.
    switch (m_layers[layer].mode) {
        case kModeLines:
            EmitLine(layer, x0, y0, x0, y1, c);
            EmitLine(layer, x0, y1, x1, y1, c);
            EmitLine(layer, x1, y1, x1, y0, c);
            EmitLine(layer, x1, y0, x0, y0, c);
            break;
        case kModeQuads:
            EmitVertex(layer, x0, y0, c);
            EmitVertex(layer, x0, y1, c);
            EmitVertex(layer, x1, y1, c);
            EmitVertex(layer, x1, y0, c);
            break;
        default: break;
    }
}

void SoupGraphObject::EmitLine(i32 layer, f32 x0, f32 y0, f32 x1, f32 y1, const math::v4& c) {
    // Only line layers take segments, so calls aimed at a layer in another mode add nothing.
    if (m_layers[layer].mode != kModeLines) return;
    EmitVertex(layer, x0, y0, c);
    EmitVertex(layer, x1, y1, c);
}

void SoupGraphObject::BuildFrame() {
    // All layers are cleared here, so BuildFrame must run before the chart builders append to
    // layers 1 and 2.
    for (Layer& layer : m_layers) layer.vertices.clear();
    const f32 x0 = OffsetX(), y0 = OffsetY();
    if (!(m_hidden & kBorderHidden)) EmitRect(0, x0, y0, x0 + m_width, y0 + m_height, m_borderColour);
    if (!(m_hidden & kGraduationHidden)) {
        // Only interior lines are drawn here, because the border supplies the bottom and top; e.g.
        // height 100 with 4 gradations draws lines at y0 + 25, 50 and 75.
        const f32 step = m_height / f32(m_gradations);
        f32 y = y0 + step;
        for (i32 k = 1; k < m_gradations; ++k) {
            EmitLine(0, x0, y, x0 + m_width, y, m_graduationColour);
            y += step;
        }
    }
}

void SoupGraphObject::BuildColumnChart() {
    const i32 columns = ColumnCount();
    if (columns <= 0 || m_sources.empty() || m_valueMax <= 0) return;
    const f32 width = ColumnWidth();
    const f32 half = width * 0.5f;
    // Each column's bars share its middle half: with width 40 and 2 sources, half is 20, each bar
    // is 10 wide and the group spans centre - 10 to centre + 10.
    const f32 barWidth = half / f32(m_sources.size());
    const f32 valueMax = f32(m_valueMax);
    f32 centre = OffsetX() + half;
    for (i32 c = 0; c < columns; ++c, centre += width) {
        const i32 number = i32(u32(m_segmentMin) + u32(c));
        for (size_t j = 0; j < m_sources.size(); ++j) {
            const SourceEntry& entry = m_sources[j];
            const SoupGraphSource::Segment* segment = entry.source->FindSegment(number);
            if (!segment) continue;
            const f32 x = centre - half * 0.5f + f32(j) * barWidth;
            f32 y = OffsetY();
            // Recipe tallies stack upward from the bottom edge in segment order, scaled against
            // m_valueMax without clamping to the frame height.
            for (const SoupGraphSource::RecipeTally& tally : segment->tallies) {
                if (tally.total <= 0) continue;
                const SoupRecipe* recipe = SoupRecipeAt(tally.recipeIndex);
                if (!recipe) continue;
                const f32 h = f32(tally.total) / valueMax * m_height;
                // Bar colour is the recipe colour tinted channel by channel by the source colour.
                EmitRect(1, x, y, x + barWidth, y + h, Multiply(recipe->colour, entry.colour));
                y += h;
            }
        }
    }
}

void SoupGraphObject::BuildLineChart() {
    const i32 columns = ColumnCount();
    if (columns <= 0 || m_valueMax <= 0) return;
    const f32 width = ColumnWidth();
    const f32 valueMax = f32(m_valueMax);
    // Whenever this holds, points are added to layer 2, whether or not layer 1 draws lines.
    const bool points = m_layers[2].mode == kModeLineStrip || m_layers[2].mode == kModePoints;
    for (const SourceEntry& entry : m_sources) {
        f32 x = OffsetX() + width * 0.5f;
        bool first = true;
        f32 previous[2] = {0, 0};
        for (i32 c = 0; c < columns; ++c, x += width) {
            const SoupGraphSource::Segment* segment = entry.source->FindSegment(i32(u32(m_segmentMin) + u32(c)));
            // Missing segments are skipped, so the line joins the last present point to the next
            // one across the gap.
            if (!segment) continue;
            const f32 y = f32(segment->cumulativeTotal) / valueMax * m_height + OffsetY();
            // At the first present segment, previous is set to the point itself, so that segment
            // has zero length; later ones connect consecutive points.
            if (first) {
                previous[0] = x;
                previous[1] = y;
                first = false;
            }
            EmitLine(1, previous[0], previous[1], x, y, entry.colour);
            if (points) EmitVertex(2, x, y, entry.colour);
            previous[0] = x;
            previous[1] = y;
        }
    }
}

void SoupGraphObject::Rebuild() {
    // Sources are polled by revision, so a change in any source redraws the chart on the next
    // Draw.
    for (SourceEntry& entry : m_sources)
        if (entry.source->Revision() > entry.seenRevision) {
            entry.seenRevision = entry.source->Revision();
            MarkDirty();
        }
    if (!m_dirty) return;
    m_dirty = false;
    if (m_graphType == kColumnChart || m_graphType == kLineChart) {
        BuildFrame();
        if (m_graphType == kColumnChart) BuildColumnChart();
        else BuildLineChart();
    }
    // The charge reports the capacity held by all vertex lists, not only the bytes in use.
    u64 held = 0;
    for (const Layer& layer : m_layers) held += common::CapacityBytes(layer.vertices);
    m_charge.Set(held);
    for (Layer& layer : m_layers) {
        // An empty layer drops its binding; DrawLayer also skips it because its vertex list is
        // empty.
        if (layer.vertices.empty()) {
            layer.buffer = tyx::VertexArrayBinding();
            continue;
        }
        const u32 bytes = u32(layer.vertices.size() * sizeof(ChartVertex));
        // Each rebuild uploads into a fresh device buffer and replaces the layer's previous
        // binding.
        common::StrongHandle<tyx::VramBufferRef0> buffer(new tyx::VramBufferRef0());
        buffer->CreateDeviceBuffer(bytes, layer.vertices.data(), 1);
        layer.buffer = tyx::VertexArrayBinding(m_vertexLayout.Get(), buffer.Get(), 0);
        // Lines and points are the device's own, read from the format's layout.
        layer.buffer.SetLayoutMode(0);
    }
}

void SoupGraphObject::RefreshModelMatrix() {
    // Recomputed only after a transform change; the flag is then cleared so later draws reuse
    // m_model.
    if (!(flags & kTransformChanged)) return;
    plexa2d::ComputeModelMatrix(*this, m_model);
    flags &= ~u32(kTransformChanged);
}

// --- drawing --------------------------------------------------------------------------

void SoupGraphObject::DrawLayer(i32 index, plexa2d::BindableObject* given, u32 colourIndex) {
    Layer& layer = m_layers[index];
    if (layer.vertices.empty() || layer.mode == kModeNone) return;
    // Line and point layers use the chart's own infos; quads and line strips use the caller's
    // info.
    plexa2d::BindableObject* chosen = layer.mode == kModeLines    ? m_lineInfo.Get()
                                      : layer.mode == kModePoints ? m_pointInfo.Get()
                                                                  : given;
    // A layer whose info is missing is skipped rather than drawn unbound.
    if (!chosen) return;
    // The chosen info is bound with the caller's as argument, and given is bound again after
    // drawing.
    if (chosen != given) chosen->Bind(given);
    orm::GfxContext_c* ctx = orm::GetCurrentGfxContext();
    // With no context or constant buffer, no constants are written, but the layer is still drawn.
    orm::ConstantBufferBinding_s* binding = ctx ? ctx->LockVertexConstantBuffer(-1, -1) : nullptr;
    if (binding) {
        if (auto* info = dynamic_cast<plexa2d::BufferedVertexInfo*>(chosen)) {
            constexpr u8 kAbsent = plexa2d::BufferedVertexInfo::kAbsent;
            // 64 bytes is the 4x4 float model matrix.
            if (info->matrixRegister != kAbsent) binding->WriteVariable(info->matrixRegister, m_model, 64);
            if (info->colourRegister != kAbsent) {
                // A colourIndex above 1 selects the second tint, which is then multiplied by the
                // object's own colour.
                const f32* tint = info->colours[colourIndex > 1 ? 1 : colourIndex];
                const f32 c[4] = {tint[0] * colour[0], tint[1] * colour[1], tint[2] * colour[2], tint[3] * colour[3]};
                binding->WriteVariable(info->colourRegister, c, 16);
            }
            // The point size goes to the first shader vector.
            if (layer.mode == kModePoints && info->vecRegisters[0] != kAbsent)
                binding->WriteVariable(info->vecRegisters[0], &layer.pointSize, 4);
        }
        binding->Unlock(true);
    }
    if (tyx::GlWrap* wrap = tyx::GetGlWrap())
        layer.buffer.Draw(*wrap, Primitive(layer.mode), 0, u32(layer.vertices.size()));
    if (chosen != given) given->Bind(chosen);
}

void SoupGraphObject::Draw(plexa2d::BindableObject* info, u32 colourIndex) {
    // Without an info, nothing is rebuilt or drawn.
    if (!info) return;
    Rebuild();
    RefreshModelMatrix();
    // Sprites batched before the chart are drawn first.
    if (plexa2d::SharedQuadBuffer* quads = plexa2d::GetSharedQuadBuffer()) quads->Flush();
    // Layers draw in index order: frame, then bars or lines, then points.
    for (i32 i = 0; i < kLayerCount; ++i) DrawLayer(i, info, colourIndex);
}

}  // namespace kiln
