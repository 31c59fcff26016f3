#pragma once
// Keeps the card collection's arrangement on the device: "SPOT1" to "SPOT12" hold the name of the card
// on each place. Written when the app is paused or loses focus, and when the panel goes (the hub left,
// or the game ended); applied in the panel's first frame.

#include <array>
#include <string>

#include "platform/engine/engine.hpp"

class SaveLocally : public engine::Component {
public:
    std::array<std::string, 12> SPOTRESULT;  // SPOT1RESULT .. SPOT12RESULT: the names read at start-up
    int START = 0;                           // 1 once the saved arrangement has been applied

    void awake() override;  // reads the names
    void update() override;
    void onApplicationPause(bool paused) override;
    void onApplicationFocus(bool focused) override;
    void onDestroy() override;  // writes the arrangement the panel has as it goes

private:
    void save();
};
