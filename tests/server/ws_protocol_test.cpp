// The pieces of the client library's WebSocket protocol that need no connection: frames, the value
// hash of its transactions, and queries.

#include <gtest/gtest.h>

#include "server/lib/ws_protocol.hpp"

namespace {

using nlohmann::json;
using namespace cloud::ws;

TEST(WsFrames, should_split_a_long_message_behind_its_frame_count_and_join_it_again) {
    std::string message(40000, 'x');
    message += "end";
    std::vector<std::string> frames = splitFrames(message);
    ASSERT_EQ(frames.size(), 4u);
    EXPECT_EQ(frames[0], "3");
    EXPECT_EQ(splitFrames("{}"), std::vector<std::string>{"{}"});

    FrameJoiner joiner(1 << 20);
    std::string out;
    EXPECT_EQ(joiner.add("0", out), FrameJoiner::Got::nothing);  // the client's keep-alive
    for (std::size_t i = 0; i + 1 < frames.size(); ++i) EXPECT_EQ(joiner.add(frames[i], out), FrameJoiner::Got::nothing);
    ASSERT_EQ(joiner.add(frames.back(), out), FrameJoiner::Got::message);
    EXPECT_EQ(out, message);
    EXPECT_EQ(joiner.add(R"({"t":"d"})", out), FrameJoiner::Got::message);
    EXPECT_EQ(out, R"({"t":"d"})");
}

TEST(WsFrames, should_refuse_a_message_past_the_limit_before_it_is_whole) {
    FrameJoiner joiner(20000);
    std::string out;
    EXPECT_EQ(joiner.add("100", out), FrameJoiner::Got::tooLarge);  // announced larger than it may be
    FrameJoiner second(20000);
    EXPECT_EQ(second.add("2", out), FrameJoiner::Got::nothing);
    EXPECT_EQ(second.add(std::string(16384, 'a'), out), FrameJoiner::Got::nothing);
    EXPECT_EQ(second.add(std::string(16384, 'a'), out), FrameJoiner::Got::tooLarge);
    EXPECT_EQ(FrameJoiner(10).add(std::string(11, 'a'), out), FrameJoiner::Got::tooLarge);
}

// Hashes the library itself gave these values.
TEST(WsHash, should_hash_values_as_the_library_does) {
    struct Case {
        const char* value;
        const char* hash;
    } cases[] = {
        {"null", ""},
        {"{}", ""},
        {"1", "YPVfR2bXt/lcDjiQZ8pOkAd3qkQ="},
        {R"("s")", "VKzBo5ht80h4PQIaPNLLtmT2768="},
        {"false", "aSSNoqcS4oQwJ2xxH20rvpp3zP0="},
        {R"({"a":{"b":{"c":0.1}}})", "FLiJHPXP7+dx5IekJknwRmw63jk="},
        // Integer keys first (leading zeros too), nulls and empty objects left out, arrays as objects.
        {R"({"b":true,"a":"x","10":1,"9":null,"01":2,"-1":"é😀","z":{},"y":[1,null,2]})", "2vlteWxqP1J7tD6o6btKWU2nnto="},
        // Keys ordered by UTF-16 units: a character past U+FFFF before U+FFFF.
        {R"({"k\uffff":1,"k😀":2})", "8kIJ017JuxpSuCWPr/7s7aiPqDs="},
    };
    for (const Case& c : cases) EXPECT_EQ(valueHash(json::parse(c.value)), c.hash) << c.value;
}

TEST(WsHash, should_work_numbers_out_the_library_way_where_it_differs_from_their_bits) {
    // Just below a power of two, and the smallest numbers: the library's arithmetic does not give
    // the number's own bits there, and its hash follows its arithmetic.
    EXPECT_NE(valueHash(json::parse("9007199254740990")), valueHash(json::parse("9007199254740991")));
    EXPECT_EQ(valueHash(json::parse("9007199254740990")), valueHash(json::parse("9007199254740989")));
    EXPECT_EQ(valueHash(json::parse("2.2250738585072014e-308")), valueHash(json::parse("3.337610787760802e-308")));
    EXPECT_EQ(valueHash(json::parse("3")), valueHash(json::parse("3.0")));
}

TEST(WsQuery, should_say_a_listen_query_in_rest_parameters_or_widen_what_they_cannot_say) {
    using Params = std::vector<std::pair<std::string, std::string>>;
    struct Case {
        const char* query;
        Params params;
    } cases[] = {
        {"{}", {}},
        {R"({"i":"score","l":2,"vf":"r"})", {{"orderBy", R"("score")"}, {"limitToLast", "2"}}},
        {R"({"i":".key","sp":"b","sin":true,"ep":"d","ein":true})", {{"orderBy", R"("$key")"}, {"startAt", R"("b")"}, {"endAt", R"("d")"}}},
        {R"({"i":".value","sp":3,"sin":true,"l":1,"vf":"l"})", {{"orderBy", R"("$value")"}, {"startAt", "3"}, {"limitToFirst", "1"}}},
        // An exclusive or named bound: the range is widened, and its limit dropped.
        {R"({"i":"s","sp":3,"sin":false,"l":1,"vf":"l"})", {}},
        {R"({"i":"s","sp":3,"sin":true,"ep":9,"en":"k","ein":true})", {{"orderBy", R"("s")"}, {"startAt", "3"}}},
        // No index is the priority index: by key, since no priorities are kept.
        {R"({"l":5,"vf":"l"})", {{"orderBy", R"("$key")"}, {"limitToFirst", "5"}}},
    };
    for (const Case& c : cases) EXPECT_EQ(restQuery(json::parse(c.query)), c.params) << c.query;
    EXPECT_THROW(restQuery(json::parse("[1]")), cloud::BadRequest);
    EXPECT_THROW(restQuery(json::parse(R"({"l":-1})")), cloud::BadRequest);
}

TEST(WsQuery, should_narrow_a_value_to_exactly_what_the_library_query_picks) {
    const json scores = json::parse(R"({"p1":{"s":5},"p2":{"s":9},"p3":{"s":1},"p4":{"s":7},"p5":{"s":7},"p6":{}})");
    struct Case {
        const char* query;
        const char* picked;
    } cases[] = {
        {R"({"i":"s","l":2,"vf":"r"})", R"({"p2":{"s":9},"p5":{"s":7}})"},
        {R"({"i":"s","l":2,"vf":"l"})", R"({"p3":{"s":1},"p1":{"s":5}})"},
        {R"({"i":"s","sp":5,"sin":false,"ep":9,"ein":false})", R"({"p4":{"s":7},"p5":{"s":7}})"},
        {R"({"i":"s","sp":7,"sn":"p4","sin":false})", R"({"p5":{"s":7},"p2":{"s":9}})"},
        {R"({"i":"s","ep":7,"en":"p4","ein":true,"l":1,"vf":"r"})", R"({"p4":{"s":7}})"},
        {R"({"i":".key","sp":"p2","sin":true,"ep":"p4","ein":false})", R"({"p2":{"s":9},"p3":{"s":1}})"},
        {R"({"i":"s","sp":100,"sin":true})", "null"},
        {"{}", nullptr},
    };
    for (const Case& c : cases) EXPECT_EQ(narrow(scores, json::parse(c.query)), c.picked ? json::parse(c.picked) : scores) << c.query;
    EXPECT_EQ(narrow(json(3), json::parse(R"({"l":1})")), json(3));
}

}  // namespace
