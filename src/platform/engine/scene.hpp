#pragma once
// Scenes: a build list of named scene builders, loaded added to the others or replacing them all,
// in the background with a progress that rises over several frames to 0.9 and holds there until
// activation is allowed. Loads and unloads advance in the last step of a frame (engine.hpp).

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

class GameObject;
class Scene;

using SceneBuilder = std::function<void(Scene&)>;  // makes the scene's objects; runs when it activates

enum class LoadMode { Additive, Single };

class Scene {
public:
    const std::string& name() const { return name_; }
    int buildIndex() const { return buildIndex_; }
    bool isLoaded() const { return loaded_; }
    const std::vector<GameObject*>& roots() const { return roots_; }  // in creation order
    bool operator==(const Scene& o) const { return this == &o; }

private:
    friend class SceneManager;
    friend class GameObject;
    friend class Engine;
    std::string name_;
    int buildIndex_ = -1;
    bool loaded_ = false;
    std::vector<GameObject*> roots_;
};

// Progress of a background load or unload.
class SceneOperation {
public:
    float progress() const { return progress_; }  // 0..1; a held load stays at 0.9
    bool isDone() const { return done_; }
    bool allowSceneActivation = true;  // a load completes only while this is true
    // The loaded scene becomes the active one as soon as it is built, so objects made without a parent
    // from then on go into it, whether or not the one who asked for the load is still there to say so.
    bool activateWhenLoaded = false;
    Scene* scene() const { return scene_; }  // the scene, once the load is done (or being unloaded)

private:
    friend class SceneManager;
    float progress_ = 0;
    float elapsed_ = 0;  // real seconds spent loading
    bool done_ = false;
    bool unload_ = false;
    LoadMode mode_ = LoadMode::Additive;
    int buildIndex_ = -1;
    Scene* scene_ = nullptr;
};

class SceneManager {
public:
    // Build list. The first scene added is the one the game launches with.
    // loadSeconds: real seconds a background load takes to reach 0.9 (it takes one frame at least).
    void add(std::string name, SceneBuilder build, std::vector<std::string> aliases = {},
             float loadSeconds = 0.05f);
    int buildIndexOf(std::string_view nameOrAlias) const;  // -1 when not in the build list
    std::size_t buildCount() const { return entries_.size(); }
    const std::string& buildName(int index) const { return entries_.at(index).name; }

    // Loads. An unknown name logs an error and returns nullptr.
    std::shared_ptr<SceneOperation> loadAsync(std::string_view nameOrAlias,
                                              LoadMode mode = LoadMode::Additive);
    std::shared_ptr<SceneOperation> loadAsync(int buildIndex, LoadMode mode = LoadMode::Additive);
    std::shared_ptr<SceneOperation> unloadAsync(Scene* scene);  // nullptr when the scene is not loaded
    std::shared_ptr<SceneOperation> unloadAsync(std::string_view nameOrAlias);
    Scene* loadNow(std::string_view nameOrAlias, LoadMode mode);  // builds at once (launch and tests)

    Scene* active() const { return active_; }
    bool setActive(Scene* scene);                       // false when the scene is not loaded
    Scene* byName(std::string_view nameOrAlias) const;  // first loaded scene of that name
    std::vector<Scene*> loaded() const;                 // in load order
    Scene* kept() const { return kept_; }  // scene of objects kept across loads; nullptr until one is kept
    bool isPending() const { return !ops_.empty(); }

    void advance(float dt);  // one frame of loading, dt real seconds; the engine calls it
    void unloadAllForShutdown();
    Scene* createUntitled();      // an empty loaded scene, made active when none is
    void keep(GameObject& root);  // moves a root object to the scene kept across loads

private:
    Scene* build(int buildIndex, LoadMode mode);
    void unload(Scene* scene);

    struct Entry {
        std::string name;
        std::vector<std::string> aliases;
        SceneBuilder builder;
        float loadSeconds = 0.05f;
    };
    std::vector<Entry> entries_;
    std::vector<std::unique_ptr<Scene>> scenes_;  // every scene ever loaded; kept so pointers stay valid
    std::vector<std::shared_ptr<SceneOperation>> ops_;  // pending, in request order
    Scene* active_ = nullptr;
    Scene* kept_ = nullptr;  // objects that survive replacing loads
};

}  // namespace engine
