#pragma once
// The retag after a lost battle: the attacked building's map object becomes "Wachten" (see WINST.hpp).

#include <string>

#include "platform/engine/engine.hpp"
#include "platform/engine/ui_graphic.hpp"

class VERLIES : public engine::Component {
public:
    engine::Handle<engine::Text> text;  // holds the attacked building's ID
    std::string winstpropertyID;        // the ID read from it

    void popupvoid();
};
