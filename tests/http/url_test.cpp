#include "platform/http/url.hpp"

#include <gtest/gtest.h>

#include <string>

namespace {

struct UrlCase {
    const char* what;
    std::string in;
    std::string out;
};

TEST(EncodeUrl, should_encode_what_a_url_cannot_carry_and_keep_the_rest) {
    const UrlCase cases[] = {
        {"plain address", "https://db.example/allUsers.json", "https://db.example/allUsers.json"},
        {"leading blank of a key", "http://127.0.0.1:9/allOwnedProperties/ 42.json",
         "http://127.0.0.1:9/allOwnedProperties/%2042.json"},
        {"date-time stamp keeps its colons", "http://h/allPlayedMatches/2024-05-01 13:04:59.json",
         "http://h/allPlayedMatches/2024-05-01%2013:04:59.json"},
        {"double slash after the base stays", "http://h//u1/ownedProperties.json",
         "http://h//u1/ownedProperties.json"},
        {"empty segment stays", "http://h/u1/ownedProperties//characterPositions.json",
         "http://h/u1/ownedProperties//characterPositions.json"},
        {"non-ASCII bytes", "http://h/Caf\xC3\xA9 Noord.json", "http://h/Caf%C3%A9%20Noord.json"},
        {"characters no URL carries", "http://h/a\"<>\\^`{|}.json",
         "http://h/a%22%3C%3E%5C%5E%60%7B%7C%7D.json"},
        {"control bytes and tab", std::string("http://h/a\tb\x01.json"), "http://h/a%09b%01.json"},
        {"hash and brackets in the path", "http://h/a#b[c].json", "http://h/a%23b%5Bc%5D.json"},
        {"lone percent", "http://h/50%.json", "http://h/50%25.json"},
        {"percent with one hex digit", "http://h/a%2.json", "http://h/a%252.json"},
        {"percent with non-hex", "http://h/a%zz.json", "http://h/a%25zz.json"},
        {"percent and two hex digits is the key's own text", "http://h/allUsers/50%41.json",
         "http://h/allUsers/50%2541.json"},
        {"an escape-looking key is escaped again", "http://h/a%20b.json", "http://h/a%2520b.json"},
        {"question mark is part of the key", "http://h/allUsers/wie?wat=1.json",
         "http://h/allUsers/wie%3Fwat=1.json"},
        {"bracketed IPv6 host kept", "http://[::1]:8080/a b.json", "http://[::1]:8080/a%20b.json"},
        {"sub-delimiters and @ kept", "http://h/a!$&'()*+,;=@~.json", "http://h/a!$&'()*+,;=@~.json"},
        {"no scheme: all of it is path", "a b/[c]", "a%20b/%5Bc%5D"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(http::encodeUrl(c.in), c.out) << c.what;
    }
}

TEST(EncodeUrl, should_build_query_parameters_and_strip_them_for_logs) {
    EXPECT_EQ(http::encodeComponent("a b+c/=&~._-Z9"), "a%20b%2Bc%2F%3D%26~._-Z9");
    EXPECT_EQ(http::withQueryParameter("http://h/a.json", "auth", "t.k"), "http://h/a.json?auth=t.k");
    EXPECT_EQ(http::withQueryParameter("http://h/v1/token?key=K", "auth", "a&b"),
              "http://h/v1/token?key=K&auth=a%26b");
    EXPECT_EQ(http::withoutQuery("http://h/a.json?auth=secret&x=1"), "http://h/a.json");
    EXPECT_EQ(http::withoutQuery("http://h/a.json"), "http://h/a.json");
}

// A base address may carry a user name and password for the server; no log line may show them.
TEST(EncodeUrl, should_show_addresses_in_logs_without_query_or_credentials) {
    struct Case {
        const char* url;
        const char* logged;
    };
    const Case cases[] = {
        {"http://bob:s3cret@127.0.0.1:9/a/b.json?auth=t", "http://127.0.0.1:9/a/b.json"},
        {"https://bob@h/x.json", "https://h/x.json"},
        {"http://u:p@ss@h/k.json", "http://h/k.json"},  // the last "@" of the host part ends them
        {"http://h/allUsers/a@b.json", "http://h/allUsers/a@b.json"},  // "@" in a key stays
        {"http://h:1/x.json#f", "http://h:1/x.json"},
        {"no scheme@x", "no scheme@x"},
    };
    for (const Case& c : cases) EXPECT_EQ(http::forLog(c.url), c.logged) << c.url;
}

}  // namespace
