#pragma once
// Files only their owner may read (secrets kept in the data folder).

#include <cstddef>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

namespace cloud {

// The content of file, at most maxBytes of it (a longer file is read up to maxBytes + 1 bytes, so
// the caller can tell). An existing file that others may read is narrowed to mode 0600 first. A
// missing one is made with make()'s content: mode 0600 from the start, written in full under a
// temporary name and then linked into place, so a crash never leaves half a file behind and a file
// another process put there meanwhile wins (and is read). what names the file in the errors
// ("token secret FILE: ..."); throws std::runtime_error when it cannot be read or made.
std::string loadOrCreatePrivateFile(const std::filesystem::path& file, std::string_view what,
                                    std::size_t maxBytes, const std::function<std::string()>& make);

}  // namespace cloud
