#include "app/launch.hpp"

#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <vector>

#include "platform/auth/sign_in.hpp"
#include "platform/auth/token_keeper.hpp"
#include "platform/engine/log.hpp"
#include "platform/engine/paths.hpp"
#include "platform/engine/settings.hpp"
#include "platform/http/requests.hpp"
#include "content/UiBuilder.hpp"
#include "platform/engine/engine.hpp"
#include "platform/render/window.hpp"
#include "server/lib/child_process.hpp"
#include "server/lib/data_lock.hpp"
#include "server/lib/server.hpp"
#include "server/lib/wal_check.hpp"
#include "startup/FirebaseAuth.hpp"
#include "state/GlobalVariablesState.hpp"

namespace app {

namespace {

std::string withSlash(std::string url) {
    if (url.empty() || url.back() != '/') url += '/';
    return url;
}

// The folder of the kept sign-in session. A session is only good with the service that made it, so
// each service has its own: "embedded" for the cloud the game starts (its port changes every run),
// else one named after the sign-in address. Trying another cloud then never costs the account.
std::filesystem::path sessionDir(const std::string& profile, const std::optional<std::string>& authUrl) {
    std::string name = "embedded";
    if (authUrl) {
        std::uint64_t h = 1469598103934665603ull;  // FNV-1a: the same name on every machine
        for (unsigned char c : *authUrl) h = (h ^ c) * 1099511628211ull;
        name = fmt::format("service-{:016x}", h);
    }
    std::filesystem::path dir = engine::paths::profileDir(profile) / "sessions" / name;
    std::filesystem::create_directories(dir);
    std::filesystem::permissions(dir.parent_path(), std::filesystem::perms::owner_all);
    std::filesystem::permissions(dir, std::filesystem::perms::owner_all);
    return dir;
}

// The referee beside the embedded cloud: wijk-referee from the folder of this program, as a child
// process stopped before the cloud.
std::unique_ptr<cloud::ChildProcess> startReferee(const std::string& cloudUrl, const std::filesystem::path& tokenFile,
                                                  const std::string& logLevel) {
    std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe").parent_path() / "wijk-referee";
    if (!std::filesystem::exists(exe))
        throw std::runtime_error("the referee " + exe.string() + " is missing: build it beside wijk, or run with --no-referee");
    auto child = std::make_unique<cloud::ChildProcess>(
        exe, std::vector<std::string>{"--cloud", cloudUrl, "--admin-token-file", tokenFile.string(), "--name",
                                      "embedded", "--log-level", logLevel, "--stop-with-parent"});
    engine::log::infof("referee started (pid {})", child->pid());
    return child;
}

}  // namespace

RefusalWords CloudFolderInUse::words() const {
    const CloudFolderInUse& e = *this;
    RefusalWords w;
    w.title = "Wijk is already running";
    w.text = "Another Wijk on this computer is using the same game data. Close it, then start Wijk again.";
    w.detail = "Data folder " + e.folder + (e.holderPid.empty() ? "" : ", held by process " + e.holderPid);
    return w;
}

render::RunOptions windowOptions(const Options& o) {
    render::RunOptions ro;
    ro.width = o.width;
    ro.height = o.height;
    ro.screenshot = o.screenshot;
    ro.screenshotAt = o.screenshotAt;
    ro.seconds = o.seconds;
    return ro;
}

RefusalWords CloudLogDamaged::words() const {
    RefusalWords w;
    w.title = "Wijk's game data is damaged";
    w.text = "Part of the game data on this computer cannot be read, so Wijk did not start rather than lose "
             "more. Keep a copy of it, then start Wijk once with --recover-cloud to go on from what can be read.";
    w.detail = "Damaged file " + file;
    return w;
}

int showCloudRefusal(const Options& o, const RefusalWords& words, std::function<bool()> stopRequested) {
    engine::Engine engine;
    bool quit = false;
    content::ui::errorScreen(content::ui::canvas("InUseCanvas"), words.title, words.text, words.detail,
                             [&quit] { quit = true; });

    render::RunOptions ro = windowOptions(o);
    ro.stopRequested = [&quit, stopRequested] { return quit || (stopRequested && stopRequested()); };
    engine::log::infof("showing in the window: {} {}", words.title, words.text);
    render::runWindow(engine, ro);
    return 1;
}

struct Services::Impl {
    std::unique_ptr<cloud::Server> server;
    std::unique_ptr<cloud::ChildProcess> referee;  // stopped before the cloud
    http::Client client;
    std::unique_ptr<auth::SignIn> signIn;
    std::unique_ptr<auth::TokenKeeper> tokens;
};

Services::Services(const Options& o) : impl_(std::make_unique<Impl>()) {
    if (o.cloud) {
        databaseUrl_ = withSlash(*o.cloud);
    } else {
        cloud::ServerOptions so;
        so.dataDir = engine::paths::cloudDir();
        so.demo = o.demo;
        so.recover = o.recoverCloud;
        so.rulesFile = cloud::kDefaultRulesFile;  // the players' records are guarded here as anywhere
        so.threads = 8;
        try {
            std::filesystem::create_directories(so.dataDir);
            impl_->server = std::make_unique<cloud::Server>(so);
            impl_->server->start();
        } catch (const cloud::DataDirInUse& e) {
            throw CloudFolderInUse(std::string("the embedded cloud could not start: ") + e.what(),
                                   e.folder.string(), e.holderPid);
        } catch (const cloud::DamagedLog& e) {
            throw CloudLogDamaged(std::string("the embedded cloud could not start: ") + e.what() +
                                      " (wijk --recover-cloud starts it so)",
                                  e.report.file.string());
        } catch (const std::exception& e) {
            throw std::runtime_error(std::string("the embedded cloud could not start: ") + e.what());
        }
        databaseUrl_ = impl_->server->baseUrl();
        engine::log::infof("embedded cloud at {} with its data in {}", databaseUrl_, so.dataDir.string());
    }
    authUrl_ = o.auth ? withSlash(*o.auth) : databaseUrl_;

    http::setDefaultClient(&impl_->client);
    if (impl_->server) {
        // Make sure it answers before the game relies on it.
        bool answered = false;
        impl_->client.get(databaseUrl_ + "GameStats.json", [&](const http::Response&) { answered = true; },
                          {});
        impl_->client.waitForAnswers(std::chrono::seconds(10));
        impl_->client.deliver(0);
        if (!answered) throw std::runtime_error("the embedded cloud does not answer at " + databaseUrl_);
        // Battles and gold on the embedded cloud are judged as on any other: by a referee of its own.
        if (o.referee)
            impl_->referee = startReferee(databaseUrl_, impl_->server->adminTokenFile(), o.logLevel);
    }
    impl_->client.setLatency(o.netLatency);

    auth::SignInOptions so;
    so.signUpBase = authUrl_;
    if (o.token) so.tokenBase = withSlash(*o.token);
    // The sign-in service's API key: WIJK_API_KEY, else the device setting "apiKey", else the local default.
    if (const char* key = std::getenv("WIJK_API_KEY"); key && *key)
        so.apiKey = key;
    else
        so.apiKey = engine::Settings::current().getString("apiKey", so.apiKey);
    so.profileDir =
        sessionDir(o.profile, o.cloud || o.auth ? std::optional<std::string>(authUrl_) : std::nullopt);
    impl_->signIn = std::make_unique<auth::SignIn>(impl_->client, so);
    impl_->tokens = std::make_unique<auth::TokenKeeper>(*impl_->signIn);
    FirebaseAuth::signInService = impl_->signIn.get();

    GlobalVariablesState::firebaseLinkBeta = databaseUrl_;
    GlobalVariablesState::firebaseLinkInternal =
        withSlash(engine::Settings::current().getString("firebaseLinkInternal", databaseUrl_));
}

Services::~Services() {
    FirebaseAuth::signInService = nullptr;
    impl_->tokens.reset();
    impl_->signIn.reset();
    http::setDefaultClient(nullptr);
    impl_->referee.reset();
    // The client goes with impl_ (its worker stops); then the embedded cloud stops.
}

bool Services::waitForAnswers() {
    return impl_->client.waitForAnswers(std::chrono::seconds(5));
}

void Services::deliver(double gameTime) {
    impl_->client.deliver(gameTime);
}

}  // namespace app
