#pragma once
// The map's buildings coloured by who owns them, as the hub knows it (world::LiveHub): the player's
// own, a rival's, and those nobody owns (or whose owner the hub does not follow) in the colour of
// their type. The legend on the world page names the three.

#include <map>
#include <string>

#include "platform/engine/engine.hpp"
#include "platform/engine/math.hpp"

namespace world {
class LiveHub;
}

namespace content {

inline constexpr engine::Color kOwnColour = engine::Color::rgb(58, 120, 230);
inline constexpr engine::Color kRivalColour = engine::Color::rgb(214, 64, 52);
inline constexpr engine::Color kNoOwnerColour = engine::Color::rgb(214, 196, 176);

// On the map scene: colours the map buildings whenever the owners the hub knows change.
class MapOwnerColours : public engine::Component {
public:
    void update() override;
    int shownVersion() const { return shown_; }  // the hub's version the colours show (-1: none yet)

private:
    engine::Handle<world::LiveHub> hub_;
    double lookedAt_ = -1;
    int shown_ = -1;
    std::map<std::string, engine::Color> base_;  // the type colour of each building coloured
};

// The legend of the colours, at the foot of the world page over its hint.
void buildOwnerLegend(engine::GameObject& worldPage);

}  // namespace content
