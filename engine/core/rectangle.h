// 2D shapes for screen regions (the touch input's regions).
#pragma once
#include "engine/core/types.h"

namespace orm {

class Shape_c {
public:
    Shape_c() = default;
    Shape_c(f32 x, f32 y) : centreX(x), centreY(y) {}
    virtual ~Shape_c() = default;
    virtual bool ContainsPoint(f32 x, f32 y) const = 0;

    f32 centreX = 0.0f;
    f32 centreY = 0.0f;

protected:
    Shape_c(const Shape_c&) = default;
    Shape_c& operator=(const Shape_c&) = default;
};

// A rectangle given by its centre and size; both bounds are inclusive.
class Rectangle_c : public Shape_c {
public:
    Rectangle_c() = default;
    Rectangle_c(f32 x, f32 y, f32 w, f32 h) : Shape_c(x, y), width(w), height(h) {}
    Rectangle_c(const Rectangle_c&) = default;
    Rectangle_c& operator=(const Rectangle_c&) = default;

    bool ContainsPoint(f32 x, f32 y) const override {
        return centreX - width * 0.5f <= x && x <= centreX + width * 0.5f && centreY - height * 0.5f <= y &&
               y <= centreY + height * 0.5f;
    }

    f32 width = 0.0f;
    f32 height = 0.0f;
};

}  // namespace orm
