#include "platform/map/geo.hpp"

#include <fmt/format.h>

#include <charconv>
#include <cmath>

namespace map {

namespace {

constexpr double kEarthRadius = 6378137;  // metres, the sphere of Web Mercator
constexpr double kPi = 3.14159265358979323846;

double mercatorX(double lon) {
    return kEarthRadius * lon * kPi / 180;
}
double mercatorY(double lat) {
    return kEarthRadius * std::log(std::tan(kPi / 4 + lat * kPi / 360));
}

std::optional<double> number(std::string_view s) {
    while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
    while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
    if (!s.empty() && s.front() == '+') s.remove_prefix(1);
    double v = 0;
    auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);  // "." whatever the locale
    if (ec != std::errc() || end != s.data() + s.size() || s.empty() || !std::isfinite(v))
        return std::nullopt;
    return v;
}

}  // namespace

std::optional<LatLon> parseLatLon(std::string_view text) {
    auto comma = text.find(',');
    if (comma == std::string_view::npos) return std::nullopt;
    auto lat = number(text.substr(0, comma));
    auto lon = number(text.substr(comma + 1));
    if (!lat || !lon || std::fabs(*lat) > 85 || std::fabs(*lon) > 180) return std::nullopt;
    return LatLon{*lat, *lon};
}

std::string formatLatLon(LatLon p) {
    return fmt::format("{:.7f},{:.7f}", p.lat, p.lon);  // fmt formats without the locale
}

LocalProjection::LocalProjection(LatLon origin)
    : origin_(origin),
      scale_(std::cos(origin.lat * kPi / 180)),
      originX_(mercatorX(origin.lon)),
      originY_(mercatorY(origin.lat)) {}

engine::Vector3 LocalProjection::toLocal(LatLon p, double metresUp) const {
    double x = (mercatorX(p.lon) - originX_) * scale_ / kMetresPerUnit;
    double z = (mercatorY(p.lat) - originY_) * scale_ / kMetresPerUnit;
    return {static_cast<float>(x), static_cast<float>(metresUp / kMetresPerUnit), static_cast<float>(z)};
}

LatLon LocalProjection::toLatLon(engine::Vector3 local) const {
    double mx = originX_ + local.x * kMetresPerUnit / scale_;
    double my = originY_ + local.z * kMetresPerUnit / scale_;
    double lon = mx / kEarthRadius * 180 / kPi;
    double lat = (2 * std::atan(std::exp(my / kEarthRadius)) - kPi / 2) * 180 / kPi;
    return {lat, lon};
}

}  // namespace map
