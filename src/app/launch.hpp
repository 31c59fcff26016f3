#pragma once
// Launch of the services the game talks to: the embedded cloud when no address is given, the HTTP
// client, the sign-in service, and the configuration values that point the game at them.

#include <memory>
#include <string>

#include "app/options.hpp"

namespace app {

class Services {
public:
    // Starts what the options ask for. Throws std::runtime_error with a clear message when the
    // embedded cloud cannot start or answer.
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
