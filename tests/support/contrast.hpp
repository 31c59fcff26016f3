#pragma once
// How readable one colour is on another: the relative luminance of a colour and the contrast of
// two, as readability is usually judged (4.5 or more for text).

#include <algorithm>
#include <cmath>

#include "platform/engine/math.hpp"

namespace testsupport {

inline float luminance(engine::Color c) {
    auto lin = [](float v) { return v <= 0.03928f ? v / 12.92f : std::pow((v + 0.055f) / 1.055f, 2.4f); };
    return 0.2126f * lin(c.r) + 0.7152f * lin(c.g) + 0.0722f * lin(c.b);
}

inline float contrast(engine::Color a, engine::Color b) {
    float la = luminance(a), lb = luminance(b);
    return (std::max(la, lb) + 0.05f) / (std::min(la, lb) + 0.05f);
}

}  // namespace testsupport
