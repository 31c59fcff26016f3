#pragma once
// Turning the addresses the game builds into addresses a request can carry.

#include <string>
#include <string_view>

namespace http {

// url with every character a URL cannot carry percent-encoded (%XX, upper-case hex): blanks, control
// and non-ASCII bytes, " < > \ ^ ` { | }, and % when it does not start a %XX escape. In the path and
// query also # [ ] (so a key holding them cannot cut the path short). "/" stays the path separator,
// ":" "@" "?" "&" "=" stay as they are; the scheme and host part is kept except for the characters
// no URL can carry. Encoding an encoded address changes nothing.
std::string encodeUrl(std::string_view url);

// value with every byte except A-Z a-z 0-9 - . _ ~ percent-encoded: for a query parameter or form field.
std::string encodeComponent(std::string_view value);

// url with name=encodeComponent(value) appended to its query ("?" or "&" as needed).
std::string withQueryParameter(std::string_view url, std::string_view name, std::string_view value);

// url without its query string and fragment: the form a log line may show.
std::string_view withoutQuery(std::string_view url);

}  // namespace http
