#pragma once
// Triangles of a simple polygon (a building footprint), by ear clipping.

#include <vector>

#include "platform/engine/math.hpp"

namespace map {

// Indices into outline, three per triangle, covering the polygon (either winding; no holes). A
// polygon that is not simple still gets triangles (a fan of what is left), never an endless loop.
std::vector<int> triangulate(const std::vector<engine::Vector2>& outline);

// Twice the signed area: positive when the outline runs counter-clockwise (x right, y up).
float signedArea2(const std::vector<engine::Vector2>& outline);

}  // namespace map
