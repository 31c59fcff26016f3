#pragma once
// The card info panel (CardDisplay), a card's progress bar (progressBarAmount), the info button of a
// card (panelToggler), the toggle of a collection card (panelsToggler) and the details popup.

#include "cards/MobsterData.hpp"
#include "platform/engine/engine.hpp"
#include "platform/engine/ui_controls.hpp"
#include "platform/engine/ui_graphic.hpp"

namespace cards {

inline constexpr engine::Color kFullColour = engine::Color::rgb(74, 192, 74);
inline constexpr engine::Color kNotFullColour = engine::Color::rgb(207, 117, 11);

// Sets a bar to progress / 100 (clamped) with the full colour at a fill of 1, else the not-full
// colour. True when full.
bool showProgress(engine::Image& bar, int progress);
std::string percentText(int progress);  // "105%"

}  // namespace cards

class CardDisplay : public engine::Component {
public:
    MobsterData* infoChar = nullptr;  // the card shown; nothing changes while unset
    engine::Handle<engine::Text> naam, desc, health, damage, hitspeed, speed, targets, weapon, progressText;
    engine::Handle<engine::Image> card, progressBar;
    engine::Handle<engine::GameObject> enabledButton, disabledButton;

    void update() override;
};

class progressBarAmount : public engine::Component {
public:
    MobsterData* infoChar = nullptr;
    engine::Handle<engine::Image> progressBar;        // the bar image on this object, found at start
    engine::Handle<engine::GameObject> progressText;  // its first text label shows the percentage

    void start() override;
    void update() override;
};

class panelToggler : public engine::Component {
public:
    engine::Handle<engine::GameObject> overlayPanel;
    engine::Handle<engine::GameObject> infoCharPanel;  // carries the CardDisplay
    MobsterData* dataCharInput = nullptr;

    void OpenPanel();
};

class panelsToggler : public engine::Component {
public:
    engine::Handle<engine::GameObject> panelBeneath;  // holds the card's info button
    MobsterData* dataCharacter = nullptr;
    engine::Handle<engine::GameObject> levelBar;
    engine::Handle<engine::Toggle> toggle;  // the card's own on/off control

    void awake() override;  // listens to the toggle
    void PanelsOnBool();
};

class detailPopup : public engine::Component {
public:
    engine::Handle<engine::GameObject> popup, infoButton;

    void openPopup();
};
