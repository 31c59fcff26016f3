/*
 * Checks how records become JSON text and are read back: encode writes one record, in a chosen
 * form where it has several, decode reads one or gives nothing, and decodeMap reads a keyed
 * collection and leaves out the entries it cannot read. Some records take their starting values
 * from process-wide figures, so the fixture clears those around each test. Most tests are tables
 * of cases run by one loop that names the failing case, so a new case is usually one more row.
 * Written text is compared character by character, which makes member order and number format part
 * of the check.
 */
#include "cloud/record_json.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "cloud/records.hpp"

namespace {

using records::decode;
using records::decodeMap;
using records::encode;

// Shared figures and statistics are process-wide; every test starts and ends with them at 0.
class RecordJson : public ::testing::Test {
protected:
    void SetUp() override { resetShared(); }
    void TearDown() override { resetShared(); }
    // Of GameDataStats, only the three members that tests here assign are put back. A test that
    // assigns another one must add it, or its value leaks into later tests through the records'
    // starting values.
    static void resetShared() {
        GoogleLoginFigures::amountCoins = 0;
        GoogleLoginFigures::amountGold = 0;
        GoogleLoginFigures::numberOfHats = 0;
        GoogleLoginFigures::familyName.clear();
        GoogleLoginFigures::displayName.clear();
        GameDataStats::lv1hpDon = 0;
        GameDataStats::lv1asDon = 0;
        GameDataStats::lv1wsBlackHatGuy = 0;
    }
};

TEST_F(RecordJson, should_write_every_field_of_each_form_in_declaration_order) {
    PlayerData player{12, 3, "No clan", 40, "Piet"};
    // The rankKey fits the hats (20000000000 - 40 = 19999999960), but encode is only expected to
    // write the member as it stands.
    PlayerRanking ranking{"u1", 40, "Piet", "19999999960:u1"};
    InfoMatch match{"Cafe Noord", "cafe", "u1", "rival", "Winst", 61.25f, 2, 1, 0};
    struct Case {
        const char* what;
        std::string written;
        std::string want;
    };
    // The form decides which members are written: the short forms drop displayName, and a lost
    // match drops the building type, the time and the three counts. In the last row the byte FF,
    // which can never occur in UTF-8, becomes EF BF BD, the encoding of the replacement character
    // U+FFFD.
    const Case cases[] = {
        {"player data, full", encode(player, PlayerData::Form::Full),
         R"({"amountCoins":12,"amountGold":3,"familyName":"No clan","numberOfHats":40,"displayName":"Piet"})"},
        {"player data, short", encode(player, PlayerData::Form::Short),
         R"({"amountCoins":12,"amountGold":3,"familyName":"No clan","numberOfHats":40})"},
        {"unset strings are written empty", encode(PlayerData{}, PlayerData::Form::Full),
         R"({"amountCoins":0,"amountGold":0,"familyName":"","numberOfHats":0,"displayName":""})"},
        {"ranking, full", encode(ranking, PlayerRanking::Form::Full),
         R"({"userName":"u1","numberOfHats":40,"displayName":"Piet","rankKey":"19999999960:u1"})"},
        {"ranking, short", encode(ranking, PlayerRanking::Form::Short),
         R"({"userName":"u1","numberOfHats":40,"rankKey":"19999999960:u1"})"},
        {"ranking, name", encode(ranking, PlayerRanking::Form::Name), R"({"userName":"u1"})"},
        {"owned building", encode(OwnedBuilding{"b1", "Cafe Noord", "cafe", true}),
         R"({"buildingID":"b1","buildingName":"Cafe Noord","buildingType":"cafe","defenceSet":true})"},
        {"character position", encode(CharacterPosition{0.56f, -1.25f, 2}),
         R"({"positionX":0.56,"positionZ":-1.25,"characterSet":2})"},
        {"info building", encode(InfoBuilding{"u1", "Cafe Noord", "b1", "cafe", "Jan"}),
         R"({"ownerProperty":"u1","buildingName":"Cafe Noord","buildingID":"b1","buildingType":"cafe","ownerName":"Jan"})"},
        {"match, win", encode(match, InfoMatch::Form::Win),
         R"({"buildingName":"Cafe Noord","buildingType":"cafe","attackerName":"u1","defenderName":"rival",)"
         R"("outcomeMatch":"Winst","time":61.25,"coltCount":2,"buffBillCount":1,"marlonCount":0})"},
        {"match, loss", encode(match, InfoMatch::Form::Loss),
         R"({"buildingName":"Cafe Noord","attackerName":"u1","defenderName":"rival","outcomeMatch":"Winst"})"},
        {"invalid UTF-8 is replaced, not thrown", encode(PlayerUser{"a\xff"}),
         "{\"userName\":\"a\xEF\xBF\xBD\"}"},
    };
    for (const auto& c : cases) EXPECT_EQ(c.written, c.want) << c.what;

    // The 24 names (four types by six stats) are compared as a list. The expected order has
    // lv1hpDon before lv1apDon, which a JSON object that sorts its members would not give.
    std::vector<std::string> names;
    records::Json stats = records::toJson(GameDataFireBase{});
    for (auto it = stats.begin(); it != stats.end(); ++it) names.push_back(it.key());
    std::vector<std::string> want;
    for (const char* type : {"Don", "BuffBill", "MarlonSquad", "BlackHatGuy"})
        for (const char* stat : {"hp", "ap", "as", "rs", "rw", "ws"})
            want.push_back(std::string("lv1") + stat + type);
    EXPECT_EQ(names, want);
}

TEST_F(RecordJson, should_write_floats_as_their_shortest_decimal_and_read_them_back_exactly) {
    struct Case {
        float value;
        const char* text;
    };
    // Widening a float to double before writing would show its rounding error: 0.56f would come
    // out as 0.5600000023841858. A whole value keeps its ".0", and the last row is the largest
    // finite float, which must still be read back.
    const Case cases[] = {{0.56f, "0.56"},  {0.1f, "0.1"},
                          {1.5f, "1.5"},    {-3.3f, "-3.3"},
                          {1.0f, "1.0"},    {123456.79f, "123456.79"},
                          {1e-7f, "1e-07"}, {3.4028235e38f, "3.4028235e+38"}};
    for (const auto& c : cases) {
        std::string text = encode(CharacterPosition{c.value, 0, 0});
        // positionZ is a float and so 0 is written as 0.0, while the integer characterSet is
        // written as plain 0.
        EXPECT_EQ(text, std::string(R"({"positionX":)") + c.text + R"(,"positionZ":0.0,"characterSet":0})");
        auto back = decode<CharacterPosition>(text);
        ASSERT_TRUE(back) << text;
        // Compared exactly and not within a tolerance, since the shortest decimal must lead back
        // to the very same float.
        EXPECT_EQ(back->positionX, c.value) << text;
    }
}

TEST_F(RecordJson, should_read_by_member_name_keeping_starting_values_for_missing_members) {
    // The members come in another order than the record declares them, extra is unknown and
    // skipped with all it holds, and a null buildingType counts as missing.
    auto owned =
        decode<OwnedBuilding>(R"({"defenceSet":true,"extra":{"x":1},"buildingID":"b7","buildingType":null})");
    ASSERT_TRUE(owned);
    EXPECT_EQ(owned->buildingID, "b7");
    EXPECT_EQ(owned->buildingName, "");
    EXPECT_EQ(owned->buildingType, "");
    EXPECT_TRUE(owned->defenceSet);

    auto ranking = decode<PlayerRanking>(R"({"userName":"named"})");  // the name form
    ASSERT_TRUE(ranking);
    EXPECT_EQ(ranking->userName, "named");
    EXPECT_EQ(ranking->numberOfHats, 0);

    // A number may be written in the other style if its value fits: 5.0 is taken for an integer
    // member and 2 for a float. A real fraction such as 1.5 is refused for an integer.
    auto position = decode<CharacterPosition>(R"({"characterSet":5.0,"positionZ":2})");  // integral numbers
    ASSERT_TRUE(position);
    EXPECT_EQ(position->characterSet, 5);
    EXPECT_EQ(position->positionZ, 2.0f);
}

// The shared figures are set to values that differ from those in the text, so each check shows
// whether a member came from the answer or from the running game.
TEST_F(RecordJson, should_start_read_records_from_the_current_shared_values) {
    GoogleLoginFigures::amountCoins = 70;
    GoogleLoginFigures::amountGold = 8;
    GoogleLoginFigures::numberOfHats = 90;
    GoogleLoginFigures::familyName = "De Wijk";
    GoogleLoginFigures::displayName = "Kept";
    // A score posting leaves no displayName: the running game keeps the one it holds.
    auto figures = decode<UserFireBaseGet>(
        R"({"amountCoins":100,"amountGold":9,"familyName":"No clan","numberOfHats":120})");
    ASSERT_TRUE(figures);
    EXPECT_EQ(figures->amountCoins, 100);
    EXPECT_EQ(figures->amountGold, 9);
    EXPECT_EQ(figures->familyName, "No clan");
    EXPECT_EQ(figures->numberOfHats, 120);
    EXPECT_EQ(figures->displayName, "Kept");
    // A new record starts from the shared 70, which also shows that decoding the 100 above went
    // into the returned record and left the shared figure alone.
    EXPECT_EQ(UserFireBaseGet{}.amountCoins, 70);

    GameDataStats::lv1hpDon = 340;
    GameDataStats::lv1asDon = 0.56f;
    GameDataStats::lv1wsBlackHatGuy = 1.5f;
    // Only two members are given: lv1hpDon goes from 340 to 500 and lv1rsDon becomes 2.5, while
    // the other two checked below keep their shared values.
    auto stats = decode<GameDataFireBase>(R"({"lv1hpDon":500,"lv1rsDon":2.5})");
    ASSERT_TRUE(stats);
    EXPECT_EQ(stats->lv1hpDon, 500);
    EXPECT_EQ(stats->lv1asDon, 0.56f);
    EXPECT_EQ(stats->lv1rsDon, 2.5f);
    EXPECT_EQ(stats->lv1wsBlackHatGuy, 1.5f);
}

TEST_F(RecordJson, should_treat_a_member_of_the_wrong_type_as_an_undecodable_record) {
    using Decodes = std::function<bool(const std::string&)>;
    // The argument is used only for its type. Wrapping the decoder in a std::function gives each
    // row the same type, so one table can hold cases for different records.
    auto as = [](auto tag) -> Decodes {
        using R = decltype(tag);
        return [](const std::string& t) { return decode<R>(t).has_value(); };
    };
    struct Case {
        const char* text;
        Decodes decodes;
        bool want;
    };
    // The number rows probe the limits: 3000000000 is above the int maximum of 2147483647,
    // -2147483648 is the lowest int and still fits, and 1e300 is a valid double but too large for
    // a float. An empty object is a record with only starting values, whereas text after a
    // complete object makes the whole answer unreadable.
    const Case cases[] = {
        {R"({"amountCoins":"5"})", as(UserFireBaseGet{}), false},
        {R"({"displayName":7})", as(UserFireBaseGet{}), false},
        {R"({"defenceSet":1})", as(OwnedBuilding{}), false},
        {R"({"positionX":"1.5"})", as(CharacterPosition{}), false},
        {R"({"characterSet":1.5})", as(CharacterPosition{}), false},
        {R"({"numberOfHats":3000000000})", as(PlayerRanking{}), false},
        {R"({"numberOfHats":-2147483648})", as(PlayerRanking{}), true},
        {R"({"positionX":1e300})", as(CharacterPosition{}), false},
        {R"({"userName":{"a":1}})", as(PlayerUser{}), false},
        {R"([1,2])", as(PlayerUser{}), false},
        {R"("text")", as(PlayerUser{}), false},
        {R"(null)", as(PlayerUser{}), false},
        {R"({"userName":)", as(PlayerUser{}), false},
        {R"({})", as(PlayerUser{}), true},
        {R"({"userName":"a","x":{"y":[1,{"z":2}]}})", as(PlayerUser{}), true},
        {R"({"userName":[]})", as(PlayerUser{}), false},
        {R"([{"userName":"a"}])", as(PlayerUser{}), false},
        {R"({"userName":"a"} x)", as(PlayerUser{}), false},
    };
    for (const auto& c : cases) EXPECT_EQ(c.decodes(c.text), c.want) << c.text;
}

TEST_F(RecordJson, should_read_maps_in_answer_order_with_exact_keys) {
    // " z9" comes before " a1" in the answer and must stay first, so the map may not sort its
    // keys, and the leading spaces must not be trimmed.
    auto friends = decodeMap<FriendsBuilding>(
        R"({" z9":{"ownerProperty":"u2","buildingID":"z9"}," a1":{"buildingID":"a1","buildingName":"Bar"}})");
    ASSERT_TRUE(friends);
    ASSERT_EQ(friends->size(), 2u);
    EXPECT_EQ((*friends)[0].first, " z9");
    EXPECT_EQ((*friends)[0].second.ownerProperty, "u2");
    EXPECT_EQ((*friends)[1].first, " a1");
    EXPECT_EQ((*friends)[1].second.buildingName, "Bar");

    // A building with its stored defence: the child is not part of the record.
    auto owned = decodeMap<OwnedBuilding>(
        R"({"b1":{"buildingID":"b1","defenceSet":true,"characterPositions":{"character0":{"positionX":1}}}})");
    ASSERT_TRUE(owned);
    ASSERT_EQ(owned->size(), 1u);
    EXPECT_TRUE((*owned)[0].second.defenceSet);

    // The hosted database answers small integer keys as an array.
    auto positions = decodeMap<CharacterPosition>(R"([null,{"characterSet":1},{"characterSet":2}])");
    ASSERT_TRUE(positions);
    ASSERT_EQ(positions->size(), 2u);
    EXPECT_EQ((*positions)[0].first, "1");
    EXPECT_EQ((*positions)[1].second.characterSet, 2);
}

TEST_F(RecordJson, should_tell_no_map_from_an_empty_map_and_leave_out_only_the_entries_it_cannot_read) {
    struct Case {
        const char* text;
        bool map;
        std::vector<std::string> keys, unreadable;
    };
    // A member that is null counts as absent: it is neither read nor listed as unreadable. The key
    // with a NUL inside is built with an explicit length of 3, because a string made from the bare
    // literal would end at the NUL.
    const Case cases[] = {
        {"null", false, {}, {}},
        {"", false, {}, {}},
        {"\"text\"", false, {}, {}},
        {"12", false, {}, {}},
        {"{}", true, {}, {}},
        {R"({"u1":{"userName":"u1"},"gone":null})", true, {"u1"}, {}},
        {R"({"u1":{"userName":"u1"},"zz":{"userName":5},"u2":{"userName":"u2"}})",
         true,
         {"u1", "u2"},
         {"zz"}},
        {R"({"u1":"not a record","u2":[1],"u3":{"userName":{"deep":[1,{"x":2}]}}})",
         true,
         {},
         {"u1", "u2", "u3"}},
        {R"({"u1":{"userName":"u1","extra":{"a":[1,2,{"b":3}]}}})", true, {"u1"}, {}},
        {R"([null,{"userName":"a"},{"userName":false}])", true, {"1"}, {"2"}},
        {R"({"a\u0000b":{"userName":"x"}})", true, {std::string("a\0b", 3)}, {}},
        // Broken text is no map, whatever was read before the break.
        {R"({"u1":{"userName":"u1"},"u2":{"userName":)", false, {}, {}},
        {R"({"u1":{"userName":"u1"}} trailing)", false, {}, {}},
    };
    for (const auto& c : cases) {
        // Filled beforehand to show that decodeMap empties the list itself, also when it returns
        // no map.
        std::vector<std::string> unreadable{"left over from before"};
        auto map = decodeMap<PlayerUser>(c.text, &unreadable);
        EXPECT_EQ(map.has_value(), c.map) << c.text;
        std::vector<std::string> keys;
        // Without a map keys stays empty, which is why the rows that expect no map list no keys.
        if (map)
            for (const auto& [key, user] : *map) keys.push_back(key);
        EXPECT_EQ(keys, c.keys) << c.text;
        EXPECT_EQ(unreadable, c.unreadable) << c.text;
    }
}

TEST_F(RecordJson, should_decode_a_large_collection_in_answer_order) {
    // Keys in an order no sorted container would give.
    std::string text = "{";
    const int n = 50'000;
    for (int i = n; i > 0; --i) {
        // Counting down from 50000 gives each entry a key and name from i and hats of i % 97, so
        // the checks can work out what any position must hold.
        text += "\"k" + std::to_string(i) + "\":{\"userName\":\"u" + std::to_string(i) +
                "\",\"numberOfHats\":" + std::to_string(i % 97) + "}";
        // The last entry written is i = 1, and JSON allows no comma after it.
        if (i > 1) text += ",";
    }
    text += "}";
    auto map = decodeMap<PlayerRanking>(text);
    ASSERT_TRUE(map);
    ASSERT_EQ(map->size(), std::size_t(n));
    EXPECT_EQ(map->front().first, "k50000");
    EXPECT_EQ(map->back().second.userName, "u1");
    // Position p holds i = n - p, so n - 10 is the entry for i = 10, whose hats are 10 % 97 = 10.
    // Together with the first and last entries this checks the order near both ends.
    EXPECT_EQ((*map)[n - 10].second.numberOfHats, 10 % 97);
}

}  // namespace
