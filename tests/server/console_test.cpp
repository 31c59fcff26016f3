// The console's routes: its files served from memory with their security headers, nothing else of
// the folder, the map only for the admin credential, and the credential taken from a Bearer header
// by the database as well (the page never puts it in a URL).

#include <fstream>

#include "cloud_fixture.hpp"
#include "platform/map/map_data.hpp"

namespace cloudtest {
namespace {

class CloudConsole : public CloudServerTest {
protected:
    // Fills the folder with two files that belong to the page and two that must stay unserved.
    // Each temporary stream closes with its statement, so the contents are on disk when the method
    // returns.
    void adjust(cloud::ServerOptions& o) override {
        o.requireAuth = true;
        o.consoleDir = pageDir_.path();
        o.consoleMap = std::string(WIJK_DATA_DIR) + "/maps/kirchberg.osm";
        std::ofstream(pageDir_.path() + "/index.html") << "<!doctype html><title>c</title>";
        std::ofstream(pageDir_.path() + "/app.js") << "export {};";
        // The word is what the test looks for in refused answers to tell that this file leaked.
        std::ofstream(pageDir_.path() + "/.hidden.js") << "secret";
        std::ofstream(pageDir_.path() + "/notes.txt") << "not a page file";
    }
    // The client does not follow redirects by default, so the 301 for /console reaches the test as
    // it is.
    httplib::Result get(const std::string& path, const std::string& authorization = "") {
        httplib::Client c("127.0.0.1", port());
        httplib::Headers h;
        if (!authorization.empty()) h.emplace("Authorization", authorization);
        return c.Get(path, h);
    }

    testsupport::TempDir pageDir_;
};

TEST_F(CloudConsole, should_serve_the_page_files_alone_with_a_strict_policy) {
    struct Case {
        std::string path;
        int status;
        std::string type;
    } cases[] = {
        {"/console/", 200, "text/html; charset=utf-8"},
        {"/console/index.html", 200, "text/html; charset=utf-8"},
        {"/console/app.js", 200, "text/javascript; charset=utf-8"},
        {"/console", 301, ""},
    };
    for (const Case& c : cases) {
        auto res = get(c.path);
        // An empty result must stop the test here, as the lines below dereference it.
        ASSERT_TRUE(res) << c.path;
        EXPECT_EQ(res->status, c.status) << c.path;
        // The redirect row names no type and skips this check, but the two security headers are
        // required of it as well.
        if (!c.type.empty()) { EXPECT_EQ(res->get_header_value("Content-Type"), c.type) << c.path; }
        EXPECT_NE(res->get_header_value("Content-Security-Policy").find("default-src 'none'"), std::string::npos);
        EXPECT_EQ(res->get_header_value("X-Content-Type-Options"), "nosniff");
    }
    // A hidden file, a file of another type, two ways out of the folder (plain and
    // percent-encoded) and a file name with a slash after it. The exact refusal is left open; only
    // 200 and the hidden text are ruled out.
    for (const char* other : {"/console/.hidden.js", "/console/notes.txt", "/console/../admin-token",
                              "/console/%2e%2e/admin-token", "/console/app.js/"}) {
        auto res = get(other);
        ASSERT_TRUE(res) << other;
        EXPECT_NE(res->status, 200) << other;
        EXPECT_EQ(res->body.find("secret"), std::string::npos) << other;
    }
}

TEST_F(CloudConsole, should_give_the_map_and_the_data_to_the_admin_credential_by_its_header_only) {
    // No credential gives 401, a well-formed one that is not the admin's gives 403.
    EXPECT_EQ(get("/console/map.json")->status, 401);
    EXPECT_EQ(get("/console/map.json", "Bearer " + std::string(64, 'a'))->status, 403);
    auto map = get("/console/map.json", "Bearer " + adminToken());
    // Stops before the parse, which would throw on a body that is not JSON.
    ASSERT_EQ(map->status, 200) << map->body;
    auto json = nlohmann::json::parse(map->body);
    EXPECT_EQ(json["file"], "kirchberg.osm");
    // The buildings as the game reads them: the same IDs, names and outlines.
    map::MapData game = map::loadMap(std::string(WIJK_DATA_DIR) + "/maps/kirchberg.osm");
    ASSERT_EQ(json["buildings"].size(), game.buildings.size());
    // The checks below read element 0, so equal sizes of zero must not pass.
    ASSERT_FALSE(game.buildings.empty());
    EXPECT_EQ(json["buildings"][0]["id"], game.buildings[0].id);
    EXPECT_EQ(json["buildings"][0]["name"], game.buildings[0].name);
    EXPECT_EQ(json["buildings"][0]["outline"].size(), game.buildings[0].outline.size());
    // The tolerance is about a centimetre of latitude, room for rounding when coordinates are
    // written as text.
    EXPECT_NEAR(json["buildings"][0]["outline"][0][0].get<double>(), game.buildings[0].outline[0].lat, 1e-7);

    // The database takes the token from the header as from the auth parameter; a bad one is refused.
    EXPECT_EQ(get("/allUsers.json")->status, 401);
    EXPECT_EQ(get("/GameStats/x.json", "Bearer " + adminToken())->status, 200);
    // The scheme's name counts in either case, and more than one space may follow it.
    EXPECT_EQ(get("/GameStats/x.json", "bearer  " + adminToken())->status, 200);
    EXPECT_EQ(get("/allUsers.json", "Bearer not-a-token")->status, 401);
    // The right token under another scheme is still refused.
    EXPECT_EQ(get("/allUsers.json", "Basic " + adminToken())->status, 401);
}

class CloudConsoleNoMap : public CloudConsole {
protected:
    void adjust(cloud::ServerOptions& o) override {
        // The base version runs first for the folder and the required credential; only the map's
        // path is then replaced.
        CloudConsole::adjust(o);
        o.consoleMap = pageDir_.path() + "/missing.osm";
    }
};

TEST_F(CloudConsoleNoMap, should_answer_404_when_the_map_cannot_be_read) {
    auto res = get("/console/map.json", "Bearer " + adminToken());
    EXPECT_EQ(res->status, 404);
    EXPECT_EQ(res->body.find(pageDir_.path()), std::string::npos) << "the answer names no file on disk";
}

}  // namespace
}  // namespace cloudtest
