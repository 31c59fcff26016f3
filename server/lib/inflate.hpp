#pragma once
// Inflating compressed request bodies (Content-Encoding gzip, deflate, br) with a limit on the
// inflated size that is checked while inflating, so a small body that would inflate to gigabytes
// costs no more memory than the limit.

#include <cstddef>
#include <string>
#include <string_view>

namespace cloud::http {

enum class InflateResult {
    ok,
    tooLarge,     // the inflated body would pass the limit
    corrupt,      // not valid data of its encoding
    unsupported,  // an encoding other than identity, gzip, deflate or br
};

// Replaces body by its inflated form for the given Content-Encoding value ("" and "identity" leave
// it as it is). At most limit bytes are ever inflated. On failure body is left unspecified.
InflateResult inflateBody(std::string_view encoding, std::string& body, std::size_t limit);

}  // namespace cloud::http
