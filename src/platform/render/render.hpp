#pragma once
// The desktop client's drawing and window, in one include: runWindow (window.hpp), OffscreenCanvas
// (offscreen.hpp) and the visual components of 3D objects (visuals.hpp).

#include "platform/render/offscreen.hpp"
#include "platform/render/visuals.hpp"
#include "platform/render/window.hpp"
