// wijk: the game. A window by default; --headless runs the same frame loop without one.
#include <csignal>
#include <iostream>

#include "app/options.hpp"
#include "content/scenes.hpp"
#include "platform/engine/engine.hpp"
#include "platform/engine/log.hpp"
#include "platform/engine/paths.hpp"
#include "platform/engine/random.hpp"
#include "platform/engine/settings.hpp"

namespace {

volatile std::sig_atomic_t gStop = 0;
void onSignal(int) { gStop = 1; }

// Steps frames with the fixed frame time as fast as the machine allows.
int runHeadless(engine::Engine& engine, const app::Options& o) {
    while (!gStop) {
        if (o.seconds && engine::Time::time + 1e-9 >= *o.seconds) break;
        engine.step(static_cast<float>(o.dt));
    }
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    app::Options o;
    if (int rc = app::parseOptions(argc, argv, o); rc >= 0) return rc;
    std::signal(SIGINT, onSignal);
    std::signal(SIGTERM, onSignal);
    try {
        engine::log::setLevel(o.logLevel);
        engine::Random::global().seed(o.seed);
        engine::Settings settings(engine::paths::profileDir(o.profile) / "settings.sqlite");
        engine::Settings::setCurrent(&settings);

        int rc = 0;
        {
            engine::Engine engine;
            content::registerScenes(engine.scenes());
            if (!o.startScene.empty() && engine.scenes().buildIndexOf(o.startScene) < 0) {
                std::cerr << "wijk: no scene named '" << o.startScene << "'\n";
                return 2;
            }
            engine.scenes().loadNow(o.startScene.empty() ? engine.scenes().buildName(0) : o.startScene,
                                    engine::LoadMode::Single);
            rc = runHeadless(engine, o);
            engine.quit(); // the game saves what it keeps at quit
        }
        settings.save();
        engine::Settings::setCurrent(nullptr);
        return rc;
    } catch (const std::exception& e) {
        std::cerr << "wijk: " << e.what() << "\n";
        return 1;
    }
}
