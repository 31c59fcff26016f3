// The copy of the claims the referee keeps from the events of its streams.

#include <gtest/gtest.h>

#include "referee/mirror.hpp"

namespace {

using referee::Key;
using referee::Mirror;

std::string event(const std::string& path, const std::string& data) {
    return "{\"path\":\"" + path + "\",\"data\":" + data + "}";
}

TEST(Mirror, should_follow_puts_and_patches_and_name_the_claims_they_touch) {
    Mirror m;
    std::set<Key> touched;
    ASSERT_TRUE(m.apply("put", event("/", R"({"u1":{"c1":{"building":"w1"}},"u2":{"c2":{"building":"w2"}}})"),
                        touched));
    EXPECT_EQ(touched, (std::set<Key>{{"u1", "c1"}, {"u2", "c2"}}));

    touched.clear();
    ASSERT_TRUE(m.apply("put", event("/u1/c1/replay", R"({"end":10})"), touched));
    EXPECT_EQ(touched, (std::set<Key>{{"u1", "c1"}}));
    EXPECT_EQ(m.at({"u1", "c1"})["replay"]["end"], 10);
    EXPECT_EQ(m.at({"u1", "c1"})["building"], "w1");

    touched.clear();
    ASSERT_TRUE(m.apply("patch", event("/u2", R"({"c2":null,"c3":{"building":"w3"}})"), touched));
    EXPECT_EQ(touched, (std::set<Key>{{"u2", "c2"}, {"u2", "c3"}}));
    EXPECT_TRUE(m.at({"u2", "c2"}).is_null());
    EXPECT_EQ(m.at({"u2", "c3"})["building"], "w3");

    // A whole player removed: every claim under it is touched and gone, and no empty node stays.
    touched.clear();
    ASSERT_TRUE(m.apply("put", event("/u2", "null"), touched));
    EXPECT_EQ(touched, (std::set<Key>{{"u2", "c3"}}));
    EXPECT_FALSE(m.root().contains("u2"));

    // After a reconnect the first put holds the whole state: what is gone meanwhile is touched too.
    touched.clear();
    ASSERT_TRUE(m.apply("put", event("/", R"({"u3":{"c9":{"building":"w9"}}})"), touched));
    EXPECT_EQ(touched, (std::set<Key>{{"u1", "c1"}, {"u3", "c9"}}));
    EXPECT_TRUE(m.at({"u1", "c1"}).is_null());

    touched.clear();
    ASSERT_TRUE(m.apply("put", event("/", "null"), touched));
    EXPECT_TRUE(m.root().is_null());
}

TEST(Mirror, should_refuse_events_it_cannot_read_and_change_nothing) {
    Mirror m;
    std::set<Key> touched;
    ASSERT_TRUE(m.apply("put", event("/", R"({"u1":{"c1":{"building":"w1"}}})"), touched));
    for (const auto& [name, data] : std::vector<std::pair<std::string, std::string>>{
             {"put", "not json"}, {"put", R"({"data":1})"}, {"patch", event("/u1", "5")}, {"other", event("/", "1")}}) {
        touched.clear();
        EXPECT_FALSE(m.apply(name, data, touched)) << name << " " << data;
        EXPECT_TRUE(touched.empty());
    }
    EXPECT_EQ(m.at({"u1", "c1"})["building"], "w1");
}

}  // namespace
