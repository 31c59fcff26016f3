// Reading extracts, and the rules that name, type and raise their buildings.
#include "platform/map/map_data.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <osmium/io/any_input.hpp>
#include <osmium/io/any_output.hpp>
#include <set>

#include "support/process.hpp"

using map::MapBuilding;

namespace {

std::filesystem::path shipped(const char* name) {
    return std::filesystem::path(WIJK_DATA_DIR) / "maps" / name;
}

// Searches in order and returns a pointer into the map's own vector, so it holds only while that
// map lives and its buildings are not moved. Null means no such ID.
const MapBuilding* byId(const map::MapData& d, const std::string& id) {
    for (const auto& b : d.buildings)
        if (b.id == id) return &b;
    return nullptr;
}

// Leaves the name empty: nameBuildings works it out from the type, name tag and address given
// here.
MapBuilding building(std::string id, std::string type, std::string nameTag = "", std::string street = "",
                     std::string number = "") {
    MapBuilding b;
    b.id = std::move(id);
    b.type = std::move(type);
    b.nameTag = std::move(nameTag);
    b.street = std::move(street);
    b.houseNumber = std::move(number);
    return b;
}

// A small extract: a named cafe (closed way), a house with an address, a multipolygon building with
// a hole, a building way that does not close, and a street.
const char* kSmallExtract = R"(<?xml version='1.0' encoding='UTF-8'?>
<osm version="0.6">
  <bounds minlat="52.0" minlon="4.0" maxlat="52.002" maxlon="4.003"/>
  <node id="1" lat="52.0005" lon="4.0005"/><node id="2" lat="52.0005" lon="4.0010"/>
  <node id="3" lat="52.0010" lon="4.0010"/><node id="4" lat="52.0010" lon="4.0005"/>
  <node id="5" lat="52.0012" lon="4.0012"/><node id="6" lat="52.0012" lon="4.0016"/>
  <node id="7" lat="52.0016" lon="4.0016"/><node id="8" lat="52.0016" lon="4.0012"/>
  <node id="9" lat="52.0002" lon="4.0020"/><node id="10" lat="52.0002" lon="4.0028"/>
  <node id="11" lat="52.0010" lon="4.0028"/><node id="12" lat="52.0010" lon="4.0020"/>
  <node id="13" lat="52.0004" lon="4.0022"/><node id="14" lat="52.0004" lon="4.0024"/>
  <node id="15" lat="52.0006" lon="4.0024"/><node id="16" lat="52.0006" lon="4.0022"/>
  <node id="20" lat="52.0000" lon="4.0000"/><node id="21" lat="52.0000" lon="4.0030"/>
  <node id="30" lat="52.0018" lon="4.0001" ><tag k="ele" v="12.5"/></node>
  <way id="100"><nd ref="1"/><nd ref="2"/><nd ref="3"/><nd ref="4"/><nd ref="1"/>
    <tag k="building" v="yes"/><tag k="amenity" v="cafe"/><tag k="name" v="De Gouden Leeuw"/><tag k="height" v="12 m"/></way>
  <way id="101"><nd ref="5"/><nd ref="6"/><nd ref="7"/><nd ref="8"/><nd ref="5"/>
    <tag k="building" v="house"/><tag k="addr:street" v="Dorpsstraat"/><tag k="addr:housenumber" v="3"/><tag k="building:levels" v="2"/></way>
  <way id="102"><nd ref="9"/><nd ref="10"/><nd ref="11"/><nd ref="12"/><nd ref="9"/></way>
  <way id="103"><nd ref="13"/><nd ref="14"/><nd ref="15"/><nd ref="16"/><nd ref="13"/></way>
  <way id="104"><nd ref="1"/><nd ref="2"/><nd ref="3"/><tag k="building" v="yes"/></way>
  <way id="200"><nd ref="20"/><nd ref="21"/><tag k="highway" v="residential"/><tag k="name" v="Dorpsstraat"/></way>
  <relation id="300"><member type="way" ref="102" role="outer"/><member type="way" ref="103" role="inner"/>
    <tag k="type" v="multipolygon"/><tag k="building" v="yes"/><tag k="shop" v="bakery"/></relation>
</osm>
)";

}  // namespace

TEST(MapData, should_read_buildings_from_closed_ways_and_multipolygons_with_stable_ids) {
    testsupport::TempDir dir;
    auto file = std::filesystem::path(dir.path()) / "small.osm";
    // The temporary stream is closed at the end of this statement, so the whole text is on disk
    // before loadMap opens the file.
    std::ofstream(file) << kSmallExtract;
    map::MapData d = map::loadMap(file);

    // Way 104 ends at node 3 instead of returning to node 1. Ways 102 and 103 carry no building
    // tag and count only as the rings of relation 300, which leaves w100, w101 and r300.
    ASSERT_EQ(d.buildings.size(), 3u) << "the way that does not close is no building";
    EXPECT_EQ(d.buildings[0].id, "w100");  // ID order: ways, then relations
    EXPECT_EQ(d.buildings[1].id, "w101");
    EXPECT_EQ(d.buildings[2].id, "r300");
    const MapBuilding& cafe = d.buildings[0];
    EXPECT_EQ(cafe.name, "De Gouden Leeuw");
    // The tag building=yes says nothing about the kind of building, so the amenity supplies the
    // type.
    EXPECT_EQ(cafe.type, "cafe");
    EXPECT_FLOAT_EQ(cafe.heightMetres, 12);
    // The way lists five nodes, with node 1 both first and last.
    EXPECT_EQ(cafe.outline.size(), 4u) << "the ring without its closing point";
    // With no name tag, the street and house number make the name.
    EXPECT_EQ(d.buildings[1].name, "Dorpsstraat 3");
    EXPECT_EQ(d.buildings[1].type, "house");
    // There is no height tag, so the two levels count 3 m each.
    EXPECT_FLOAT_EQ(d.buildings[1].heightMetres, 6);
    // Neither a name tag nor an address exists, so the name is the capitalised type with a running
    // number.
    EXPECT_EQ(d.buildings[2].name, "Bakery 1");
    EXPECT_EQ(d.buildings[2].type, "bakery");
    EXPECT_EQ(d.buildings[2].outline.size(), 4u) << "the outer ring is the footprint";

    ASSERT_EQ(d.streets.size(), 1u);
    EXPECT_EQ(d.streets[0].name, "Dorpsstraat");
    EXPECT_EQ(d.streets[0].points.size(), 2u);
    ASSERT_TRUE(d.bounds);
    // The centre is the middle of the bounds: (52.0 + 52.002) / 2 and (4.0 + 4.003) / 2.
    EXPECT_NEAR(d.centre().lat, 52.001, 1e-9);
    EXPECT_NEAR(d.centre().lon, 4.0015, 1e-9);
    // The point asked for is exactly where node 30 stands, so its ele tag of 12.5 must come back
    // unchanged.
    EXPECT_FLOAT_EQ(d.elevationAt({52.0018, 4.0001}), 12.5f);

    // The same data as .osm.pbf and .osm.bz2 reads the same.
    for (const char* ext : {"small.osm.pbf", "small.osm.bz2"}) {
        auto other = std::filesystem::path(dir.path()) / ext;
        {
            // Osmium picks format and compression from the file name, so copying the buffers is
            // the whole conversion. The writer must be closed before loadMap runs, because closing
            // flushes the last block and reports write errors.
            osmium::io::Reader reader(file.string());
            osmium::io::Writer writer(other.string());
            while (auto buffer = reader.read()) writer(std::move(buffer));
            writer.close();
            reader.close();
        }
        map::MapData again = map::loadMap(other);
        ASSERT_EQ(again.buildings.size(), 3u) << ext;
        EXPECT_EQ(again.buildings[2].id, "r300") << ext;
        EXPECT_EQ(again.buildings[1].name, "Dorpsstraat 3") << ext;
    }
}

TEST(MapData, should_read_the_shipped_extracts_with_unique_names) {
    struct Case {
        const char* file;
        std::size_t buildings;
        const char* id;
        const char* name;
        const char* type;
    };
    // Kirchberg's extract tags 33 ways as buildings; one reaches in with a single node and one is a sliver
    // with no area, so 31 footprints remain.
    for (const Case& c :
         {Case{"west-oakland.osm.bz2", 23, "w52538635", "Oakland Main Post Office", "post_office"},
          Case{"west-oakland.osm.bz2", 23, "w52538639", "Oakland Main Post Office (2)", "post_office"},
          Case{"west-oakland.osm.bz2", 23, "w121551547", "Parking 1", "parking"},
          Case{"kirchberg.osm", 31, "w275490754", "Goethestraße 13", "building"}}) {
        map::MapData d = map::loadMap(shipped(c.file));
        EXPECT_EQ(d.buildings.size(), c.buildings) << c.file;
        // A set drops repeats, so it is as large as the building list only if no two buildings
        // share a name.
        std::set<std::string> names;
        for (const auto& b : d.buildings) names.insert(b.name);
        EXPECT_EQ(names.size(), d.buildings.size()) << c.file << ": names repeat";
        const MapBuilding* b = byId(d, c.id);
        // Asserted, not expected: a missing ID must end the test here, before the pointer is used
        // below.
        ASSERT_TRUE(b) << c.id;
        EXPECT_EQ(b->name, c.name);
        EXPECT_EQ(b->type, c.type);
        EXPECT_FALSE(d.streets.empty());
    }
}

TEST(MapData, should_say_which_file_cannot_be_read) {
    testsupport::TempDir dir;
    auto missing = std::filesystem::path(dir.path()) / "nowhere.osm";
    try {
        map::loadMap(missing);
        // Reached only if loadMap returns normally. An exception of another type passes the
        // handler below and fails the test too.
        FAIL() << "no error";
    } catch (const map::MapError& e) {
        EXPECT_NE(std::string(e.what()).find("nowhere.osm"), std::string::npos);
    }
    // This file exists and opens, but its XML stops in the middle of a tag. Parse errors must
    // surface as MapError just as a missing file does.
    auto broken = std::filesystem::path(dir.path()) / "broken.osm";
    std::ofstream(broken) << "<osm><node id=";
    EXPECT_THROW(map::loadMap(broken), map::MapError);
}

TEST(MapData, should_name_every_building_uniquely) {
    // The list is deliberately out of order and full of clashes, since the names must depend on
    // the IDs and tags and not on the position in the vector.
    std::vector<MapBuilding> bs = {
        building("w30", "building"),
        building("w4", "building"),
        building("r2", "retail"),
        building("w7", "cafe", "Cafe"),
        building("w8", "cafe", "Cafe"),
        building("w9", "bar", "Cafe (2)"),  // a name tag that a repeat would have taken
        building("w10", "house", "", "Dorpsstraat", "3"),
        building("w11", "house", "", "Dorpsstraat", ""),  // no number: no address name
    };
    map::nameBuildings(bs);
    std::map<std::string, std::string> got;
    for (const auto& b : bs) got[b.id] = b.name;
    // The number in the ID is what counts: as plain text "w30" would sort before "w4" and the two
    // names would swap.
    EXPECT_EQ(got["w4"], "Building 1") << "numbered in ID order";
    EXPECT_EQ(got["w30"], "Building 2");
    EXPECT_EQ(got["r2"], "Retail 1");
    EXPECT_EQ(got["w7"], "Cafe");
    EXPECT_EQ(got["w8"], "Cafe (2)");
    // The second Cafe, w8, has already become "Cafe (2)", so w9, whose own tag says exactly that,
    // gets a further suffix. A made-up name must be checked against real tags as well as against
    // other made-up names.
    EXPECT_EQ(got["w9"], "Cafe (2) (2)");
    EXPECT_EQ(got["w10"], "Dorpsstraat 3");
    // A street alone would give the same name to each unnumbered house in it, so the type and a
    // number are used.
    EXPECT_EQ(got["w11"], "House 1");
}

TEST(MapData, should_take_height_and_type_from_the_tags) {
    struct Case {
        const char *height, *levels;
        float metres;
    };
    // A usable height wins over levels: "12" with 5 levels gives 12, not 15. A unit after the
    // number is accepted. Text such as "tall" falls through to the levels, 2 x 3 m = 6, and a
    // negative height with no levels ends at the default.
    for (const Case& c : {Case{"12", "5", 12}, Case{"7.5 m", nullptr, 7.5f}, Case{nullptr, "3", 9},
                          Case{"tall", "2", 6}, Case{nullptr, nullptr, MapBuilding::kDefaultHeight},
                          Case{"-4", nullptr, MapBuilding::kDefaultHeight}})
        EXPECT_FLOAT_EQ(map::heightFromTags(c.height, c.levels), c.metres)
            << (c.height ? c.height : "-") << " / " << (c.levels ? c.levels : "-");
    // Earlier arguments win over later ones, so "pub" beats "bakery" and "lawyer" beats "hotel".
    // The last argument is the building tag's value, used only when the others are null, and a
    // bare "yes" becomes the general type "building".
    EXPECT_EQ(map::typeFromTags("pub", "bakery", nullptr, nullptr, "yes"), "pub");
    EXPECT_EQ(map::typeFromTags(nullptr, nullptr, "lawyer", "hotel", "yes"), "lawyer");
    EXPECT_EQ(map::typeFromTags(nullptr, nullptr, nullptr, "hotel", "yes"), "hotel");
    EXPECT_EQ(map::typeFromTags(nullptr, nullptr, nullptr, nullptr, "church"), "church");
    EXPECT_EQ(map::typeFromTags(nullptr, nullptr, nullptr, nullptr, "yes"), "building");
}
