/*
 * Serves a folder of web page files from memory, and one JSON answer built from a map extract.
 * addConsoleRoutes() reads each accepted file and binds its bytes to a route, and goes on to the
 * redirect and the map route only when an index.html was among them. The map is loaded later, by
 * the first request that passes the credential check, and its outcome, good or bad, is shared by
 * those that follow. Each handler calls secure() first, so errors and redirects carry the same
 * headers as pages.
 */
#include "console.hpp"

#include <spdlog/spdlog.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <fstream>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <sstream>

#include "platform/map/map_data.hpp"

namespace cloud {

namespace {

constexpr const char* kMapPath = "/console/map.json";

// The page runs only its own scripts and styles and talks only to this server; it cannot be framed,
// and it sends no referrer (a path in the tree can name a player).
void secure(httplib::Response& res) {
    // Whatever is not listed falls back to 'none', so a new kind of content, such as fonts, needs
    // a directive of its own here.
    res.set_header("Content-Security-Policy",
                   "default-src 'none'; script-src 'self'; style-src 'self'; img-src 'self'; "
                   "connect-src 'self'; base-uri 'none'; form-action 'none'; frame-ancestors 'none'");
    res.set_header("X-Content-Type-Options", "nosniff");
    res.set_header("X-Frame-Options", "DENY");
    res.set_header("Referrer-Policy", "no-referrer");
    res.set_header("Cross-Origin-Opener-Policy", "same-origin");
    res.set_header("Cross-Origin-Resource-Policy", "same-origin");
}

// Doubles as the filter of what is served: a file without a type here gets no route. The match is
// case-sensitive, so "logo.PNG" has none, while "app.min.js" counts as ".js".
std::optional<std::string> contentType(const std::filesystem::path& file) {
    static const std::pair<const char*, const char*> kTypes[] = {
        {".html", "text/html; charset=utf-8"}, {".css", "text/css; charset=utf-8"},
        {".js", "text/javascript; charset=utf-8"}, {".svg", "image/svg+xml"},
        {".png", "image/png"}, {".ico", "image/x-icon"}};
    for (const auto& [extension, type] : kTypes)
        if (file.extension() == extension) return std::string(type);
    return std::nullopt;
}

// Names a URL path carries as they are: letters, digits, ".", "-", "_", not starting with ".".
bool plainName(const std::string& name) {
    // The empty test must come before name[0] is looked at. The lambda takes unsigned char because
    // isalnum is undefined for negative values.
    return !name.empty() && name[0] != '.' && std::all_of(name.begin(), name.end(), [](unsigned char c) {
        return std::isalnum(c) || c == '.' || c == '-' || c == '_';
    });
}

// The map's answer, made once: its JSON, or why there is none.
class MapAnswer {
public:
    explicit MapAnswer(std::filesystem::path file) : file_(std::move(file)) {}

    // 200 and the JSON, or 404 and the reason.
    std::pair<int, std::string> get() {
        // Requests that arrive during the first load wait for it. load() turns a std::exception
        // into a reason, so a failed load also counts as done and is not tried again.
        std::call_once(once_, [this] { load(); });
        return {json_.empty() ? 404 : 200, json_.empty() ? why_ : json_};
    }

private:
    void load() {
        if (file_.empty()) {
            why_ = "no map is set for the console";
            return;
        }
        try {
            // Assigned only once render() has returned, so after a throw json_ stays empty, which
            // get() reads as 404. The client gets a general reason; the details go to the log.
            json_ = render(map::loadMap(file_));
        } catch (const std::exception& e) {
            why_ = "the console's map cannot be read";
            spdlog::warn("the console shows no map: {}", e.what());
        }
    }

    std::string render(const map::MapData& data) const {
        // Seven decimals (about a centimetre) are all the extract holds.
        auto degrees = [](double v) { return std::round(v * 1e7) / 1e7; };
        nlohmann::json out{{"file", file_.filename().string()}, {"buildings", nlohmann::json::array()}};
        if (data.bounds) {
            const auto& [sw, ne] = *data.bounds;
            out["bounds"] = {{"south", degrees(sw.lat)}, {"west", degrees(sw.lon)},
                             {"north", degrees(ne.lat)}, {"east", degrees(ne.lon)}};
        }
        for (const map::MapBuilding& b : data.buildings) {
            nlohmann::json outline = nlohmann::json::array();
            // Latitude first, then longitude; 52.37021574 goes out as 52.3702157.
            for (const map::LatLon& p : b.outline) outline.push_back({degrees(p.lat), degrees(p.lon)});
            out["buildings"].push_back({{"id", b.id}, {"name", b.name}, {"type", b.type}, {"outline", outline}});
        }
        // With the replace handler, a name that is not valid UTF-8 gets substitute characters
        // instead of making dump() throw and losing the whole map.
        return out.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    }

    std::filesystem::path file_;
    std::once_flag once_;
    std::string json_, why_;
};

}  // namespace

bool isConsoleMapRequest(const httplib::Request& req) {
    return req.path == kMapPath;
}

void addConsoleRoutes(Router& routes, Service& s) {
    const std::filesystem::path& dir = s.options.consoleDir;
    if (dir.empty()) return;
    std::error_code ec;
    std::filesystem::directory_iterator files(dir, ec);
    if (ec) {
        spdlog::warn("no console at /console: its folder {} cannot be read ({})", dir.string(), ec.message());
        return;
    }
    // The files are read now and served from memory: no request names a file on disk.
    bool haveIndex = false;
    for (const auto& entry : files) {
        const std::string name = entry.path().filename().string();
        auto type = contentType(entry.path());
        // is_regular_file() follows links, so symlinks need their own test to keep files outside
        // the folder out.
        if (entry.is_symlink(ec) || !entry.is_regular_file(ec) || !type || !plainName(name)) continue;
        std::ifstream in(entry.path(), std::ios::binary);
        std::ostringstream bytes;
        bytes << in.rdbuf();
        // An empty file passes: copying nothing marks bytes as failed, not in, and it is served
        // with an empty body.
        if (!in) {
            spdlog::warn("the console's file {} cannot be read", entry.path().string());
            continue;
        }
        // Shared, so copies of the handler, such as index.html's two routes, hold the bytes once.
        auto body = std::make_shared<const std::string>(bytes.str());
        Handler serve = [body, type = *type](const httplib::Request&, httplib::Response& res) {
            secure(res);
            res.set_header("Cache-Control", "no-cache");
            res.status = 200;
            res.set_content(*body, type);
        };
        routes.add("GET", "/console/" + name, serve);
        if (name == "index.html") {
            routes.add("GET", "/console/", serve);
            haveIndex = true;
        }
    }
    if (!haveIndex) {
        spdlog::warn("no console at /console: {} holds no index.html", dir.string());
        return;
    }
    // Without the final slash a browser would resolve a relative link such as "app.js" to /app.js
    // instead of /console/app.js.
    routes.add("GET", "/console", [](const httplib::Request&, httplib::Response& res) {
        secure(res);
        res.set_redirect("/console/", 301);
    });

    auto map = std::make_shared<MapAnswer>(s.options.consoleMap);
    // No file of the folder can claim this path, as contentType() knows no ".json". The handler
    // keeps a reference to s, which must outlive the routes.
    routes.add("GET", kMapPath, [&s, map](const httplib::Request& req, httplib::Response& res) {
        secure(res);
        res.set_header("Cache-Control", "no-store");
        const std::string token = requestToken(req);
        // Checked before get(), so a request without the credential cannot set off the load. A
        // missing token gives 401, a wrong one 403.
        if (token.empty() || !s.admin->matches(token))
            return http::setError(res, token.empty() ? 401 : 403, "Permission denied: the map needs the admin credential");
        auto [status, body] = map->get();
        if (status != 200) return http::setError(res, status, body);
        answerJson(res, 200, body);
    });
}

}  // namespace cloud
