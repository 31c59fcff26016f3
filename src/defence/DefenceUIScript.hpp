#pragma once
// The editor's points budget: starts at startElixerPoints when the scene starts; placing a defender
// takes its card's cost, removing one gives it back. Two bars show the share left and a label the
// points left (one frame late, as the bars are read before they are refreshed).

#include "platform/engine/engine.hpp"
#include "platform/engine/ui_graphic.hpp"

class DefenceUIScript : public engine::Component {
public:
    float startElixerPoints = 20;                 // the budget [Limits: > 0]
    static inline float currentElixerPoints = 0;  // points left; below 0 after an overspend
    engine::Handle<engine::Image> progressBar, progressBar2;
    engine::Handle<engine::Text> ElixerText;

    void start() override;
    void update() override;

private:
    float shown_ = 0;  // the points of the previous frame
};
