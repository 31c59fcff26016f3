/*
 * Cuts a polygon into triangles by removing one convex corner at a time from a list of the indices
 * still in play. signedArea2() tells the winding, cross() tells convex from reflex corners, and
 * inside() rejects a corner whose triangle holds another point. An outline of n corners, n at
 * least 3, gives n - 2 triangles, so 6 corners give 4.
 */
#include "platform/map/triangulate.hpp"

#include <algorithm>

namespace map {

using engine::Vector2;

namespace {

float cross(Vector2 o, Vector2 a, Vector2 b) {
    return (a.x - o.x) * (b.y - o.y) - (a.y - o.y) * (b.x - o.x);
}

bool inside(Vector2 p, Vector2 a, Vector2 b, Vector2 c) {
    // Expects a counter-clockwise triangle; points on an edge count as inside.
    return cross(a, b, p) >= 0 && cross(b, c, p) >= 0 && cross(c, a, p) >= 0;
}

}  // namespace

float signedArea2(const std::vector<Vector2>& outline) {
    // The unit square run counter-clockwise sums to 0 + 1 + 1 + 0 = 2; an empty outline gives 0.
    float s = 0;
    for (std::size_t i = 0, n = outline.size(); i < n; ++i) {
        const Vector2 &a = outline[i], &b = outline[(i + 1) % n];
        s += a.x * b.y - b.x * a.y;
    }
    return s;
}

std::vector<int> triangulate(const std::vector<Vector2>& outline) {
    std::vector<int> out;
    std::vector<int> left;
    for (int i = 0; i < static_cast<int>(outline.size()); ++i) left.push_back(i);
    if (left.size() < 3) return out;
    if (signedArea2(outline) < 0) std::reverse(left.begin(), left.end());  // work counter-clockwise
    std::size_t guard = 0;
    while (left.size() > 3 && guard < left.size()) {
        bool clipped = false;
        for (std::size_t i = 0; i < left.size(); ++i) {
            int ia = left[(i + left.size() - 1) % left.size()], ib = left[i],
                ic = left[(i + 1) % left.size()];
            Vector2 a = outline[ia], b = outline[ib], c = outline[ic];
            if (cross(a, b, c) <= 0) continue;  // a reflex (or flat) corner is no ear
            bool empty = true;
            // In the L (0,0) (2,0) (2,1) (1,1) (1,2) (0,2), corner 0 fails because (1,1) lies on
            // its triangle's edge; corner 1 is the first ear and gives 0, 1, 2.
            for (int j : left)
                if (j != ia && j != ib && j != ic && inside(outline[j], a, b, c)) {
                    empty = false;
                    break;
                }
            if (!empty) continue;
            out.insert(out.end(), {ia, ib, ic});
            left.erase(left.begin() + static_cast<std::ptrdiff_t>(i));
            clipped = true;
            break;
        }
        guard = clipped ? 0 : guard + 1;
        if (!clipped) break;  // not simple: fan out what is left
    }
    for (std::size_t i = 1; i + 1 < left.size(); ++i) out.insert(out.end(), {left[0], left[i], left[i + 1]});
    return out;
}

}  // namespace map
