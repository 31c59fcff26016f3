#pragma once
// Turning the addresses the game builds into addresses a request can carry.

#include <string>
#include <string_view>

namespace http {

// url (scheme://host:port, then a path) with every character its path cannot carry as itself
// percent-encoded (%XX, upper-case hex): everything but A-Z a-z 0-9 - . _ ~ ! $ & ' ( ) * + , ; = : @
// and the separator "/". So "%", "?", "#", blanks and non-ASCII bytes of a key are escaped and the
// server stores the key exactly as the game holds it ("50%41" stays "50%41"). The whole address
// after the host is path: a query goes in Request::query. In the scheme and host part only what no
// URL can carry is escaped.
std::string encodeUrl(std::string_view url);

// value with every byte except A-Z a-z 0-9 - . _ ~ percent-encoded: for a query parameter or form field.
std::string encodeComponent(std::string_view value);

// url with name=encodeComponent(value) appended to its query ("?" or "&" as needed).
std::string withQueryParameter(std::string_view url, std::string_view name, std::string_view value);

// url without its query string and fragment.
std::string_view withoutQuery(std::string_view url);

// The form of url a log line may show: without its query string and fragment (auth=, key=) and
// without the user name and password a base address may carry ("http://user:pass@host/").
std::string forLog(std::string_view url);

}  // namespace http
