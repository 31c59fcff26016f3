#pragma once
// The game's build list: every scene, by name, with its aliases. The first one is the launch scene.

#include "platform/engine/scene.hpp"

namespace content {

void registerScenes(engine::SceneManager& scenes);

}  // namespace content
