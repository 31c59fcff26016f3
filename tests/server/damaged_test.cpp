// Damaged data: a stored leaf whose bytes were changed in the store's file is answered as an error
// for its path and logged, never copied into an answer; the values beside it still read.

#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "cloud_fixture.hpp"
#include "server/lib/tree.hpp"

namespace cloudtest {
namespace {

TEST(CloudLeafText, should_take_only_a_whole_json_string_number_or_boolean) {
    for (const char* good : {"0", "-1", "12.5", "1e+100", "-0.5E-3", "true", "false", "\"\"", "\"a b\"",
                             "\"\\\"\\\\\\/\\b\\f\\n\\r\\t\"", "\"\\u00e9\"", "\"\xc3\xa9\"",
                             "\"\xe2\x82\xac\"", "\"\xf0\x9f\x8e\xa9\""})
        EXPECT_TRUE(cloud::tree::isLeaf(good)) << good;
    // Long strings are looked through many bytes at a time: what breaks one anywhere is found.
    const std::string plain(37, 'p');
    for (std::size_t at : {0u, 7u, 8u, 15u, 16u, 17u, 36u}) {
        std::string text = plain;
        EXPECT_TRUE(cloud::tree::isLeaf("\"" + text.replace(at, 1, "\xc3\xa9") + "\"")) << at;
        for (const char* breaking : {"\x1f", "\"", "\\", "\x80", "\xff"}) {
            text = plain;
            EXPECT_FALSE(cloud::tree::isLeaf("\"" + text.replace(at, 1, breaking) + "\""))
                << at << " " << breaking;
        }
    }
    for (const char* bad : {"", "1,,", "[1,,", "01", "-", "1.", ".5", "1e", "+1", "null", "tru", "truex",
                            "\"", "\"a", "a\"", "\"a\"b\"", "\"\\x\"", "\"\\u12\"", "\"\\\"", "\"\x01\"",
                            "\"\xc3\"", "\"\xc0\xaf\"", "\"\xed\xa0\x80\"", "\"\xf5\x80\x80\x80\"",
                            "\"\xe0\x80\xaf\"", "{}", "1 "})
        EXPECT_FALSE(cloud::tree::isLeaf(bad)) << bad;
}

// Overwrites the first occurrence of from in the file with to (of the same length).
void damage(const std::string& file, const std::string& from, const std::string& to) {
    ASSERT_EQ(from.size(), to.size());
    std::string bytes = readFile(file);
    auto at = bytes.find(from);
    ASSERT_NE(at, std::string::npos) << "the value is not in the file";
    ASSERT_EQ(bytes.find(from, at + 1), std::string::npos) << "the value is in the file twice";
    bytes.replace(at, from.size(), to);
    std::ofstream(file, std::ios::binary | std::ios::trunc) << bytes;
}

class CloudDamagedLeaf : public CloudServerLogTest {};

TEST_F(CloudDamagedLeaf, should_answer_an_error_for_its_path_and_log_it) {
    ASSERT_EQ(client().put("/pad.json", R"([1,"intact",7319])").status, 200);
    ASSERT_EQ(client().put("/ok.json", R"("fine")").status, 200);
    std::string big = "{";
    for (int i = 0; i < 1500; ++i)
        big += (i ? ",\"c" : "\"c") + std::to_string(i) + "\":" + std::to_string(i);
    ASSERT_EQ(client().put("/big.json", big + R"(,"zz":"lastone"})").status, 200);
    stopServer();  // the last connection's close copies the log into the file
    damage(dataDir() + "/cloud.sqlite", "7319", "7,,9");
    damage(dataDir() + "/cloud.sqlite", "\"lastone\"", "\"lastone\x01");
    startServer();

    // Each read meets the first damaged leaf in key order.
    for (auto [path, damaged] :
         {std::pair{"/.json", "/big/zz"}, {"/pad.json", "/pad/2"}, {"/pad/2.json", "/pad/2"}}) {
        SCOPED_TRACE(path);
        Answer a = client().get(path);
        EXPECT_EQ(a.status, 500);
        EXPECT_NE(a.body.find(std::string("the value at ") + damaged + " does not decode"), std::string::npos)
            << a.body;
        EXPECT_EQ(a.body.find("7,,9"), std::string::npos) << a.body;
    }
    EXPECT_EQ(client().get("/.json?shallow=true").status, 200);  // names the children alone
    EXPECT_EQ(client().get("/ok.json").body, "\"fine\"");
    EXPECT_EQ(client().get("/pad/1.json").body, "\"intact\"");
    // A streamed answer meets the damage after its first pieces went out: it ends unfinished, so
    // no client takes it for whole.
    Answer streamed = client().get("/big.json");
    EXPECT_TRUE(streamed.status != 200 || !nlohmann::json::accept(streamed.body)) << streamed.status;
    EXPECT_EQ(streamed.body.find("lastone\x01"), std::string::npos);
    // A write over the damaged leaf mends it.
    EXPECT_EQ(client().put("/pad/2.json", "8").status, 200);
    EXPECT_EQ(client().get("/pad.json").body, R"([1,"intact",8])");
    stopServer();
    EXPECT_NE(log().find("the value at /pad/2 does not decode"), std::string::npos) << log();
    EXPECT_NE(log().find("the value at /big/zz does not decode"), std::string::npos) << log();
}

}  // namespace
}  // namespace cloudtest
