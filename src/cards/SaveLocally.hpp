#pragma once
// Keeps the card collection's arrangement on the device: "SPOT1" to "SPOT12" hold the name of the card
// on each place. Written when the app is paused or loses focus; applied in the panel's first frame.
// Within a run the arrangement the panel had when its scene was left is applied instead, so a swap
// is not lost when the hub is loaded again after a battle or the chest.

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
    void onDestroy() override;  // remembers the arrangement for the next panel of this run

    static void forgetArrangement();  // the next panel reads the settings store again (tests)

private:
    void save();
    static inline std::array<std::string, 12> kept_;  // names per place when the last panel went; empty: none
};
