#pragma once
// The loading routine of the hub's entries and returns: loads a scene added to the others, fills the
// bar with its progress, and the scene is the active one from the moment it is built.

#include <string>

#include "platform/engine/engine.hpp"
#include "platform/engine/ui_graphic.hpp"

namespace startup {

// Runs over several frames; start it with Component::startRoutine. bar may be empty.
engine::Routine loadSceneWithBar(std::string sceneName, engine::Handle<engine::Image> bar);

// The image of the first shown object tagged "progressBar"; empty when there is none.
engine::Handle<engine::Image> findProgressBar();

// Shows the first child of the first shown object tagged "loadingScreen"; returns that child.
engine::GameObject* showLoadingScreen();

}  // namespace startup
