// The soup sales chart: a drawable of the 2D display library charting the
// segments of soup sales sources, as a column chart (a column per segment
// number, a bar of stacked recipe blocks per source) or as a line chart of the
// sources' cumulative totals with a point per segment. It draws a border and
// horizontal graduation lines and places and fills the text labels scripts
// hand it as sprite hierarchies. Its geometry lives in three vertex layers
// (16-byte vertices of vertex format 20) rebuilt at drawing time only when a
// setting or a source has changed.
//
// Coordinates are local to the chart before its model matrix: x grows to the
// right, y with the value; the bottom edge is the zero edge.
#pragma once
#include <string>
#include <vector>

#include "app/Kiln/cpp/menu/soup_graph_source.h"
#include "engine/common/native_memory.h"
#include "engine/core/v4.h"
#include "lib/tyx/vram_buffer.h"
#include "lib/varrow_display/buffered_vertex.h"
#include "lib/varrow_display/drawable.h"
#include "lib/varrow_display/sprite_hierarchy.h"

namespace kiln {

class SoupGraphDrawable : public plexa2d::DrawableObject {
public:
    SoupGraphDrawable(plexa2d::BindableObject* info, plexa2d::SpriteMng* manager) : DrawableObject(manager, info) {}
};

class SoupGraphObject : public SoupGraphDrawable {
public:
    enum GraphType_e : i32 { kColumnChart = 0, kLineChart = 1 };
    enum Mode_e : i32 { kModeNone = -1, kModeLines = 0, kModeQuads = 1, kModeLineStrip = 2, kModePoints = 3 };
    enum Hidden_e : i32 { kBorderHidden = 1, kGraduationHidden = 2 };
    static constexpr i32 kLayerCount = 3;
    static constexpr f32 kLayerDepthStep = 0.0000004f;
    // The most columns and graduation bands a chart takes.
    static constexpr i32 kMaxColumns = 1024;
    static constexpr i32 kMaxGradations = 1024;
    static constexpr i32 kVertexFormat = 20;

    struct ChartVertex {
        f32 x, y, z;
        u8 colour[4];
    };
    static_assert(sizeof(ChartVertex) == 16, "vertex format 20");

    struct Layer {
        std::vector<ChartVertex> vertices;
        tyx::VertexArrayBinding buffer;
        i32 mode = kModeNone;
        f32 pointSize = 1.0f;
        f32 lineWidth = 1.0f;
    };
    struct SourceEntry {
        common::StrongHandle<SoupGraphSource> source;
        i32 seenRevision = 0;
        math::v4 colour{1, 1, 1, 1};
    };
    using Label = common::StrongHandle<plexa2d::SpriteHierarchy>;

    // The infos may be null (a layer whose info is missing is not drawn).
    SoupGraphObject(plexa2d::BindableObject* info, plexa2d::BufferedVertexInfo* lineInfo,
                    plexa2d::BufferedVertexInfo* pointInfo, plexa2d::SpriteMng* manager);
    ~SoupGraphObject() override;

    i32 GetScriptTypeId() const override;
    void Draw(plexa2d::BindableObject* info, u32 colourIndex) override;
    // Also drops the labels and the vertex layout.
    void DetachFromManager() override;

    // Settings mark the chart dirty when a stored value changes.
    void SetGraphType(i32 type);
    void SetGraphSize(f32 width, f32 height);
    // False (nothing changed) for a column count outside 0..kMaxColumns.
    bool SetGraphSegmentNumberRange(i32 min, i32 max);
    void SetGraphValueMax(i32 valueMax);
    // False (nothing changed) outside 1..kMaxGradations.
    bool SetGraphValueGradations(i32 gradations);
    void SetGraphBorderLineColor(const math::v4& colour);
    void SetGraphGraduationLineColor(const math::v4& colour);
    void SetGraphBorderLineVisible(bool visible);
    void SetGraphGraduationLineVisible(bool visible);
    // False for a source index that does not exist.
    bool SetGraphBodyColor(i32 sourceIndex, const math::v4& colour);
    void SetGraphLineChartPointSize(f32 size) { m_layers[2].pointSize = size; }
    void SetGraphLineChartLineWidth(f32 width) { m_layers[1].lineWidth = width; }
    void SetAlign(i32 flags);
    void AddGraphSource(SoupGraphSource* source);
    // False for a slot that does not exist.
    bool SetGraphSegmentFontHierarchy(i32 slot, plexa2d::SpriteHierarchy* hierarchy);
    bool SetGraphValueFontHierarchy(i32 slot, plexa2d::SpriteHierarchy* hierarchy);

    f32 Width() const { return m_width; }
    f32 Height() const { return m_height; }
    i32 SegmentLabelCount() const { return i32(m_segmentLabels.size()); }
    i32 ValueLabelCount() const { return i32(m_valueLabels.size()); }
    // value / value max x height; 0 for another graph type or a value max of 0 or less.
    f32 GetGraphValueLength(i32 value) const;
    // The centre of column n's foot.
    void GetGraphColumnPos(i32 column, f32& x, f32& y) const;
    // Half the column width: the width of a column's bar group.
    f32 GetGraphColumnWidth() const { return ColumnWidth() * 0.5f; }
    void RefreshSegmentFontAll();
    void RefreshValueFontAll(bool rightSide);

    // The first step of a draw: the geometry and vertex buffers when dirty.
    void Rebuild();
    // The second: the model matrix when the transform changed.
    void RefreshModelMatrix();

    i32 GraphType() const { return m_graphType; }
    const Layer& LayerAt(i32 i) const { return m_layers[i]; }
    const f32* ModelMatrix() const { return m_model; }
    bool IsDirty() const { return m_dirty; }
    i32 SourceCount() const { return i32(m_sources.size()); }

private:
    i32 ColumnCount() const { return i32(i64(m_segmentMax) - i64(m_segmentMin) + 1); }
    f32 ColumnWidth() const;
    f32 OffsetX() const;
    f32 OffsetY() const;
    void MarkDirty() { m_dirty = true; }
    void BuildFrame();
    void BuildColumnChart();
    void BuildLineChart();
    void EmitRect(i32 layer, f32 x0, f32 y0, f32 x1, f32 y1, const math::v4& colour);
    void EmitLine(i32 layer, f32 x0, f32 y0, f32 x1, f32 y1, const math::v4& colour);
    void EmitVertex(i32 layer, f32 x, f32 y, const math::v4& colour);
    void DrawLayer(i32 index, plexa2d::BindableObject* given, u32 colourIndex);

    Layer m_layers[kLayerCount];
    common::NativeCharge m_charge;  // the layers' vertices (native_memory.h); the device charges its copies
    common::StrongHandle<tyx::VertexArraySpec> m_vertexLayout;
    common::StrongHandle<plexa2d::BufferedVertexInfo> m_lineInfo;
    common::StrongHandle<plexa2d::BufferedVertexInfo> m_pointInfo;
    bool m_dirty = true;
    f32 m_model[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    i32 m_align = 17;
    std::vector<SourceEntry> m_sources;
    i32 m_graphType = -1;
    f32 m_width = 0, m_height = 0;
    i32 m_valueMax = 0;
    i32 m_gradations = 1;
    i32 m_segmentMin = 0, m_segmentMax = 0;
    math::v4 m_borderColour{1, 1, 1, 1};
    math::v4 m_graduationColour{1, 1, 1, 1};
    i32 m_hidden = 0;
    std::vector<Label> m_segmentLabels;
    std::vector<Label> m_valueLabels;
};

// The script type id of charts (set at registration).
void SetSoupGraphObjectTypeId(i32 typeId);

}  // namespace kiln
