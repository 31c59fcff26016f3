#pragma once
// The logical screen every UI position, pixel threshold and camera conversion is measured on.
//
// Screen coordinates: logical pixels of a portrait phone screen, 1080 wide and 1920 high, whatever the
// window's real size (the window scales it, with bars where the aspect differs). The origin is the
// bottom-left corner, x grows to the right and y grows upwards, so the top-left corner is (0, 1920).
// Viewport coordinates are the same screen divided by its size: (0, 0) bottom-left, (1, 1) top-right.

namespace engine {

constexpr float kScreenWidth = 1080;   // logical pixels
constexpr float kScreenHeight = 1920;  // logical pixels
constexpr float kScreenAspect = kScreenWidth / kScreenHeight;

}  // namespace engine
