/*
 * Scans a name byte by byte and returns the first problem found as text.
 */
#include "cloud/keys.hpp"

namespace cloud {

std::string keyProblem(std::string_view key) {
    if (key.empty()) return "a name cannot be empty";
    if (key.size() > kMaxKeyBytes) return "a name can be at most 768 bytes long";
    for (char c : key) {
        // Where char is signed, a UTF-8 byte such as 0xC3 would be negative and pass for a control
        // character.
        auto u = static_cast<unsigned char>(c);
        if (u < 0x20 || u == 0x7F) return "a name cannot hold control characters";
        if (std::string_view(".$#[]/").find(c) != std::string_view::npos)
            return std::string("a name cannot hold the character ") + c;
    }
    return {};
}

}  // namespace cloud
