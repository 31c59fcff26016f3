#pragma once
// Positions on the earth and the local map plane the game's world lies in.
//
// The local plane is Web Mercator scaled at the latitude of its origin, so lengths near the origin
// are true lengths: 1 world unit = 100 m, x grows to the east, z to the north, y up (metres / 100).

#include <optional>
#include <string>
#include <string_view>

#include "platform/engine/math.hpp"

namespace map {

struct LatLon {
    double lat = 0;  // degrees north [Limits: -85..85 for the projection]
    double lon = 0;  // degrees east [Limits: -180..180]
    bool operator==(const LatLon&) const = default;
};

// "LAT,LON" in decimal degrees with "." as the separator ("48.136,10.07"); none when it is not
// such a pair or lies outside the latitudes and longitudes the map can show.
std::optional<LatLon> parseLatLon(std::string_view text);
std::string formatLatLon(LatLon p);  // the form parseLatLon reads, 7 decimals, whatever the locale

class LocalProjection {
public:
    static constexpr double kMetresPerUnit = 100;

    LocalProjection() = default;
    explicit LocalProjection(LatLon origin);

    LatLon origin() const { return origin_; }
    engine::Vector3 toLocal(LatLon p, double metresUp = 0) const;  // world units
    LatLon toLatLon(engine::Vector3 local) const;

private:
    LatLon origin_;
    double scale_ = 1;                  // cos(origin latitude): Mercator metres to true metres there
    double originX_ = 0, originY_ = 0;  // Mercator metres of the origin
};

}  // namespace map
