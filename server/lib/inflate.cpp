#include "inflate.hpp"

#include <brotli/decode.h>
#include <zlib.h>

#include <algorithm>
#include <cctype>

namespace cloud::http {

namespace {

constexpr std::size_t kStep = 64 * 1024;  // output grows by this much at a time

std::string lower(std::string_view s) {
    std::string out;
    for (char c : s)
        if (c != ' ' && c != '\t') out += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

// gzip or zlib-wrapped deflate (inflateInit2 with 15 + 32 tells them apart by their header).
InflateResult inflateZlib(std::string& body, std::size_t limit) {
    z_stream z{};
    if (inflateInit2(&z, 15 + 32) != Z_OK) return InflateResult::corrupt;
    std::string out;
    z.next_in = reinterpret_cast<Bytef*>(body.data());
    z.avail_in = static_cast<uInt>(body.size());
    int rc = Z_OK;
    while (rc != Z_STREAM_END) {
        if (out.size() >= limit + 1) {
            inflateEnd(&z);
            return InflateResult::tooLarge;
        }
        std::size_t used = out.size();
        std::size_t room = std::min(kStep, limit + 1 - used);
        out.resize(used + room);
        z.next_out = reinterpret_cast<Bytef*>(out.data() + used);
        z.avail_out = static_cast<uInt>(room);
        rc = inflate(&z, Z_NO_FLUSH);
        out.resize(used + room - z.avail_out);
        if (rc != Z_OK && rc != Z_STREAM_END) {
            inflateEnd(&z);
            return InflateResult::corrupt;
        }
        if (rc == Z_OK && z.avail_in == 0 && z.avail_out != 0) {  // input ended before the stream did
            inflateEnd(&z);
            return InflateResult::corrupt;
        }
    }
    inflateEnd(&z);
    if (out.size() > limit) return InflateResult::tooLarge;
    body = std::move(out);
    return InflateResult::ok;
}

InflateResult inflateBrotli(std::string& body, std::size_t limit) {
    BrotliDecoderState* state = BrotliDecoderCreateInstance(nullptr, nullptr, nullptr);
    if (!state) return InflateResult::corrupt;
    std::string out;
    const auto* in = reinterpret_cast<const std::uint8_t*>(body.data());
    std::size_t inLeft = body.size();
    BrotliDecoderResult rc = BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT;
    InflateResult result = InflateResult::ok;
    while (rc == BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT) {
        if (out.size() >= limit + 1) {
            result = InflateResult::tooLarge;
            break;
        }
        std::size_t used = out.size();
        std::size_t room = std::min(kStep, limit + 1 - used);
        out.resize(used + room);
        auto* next = reinterpret_cast<std::uint8_t*>(out.data() + used);
        std::size_t outLeft = room;
        rc = BrotliDecoderDecompressStream(state, &inLeft, &in, &outLeft, &next, nullptr);
        out.resize(used + room - outLeft);
    }
    BrotliDecoderDestroyInstance(state);
    if (result != InflateResult::ok) return result;
    if (rc != BROTLI_DECODER_RESULT_SUCCESS) return InflateResult::corrupt;
    if (out.size() > limit) return InflateResult::tooLarge;
    body = std::move(out);
    return InflateResult::ok;
}

}  // namespace

InflateResult inflateBody(std::string_view encoding, std::string& body, std::size_t limit) {
    std::string e = lower(encoding);
    if (e.empty() || e == "identity")
        return body.size() > limit ? InflateResult::tooLarge : InflateResult::ok;
    if (e == "gzip" || e == "x-gzip" || e == "deflate") return inflateZlib(body, limit);
    if (e == "br") return inflateBrotli(body, limit);
    return InflateResult::unsupported;
}

}  // namespace cloud::http
