#pragma once
// Reading and writing single cloud records through the process-wide HTTP client (requests.hpp). The
// address is the whole address as the game builds it: base address + path + ".json".

#include <functional>
#include <optional>
#include <string>

#include "cloud/record_json.hpp"
#include "platform/engine/log.hpp"
#include "platform/http/requests.hpp"
#include "platform/http/url.hpp"

namespace records {

// GET url as one R. On the main thread, in a later frame: onRecord(record) when the answer holds one,
// onRecord(none) when it is null (nothing stored there). A failed request, or an answer that cannot
// be read as an R (a debug line), calls nothing.
template <class R>
void getRecord(std::string url, std::function<void(std::optional<R>)> onRecord) {
    std::string logUrl = http::forLog(url);
    http::get(std::move(url), [onRecord = std::move(onRecord), logUrl](const http::Response& response) {
        if (isNull(response.body)) {
            if (onRecord) onRecord(std::nullopt);
            return;
        }
        std::optional<R> record = decode<R>(response.body);
        if (!record) {
            engine::log::debugf("cloud: the answer to GET {} is not a record of the expected kind", logUrl);
            return;
        }
        if (onRecord) onRecord(std::move(record));
    });
}

// PUT json (record text from encode()) at url; onStored() on the main thread once it is stored. A
// failed request calls nothing.
inline void putRecord(std::string url, std::string json, std::function<void()> onStored = {}) {
    http::put(std::move(url), std::move(json), [onStored = std::move(onStored)](const http::Response&) {
        if (onStored) onStored();
    });
}

}  // namespace records
