#pragma once
// Says so on the map when the device position lies outside the map data (the map would show nothing
// around the player) and offers the map's centre: GoToCentre puts the device there, keeps it for the
// profile as a position given at launch is kept, and shows the map again around it.

#include "platform/engine/engine.hpp"
#include "platform/map/map_data.hpp"

class OffMapNotice : public engine::Component {
public:
    static constexpr const char* kText = "Your position is outside this map";
    static constexpr const char* kGoText = "Go to the map's centre";

    engine::Handle<engine::GameObject> panel;  // the message and its control, shown while off the map
    map::LatLon centre;                        // the centre of the map data
    bool offMap = false;                       // the device position lies outside the map data

    // Off the map when the data does not cover the device position.
    void check(const map::MapData& data, map::LatLon device);
    void start() override;
    void GoToCentre();
};
