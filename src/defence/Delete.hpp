#pragma once
// A thing of the editor that can be dragged over the ground; letting go of it does nothing.

#include "defence/DefenceDrag.hpp"
#include "platform/engine/physics.hpp"

class Delete : public engine::Component, public engine::PointerTarget {
public:
    void onMouseDown() override { grab_.press(transform()); }
    void onMouseDrag() override { grab_.follow(transform()); }

private:
    defence::Grab grab_;
};
