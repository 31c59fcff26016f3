#pragma once
// Launch of the services the game talks to: the embedded cloud when no address is given, the HTTP
// client, the sign-in service, and the configuration values that point the game at them.

#include <functional>
#include <memory>
#include <stdexcept>
#include <string>

#include "app/options.hpp"
#include "platform/render/render.hpp"

namespace app {

// The words a player reads when the embedded cloud refuses to start: a title, what happened and what
// to do, and a small line naming the folder and its holder, or the damaged file.
struct RefusalWords {
    std::string title, text, detail;
};

// The embedded cloud refused to start for a reason the player can act on: words() tell it.
class CloudRefusal : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
    virtual RefusalWords words() const = 0;
};

// The embedded cloud's data folder is held by another game or wijk-cloud (its lock on cloud.lock).
class CloudFolderInUse : public CloudRefusal {
public:
    CloudFolderInUse(const std::string& what, std::string folder, std::string pid)
        : CloudRefusal(what), folder(std::move(folder)), holderPid(std::move(pid)) {}
    RefusalWords words() const override;
    std::string folder;     // the data folder
    std::string holderPid;  // "" when the lock file does not tell it
};

// The embedded cloud's write-ahead log is damaged: starting would drop committed writes.
class CloudLogDamaged : public CloudRefusal {
public:
    CloudLogDamaged(const std::string& what, std::string file) : CloudRefusal(what), file(std::move(file)) {}
    RefusalWords words() const override;
    std::string file;  // the log
};

// Shows the words in the game's window with a "Quit" control, until the player quits (the control,
// closing the window, Ctrl-C) or the options' --seconds run out. Returns 1: the game did not start.
// A window that cannot be had has said so on standard error and returns 1 too.
int showCloudRefusal(const Options& options, const RefusalWords& words, std::function<bool()> stopRequested);

// The window's size, screenshot and run length as the options ask (stopRequested left unset).
render::RunOptions windowOptions(const Options& options);

class Services {
public:
    // Starts what the options ask for. Throws std::runtime_error with a clear message when the
    // embedded cloud cannot start or answer, CloudFolderInUse when its data folder is in use,
    // CloudLogDamaged when its write-ahead log is damaged.
    explicit Services(const Options& options);
    ~Services();

    const std::string& databaseUrl() const { return databaseUrl_; }  // ends with "/"
    const std::string& authUrl() const { return authUrl_; }          // ends with "/"
    bool waitForAnswers();          // headless: until no request is in flight (bounded)
    void deliver(double gameTime);  // hands due answers to the main thread

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
    std::string databaseUrl_, authUrl_;
};

}  // namespace app
