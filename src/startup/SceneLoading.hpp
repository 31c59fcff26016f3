#pragma once
// The loading routine of the hub's entries and returns: loads a scene added to the others, fills the
// bar with its progress, and the scene is the active one from the moment it is built.

#include <functional>
#include <string>

#include "platform/engine/engine.hpp"
#include "platform/engine/ui_controls.hpp"
#include "platform/engine/ui_graphic.hpp"

namespace startup {

// Runs over several frames; start it with Component::startRoutine. bar may be empty.
engine::Routine loadSceneWithBar(std::string sceneName, engine::Handle<engine::Image> bar);

// The image of the first shown object tagged "progressBar"; empty when there is none.
engine::Handle<engine::Image> findProgressBar();

// Shows the first child of the first shown object tagged "loadingScreen"; returns that child.
engine::GameObject* showLoadingScreen();

// Where a message to the player goes while a scene change waits for the cloud: the shown loading
// screen's panel, else a canvas of its own over everything.
engine::GameObject& messageLayer();
// A message line on that layer (hidden text until set), and a control below it with a caption.
engine::Text& messageText(engine::GameObject& layer, const char* name, engine::Color color);
engine::Button& messageButton(engine::GameObject& layer, const char* name, const std::string& caption,
                              std::function<void()> onClick);

// The start-up's loading bar. The very first start on a device loads twice (the hub's first-run popup
// restarts the game), and the two loads read as one progress: the first fills the bar up to
// kFirstLoadEnd, the popup takes it on to kPopupEnd, the load after the restart fills the rest.
inline constexpr float kFirstLoadEnd = 0.6f, kPopupEnd = 0.75f;
struct FirstRunProgress {
    static inline bool restarting = false;  // the first-run restart is under way (until the next hub)
};
// The bar's fill for a start-up load that has done `load` (0 to 1) of its work.
float startupProgress(float load);
// The bar's fill while the first-run popup has been up for `shown` of its `length` seconds.
float firstRunPopupProgress(float shown, float length);
// The percentage the start-up shows beside the bar ("42%").
std::string progressText(float fill);

}  // namespace startup
