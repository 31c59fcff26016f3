#pragma once
// Drawing of the UI on top of the 3D: root canvases (world-space ones first, then screen ones, each
// group in Canvas::drawOrder), their elements in hierarchy order (children over parents, later
// siblings over earlier ones). Images and texts draw as they are; a control's target graphic takes the
// look of its state (normal, highlighted, pressed, disabled); a focused input field shows a blinking
// caret; scroll views and page views clip what lies below their view.

#include <SDL.h>

#include <unordered_map>
#include <vector>

#include "platform/render/letterbox.hpp"

namespace engine {
class Canvas;
class GameObject;
class Graphic;
class Selectable;
class Text;
class InputField;
}  // namespace engine

namespace render {

class TextCache;
class SpriteCache;

class UiDrawer {
public:
    void draw(SDL_Renderer* r, const Letterbox& box, TextCache& texts, SpriteCache& sprites);
    std::size_t lastElementCount() const { return elements_; }  // graphics drawn by the last draw

private:
    void walk(engine::GameObject& o, const SDL_Rect& clip);
    void drawGraphic(engine::Graphic& g);

    SDL_Renderer* r_ = nullptr;
    Letterbox box_;
    TextCache* texts_ = nullptr;
    SpriteCache* sprites_ = nullptr;
    std::unordered_map<const engine::Graphic*, const engine::Selectable*> looks_;  // graphic -> its control
    std::unordered_map<const engine::Text*, const engine::InputField*> carets_;    // text -> focused field
    std::vector<const engine::GameObject*> views_;                                 // objects that clip below
    std::size_t elements_ = 0;
};

// Colour of a control's graphic in a state: the base colour tinted (pressed darker, disabled greyed).
engine::Color lookColour(engine::Color base, int selectionState);

}  // namespace render
