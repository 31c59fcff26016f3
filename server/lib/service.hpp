#pragma once
// What the request handlers of a running server share (internal to the server library).

#include <httplib.h>

#include <memory>
#include <string_view>

#include "accounts.hpp"
#include "push_id.hpp"
#include "rules.hpp"
#include "server.hpp"
#include "store.hpp"
#include "tokens.hpp"
#include "tree_db.hpp"

namespace cloud {

struct Service {
    ServerOptions options;
    std::unique_ptr<Store> store;
    std::unique_ptr<TreeDb> tree;
    std::unique_ptr<TokenSigner> signer;
    std::unique_ptr<Accounts> accounts;
    PushIds pushIds;
    std::unique_ptr<rules::Gate> rules;  // the security rules; none: every request may read and write
};

void addSignInRoutes(httplib::Server& http, Service& service);    // /v1/accounts:signUp, /v1/token
void addDatabaseRoutes(httplib::Server& http, Service& service);  // everything else: <path>.json

// Sets a JSON answer with its status.
void answerJson(httplib::Response& res, int status, std::string_view json);
std::int64_t nowSeconds();
// The request's path as sent, without the query (which may carry a token), fit for one log line.
std::string loggablePath(const httplib::Request& req);

}  // namespace cloud
