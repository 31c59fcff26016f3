// The local plane of the map and device positions.
#include "platform/map/geo.hpp"

#include <gtest/gtest.h>

#include <clocale>

#include "platform/engine/settings.hpp"
#include "platform/map/map_view.hpp"

// One unit is 100 m, so 0.001 degrees north comes out as z = 1.110, and the same step east shrinks
// with latitude: 1.113 x cos(37.8076) is about 0.879. North is +z and east is +x.
TEST(Geo, should_measure_true_lengths_near_the_origin_at_100_m_a_unit) {
    map::LocalProjection p({37.8076, -122.3004});
    // 0.001 degrees of latitude is about 111 m; of longitude about 111 m x cos(latitude).
    engine::Vector3 north = p.toLocal({37.8086, -122.3004});
    engine::Vector3 east = p.toLocal({37.8076, -122.2994});
    EXPECT_NEAR(north.z, 1.110, 0.005);
    EXPECT_NEAR(north.x, 0, 1e-6);
    EXPECT_NEAR(east.x, 1.113 * std::cos(37.8076 * 3.14159265 / 180), 0.005);
    EXPECT_EQ(p.toLocal(p.origin()), engine::Vector3::zero);
    // The way back must undo the way out: 150 m east and 225 m south return to within 0.0001
    // units, which is 1 cm.
    map::LatLon back = p.toLatLon({1.5f, 0, -2.25f});
    engine::Vector3 again = p.toLocal(back);
    EXPECT_NEAR(again.x, 1.5f, 1e-4);
    EXPECT_NEAR(again.z, -2.25f, 1e-4);
}

TEST(Geo, should_read_positions_with_a_point_whatever_the_locale) {
    // German writes a decimal comma, so parsing or printing that followed the locale would misread
    // "48.136,10.07" or print commas inside the numbers.
    const char* old = std::setlocale(LC_ALL, "de_DE.UTF-8");
    struct Case {
        const char* text;
        bool ok;
        double lat, lon;
    };
    // A comma separates the two numbers and is no decimal mark, so "48,136" is latitude 48 and
    // longitude 136. Latitudes beyond 90 and longitudes beyond 180 are refused, as are a missing
    // or third number and NaN, which compares false with either limit.
    for (const Case& c :
         {Case{"48.136,10.07", true, 48.136, 10.07}, Case{" -37.5 , 122.25", true, -37.5, 122.25},
          Case{"48,136", true, 48, 136}, Case{"48.1", false, 0, 0}, Case{"91,0", false, 0, 0},
          Case{"0,181", false, 0, 0}, Case{"a,b", false, 0, 0}, Case{"", false, 0, 0},
          Case{"1,2,3", false, 0, 0}, Case{"nan,1", false, 0, 0}}) {
        auto p = map::parseLatLon(c.text);
        EXPECT_EQ(p.has_value(), c.ok) << c.text;
        if (p && c.ok) {
            EXPECT_DOUBLE_EQ(p->lat, c.lat) << c.text;
            EXPECT_DOUBLE_EQ(p->lon, c.lon) << c.text;
        }
    }
    EXPECT_EQ(map::formatLatLon({48.136, -10.07}), "48.1360000,-10.0700000");
    std::setlocale(LC_ALL, old ? old : "C");
}

TEST(Geo, should_take_the_given_position_then_the_kept_one_then_the_centre_of_the_data) {
    engine::Settings settings("");
    map::MapData data;
    data.bounds = std::make_pair(map::LatLon{37.806, -122.303}, map::LatLon{37.810, -122.299});
    map::MapSource::forgetForTests();
    map::LatLon centre = map::MapSource::devicePosition(data, settings);
    EXPECT_NEAR(centre.lat, 37.808, 1e-9);
    EXPECT_NEAR(centre.lon, -122.301, 1e-9);
    EXPECT_FALSE(settings.hasKey(map::MapSource::kPositionKey)) << "the centre is not kept";

    map::MapSource::position = map::LatLon{37.8071, -122.3};  // --position
    // A given position outranks the centre and is also written to the settings as text.
    EXPECT_EQ(map::MapSource::devicePosition(data, settings), (map::LatLon{37.8071, -122.3}));
    EXPECT_EQ(settings.getString(map::MapSource::kPositionKey), "37.8071000,-122.3000000");
    map::MapSource::position.reset();  // the next launch without --position
    // Nothing is given now, so the answer is the position kept by the earlier call.
    EXPECT_EQ(map::MapSource::devicePosition(data, settings), (map::LatLon{37.8071, -122.3}));
    // Kept text that does not parse counts as no position, and the centre is used again.
    settings.setString(map::MapSource::kPositionKey, "garbage");
    EXPECT_NEAR(map::MapSource::devicePosition(data, settings).lat, 37.808, 1e-9);
    map::MapSource::forgetForTests();
}
