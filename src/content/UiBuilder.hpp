#pragma once
// Small helpers for laying out the game's screens in code: a canvas, anchored elements, labels,
// images, buttons and input fields. Positions are logical pixels from the anchor point; (0,0) anchors
// bottom-left of the parent, (1,1) top-right.

#include <functional>
#include <string>

#include "platform/engine/engine.hpp"
#include "platform/engine/ui_controls.hpp"
#include "platform/engine/ui_graphic.hpp"
#include "platform/engine/ui_rect.hpp"

namespace content::ui {

using engine::Color;
using engine::GameObject;
using engine::Vector2;

struct Place {
    Vector2 anchor{0.5f, 0.5f};  // point of the parent the element hangs from
    Vector2 position;            // pivot from the anchor point, logical pixels
    Vector2 size{100, 100};      // logical pixels
    Vector2 pivot{0.5f, 0.5f};
};

GameObject& canvas(std::string name, int sortingOrder = 0, GameObject* parent = nullptr);
GameObject& node(GameObject& parent, std::string name, Place place);
GameObject& stretch(GameObject& parent, std::string name, float inset = 0);  // fills the parent
engine::Image& image(GameObject& parent, std::string name, Place place, std::string sprite,
                     Color color = Color::white);
engine::Image& panel(GameObject& parent, std::string name, Color color,
                     float inset = 0);  // stretched plain rectangle
engine::Text& label(GameObject& parent, std::string name, Place place, std::string text, int fontSize = 44,
                    Color color = Color::white, engine::TextAnchor align = engine::TextAnchor::MiddleCenter);
engine::Button& button(GameObject& parent, std::string name, Place place, std::string caption,
                       std::function<void()> onClick = {}, std::string sprite = "button",
                       Color color = Color::white);
// A one-line text field: dark text on a white field, the placeholder in kPlaceholderColour.
engine::InputField& inputField(GameObject& parent, std::string name, Place place, std::string placeholder);
inline constexpr Color kPlaceholderColour = Color::rgb(105, 105, 118);  // a hint, yet clear on white
// Keeps a label on one line: a text too long for it is set smaller, not below minSize; with `ellipsize`
// a text still too long is cut and ends in "..." (only for labels the game does not read back).
void oneLine(engine::Text& label, int minSize, bool ellipsize = false);

// The loading screen of the scene transitions: an object tagged "loadingScreen" over all of parent whose
// child 0, the panel, is hidden until a transition shows it; the panel holds `text` and the loading bar
// tagged "progressBar". Returns the tagged object.
GameObject& loadingScreen(GameObject& parent, const std::string& text);

// A screen of its own for a fault that stops the game before it starts: over all of parent, a red box
// in a dark red frame (the error look of the game's messages) with the title, the text and a small
// detail line, and a "Quit" control ("QuitButton") that calls onQuit. Returns the screen.
GameObject& errorScreen(GameObject& parent, const std::string& title, const std::string& text,
                        const std::string& detail, std::function<void()> onQuit);

// The caption label of a button made by button().
engine::Text* captionOf(engine::Button& button);

}  // namespace content::ui
