// wijk: the game. A window by default; --headless runs the same frame loop without one.
#include <csignal>
#include <iostream>

#include "app/bot.hpp"
#include "app/launch.hpp"
#include "app/options.hpp"
#include "content/BuildList.hpp"
#include "platform/account/GameServicesAccount.hpp"
#include "platform/engine/engine.hpp"
#include "platform/engine/fixed_step.hpp"
#include "platform/engine/log.hpp"
#include "platform/engine/paths.hpp"
#include "platform/engine/random.hpp"
#include "platform/engine/settings.hpp"
#include "platform/map/map_view.hpp"
#include "platform/render/render.hpp"
#include "state/DefenceTable.hpp"

namespace {

volatile std::sig_atomic_t gStop = 0;
void onSignal(int) {
    gStop = 1;
}

// Runs the game as fast as the machine allows: each loop iteration is --dt of game time rounded to
// whole fixed steps (at least one). Before every step a bot looks and acts (so it sees each step's
// screen), and while a cloud request is in flight the loop waits for the answer, so answers come in
// the next step as if the network were instant, and a run is the same every time.
int runHeadless(engine::Engine& engine, app::Services& services, const app::Options& o, app::Bot* bot) {
    bool shot = false;
    const int steps = engine::wholeSteps(o.dt);
    while (!gStop) {
        if (o.seconds && engine::Time::time + 1e-9 >= *o.seconds) break;
        for (int i = 0; i < steps; ++i) {
            if (bot)
                if (auto rc = bot->frame(engine::Time::time)) return *rc;
            services.waitForAnswers();
            engine.step(engine::kFixedStep);
        }
        if (o.screenshot && !shot && engine::Time::time + 1e-9 >= o.screenshotAt) {
            shot = true;
            render::OffscreenCanvas canvas(o.width, o.height);
            canvas.draw(engine);
            if (!canvas.savePng(*o.screenshot)) return 1;
            std::cerr << "wijk: screenshot written to " << *o.screenshot << "\n";
        }
    }
    return 0;
}

// A screenshot asked for a moment the run never reached: say so, so a tester does not look for a
// file that was never written, and end non-zero (unless the run already failed on its own).
int afterRun(const app::Options& o, int rc) {
    if (!o.screenshot || engine::Time::time + 1e-9 >= o.screenshotAt) return rc;
    std::cerr << fmt::format("wijk: no screenshot: the run ended at {:.2f} s, before --at {:g} s\n",
                             engine::Time::time, o.screenshotAt);
    return rc ? rc : 1;
}

}  // namespace

int main(int argc, char** argv) {
    app::Options o;
    if (int rc = app::parseOptions(argc, argv, o); rc >= 0) return rc;
    std::optional<app::Bot> bot;
    if (!o.bot.empty()) {
        bot = app::makeBot(o.bot);
        if (!bot) {
            std::cerr << "wijk: no bot named '" << o.bot << "' (see wijk --help)\n";
            return 2;
        }
        if (!o.headless) {
            std::cerr << "wijk: --bot runs with --headless\n";
            return 2;
        }
    }
    std::signal(SIGINT, onSignal);
    std::signal(SIGTERM, onSignal);
    try {
        engine::log::setLevel(o.logLevel);
        engine::Random::global().seed(o.seed);
        if (o.playerName) account::GameServicesAccount::setUserName(*o.playerName);
        engine::Settings settings(engine::paths::profileDir(o.profile) / "settings.sqlite");
        engine::Settings::setCurrent(&settings);
        map::MapSource::file = o.map;
        if (o.position) map::MapSource::position = map::parseLatLon(*o.position);
        map::MapSource::data();  // a map that cannot be read ends the launch here, with its reason
        DefenceTable::shipped();  // and so does a defence table that cannot be read

        int rc = 0;
        {
            app::Services services(o);
            engine::Engine engine;
            engine.addQueueStep([&services] { services.deliver(engine::Time::time); });
            content::registerScenes(engine.scenes());
            if (!o.startScene.empty() && engine.scenes().buildIndexOf(o.startScene) < 0) {
                std::cerr << "wijk: no scene named '" << o.startScene << "'\n";
                return 2;
            }
            engine.scenes().loadNow(o.startScene.empty() ? engine.scenes().buildName(0) : o.startScene,
                                    engine::LoadMode::Single);
            if (o.headless) {
                rc = runHeadless(engine, services, o, bot ? &*bot : nullptr);
                engine.quit();  // the game saves what it keeps at quit
            } else {
                render::RunOptions ro = app::windowOptions(o);
                ro.stopRequested = [] { return gStop != 0; };  // Ctrl-C or kill: the same quit as closing
                rc = render::runWindow(engine, ro);            // delivers the quit notice itself
            }
            rc = afterRun(o, rc);
        }
        settings.save();
        engine::Settings::setCurrent(nullptr);
        return rc;
    } catch (const app::CloudRefusal& e) {
        // Standard error is for the headless run and the terminal; a windowed player reads it in the window.
        std::cerr << "wijk: " << e.what() << "\n";
        if (o.headless) return 1;
        engine::Settings::setCurrent(nullptr);  // the profile's store closed with the launch
        return app::showCloudRefusal(o, e.words(), [] { return gStop != 0; });
    } catch (const std::exception& e) {
        std::cerr << "wijk: " << e.what() << "\n";
        return 1;
    }
}
