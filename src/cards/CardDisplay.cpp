/*
 * Copies a card's record into labels, pictures and buttons afresh on each update, so a changed
 * record shows without any notification. A toggle hands its record to the info button beneath it
 * when switched on and clears it when switched off; opening the panel passes that record to the
 * display, whose next update draws it.
 */
#include "cards/CardDisplay.hpp"

#include <algorithm>

namespace cards {

// A progress of 40 fills 0.4; 105 is clamped to 1 and counts as full. The float divisor matters:
// whole-number division would turn 40 into 0.
bool showProgress(engine::Image& bar, int progress) {
    bar.setFillAmount(std::clamp(progress / 100.0f, 0.0f, 1.0f));
    bool full = bar.fillAmount() >= 1;
    bar.color = full ? kFullColour : kNotFullColour;
    return full;
}

std::string percentText(int progress) {
    return std::to_string(progress) + "%";
}

}  // namespace cards

namespace {

void setText(const engine::Handle<engine::Text>& label, const std::string& text) {
    if (label) label->text = text;
}

}  // namespace

void CardDisplay::update() {
    if (!infoChar) return;
    const MobsterData& d = *infoChar;
    setText(naam, d.nameChar);
    setText(desc, d.descriptionChar);
    if (card) card->sprite = d.cardChar;
    setText(health, d.health);
    setText(damage, d.damage);
    setText(hitspeed, d.hitSpeed);
    setText(speed, d.speed);
    setText(targets, d.targets);
    setText(weapon, d.weapon);
    setText(progressText, cards::percentText(d.progressChar));
    // Without a bar the buttons still need the answer, so the same limit of 100 is tested
    // directly.
    bool full = progressBar ? cards::showProgress(*progressBar, d.progressChar) : d.progressChar >= 100;
    if (enabledButton) enabledButton->setActive(full);
    if (disabledButton) disabledButton->setActive(!full);
}

void progressBarAmount::start() {
    if (!progressBar) progressBar = engine::Handle<engine::Image>(gameObject().getComponent<engine::Image>());
}

void progressBarAmount::update() {
    if (!infoChar) return;
    if (progressBar) cards::showProgress(*progressBar, infoChar->progressChar);
    if (progressText)
        if (auto* t = progressText->getComponentInChildren<engine::Text>(true))
            t->text = cards::percentText(infoChar->progressChar);
}

void panelToggler::OpenPanel() {
    if (overlayPanel) overlayPanel->setActive(true);
    if (!infoCharPanel) return;
    infoCharPanel->setActive(true);
    // Once the toggle has gone off dataCharInput is null; the display then returns early and keeps
    // its last texts.
    if (auto* display = infoCharPanel->getComponent<CardDisplay>()) display->infoChar = dataCharInput;
}

void panelsToggler::awake() {
    // The handle is tested on each change, so a toggle that outlives this component calls nothing.
    if (toggle)
        toggle->onValueChanged.addListener([self = engine::Handle<panelsToggler>(this)](bool) {
            if (self) self->PanelsOnBool();
        });
}

void panelsToggler::PanelsOnBool() {
    panelToggler* info = panelBeneath ? panelBeneath->getComponentInChildren<panelToggler>(true) : nullptr;
    bool on = toggle && toggle->isOn();
    if (panelBeneath) panelBeneath->setActive(on);
    if (levelBar) levelBar->setActive(!on);
    if (info) info->dataCharInput = on ? dataCharacter : nullptr;
}

void detailPopup::openPopup() {
    if (popup) popup->setActive(true);
    if (infoButton) infoButton->setActive(false);
}
