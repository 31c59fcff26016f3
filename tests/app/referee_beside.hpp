#pragma once
// The referee beside a test's own cloud: `wijk-referee` as a child process, signed in with the cloud's
// admin credential, judging every battle and collection until the handle goes (then stopped). Its log
// goes to the test's output.

#include <string>

#include "server/lib/child_process.hpp"
#include "server/lib/server.hpp"

namespace apptest {

inline cloud::ChildProcess refereeBeside(const cloud::Server& cloud) {
    return cloud::ChildProcess(WIJK_REFEREE_EXE, {"--cloud", cloud.baseUrl(), "--admin-token-file",
                                                  cloud.adminTokenFile().string(), "--name", "test-referee"});
}

}  // namespace apptest
