#include "inflate.hpp"

#include <brotli/decode.h>
#include <zlib.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdint>

namespace cloud::http {

namespace {

constexpr std::size_t kStep = 64 * 1024;  // inflated bytes per round

std::string lower(std::string_view s) {
    std::string out;
    for (char c : s)
        if (c != ' ' && c != '\t') out += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

// Inflates in rounds into a scratch buffer; each round's bytes go to sink. Stops with tooLarge as
// soon as more than limit bytes have come out.
template <class Sink>
InflateResult inflateZlib(const std::string& body, std::size_t limit, Sink sink) {
    z_stream z{};
    if (inflateInit2(&z, 15 + 32) != Z_OK) return InflateResult::corrupt;  // gzip or zlib, by the header
    std::array<char, kStep> scratch;
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(body.data()));
    z.avail_in = static_cast<uInt>(body.size());
    std::size_t total = 0;
    InflateResult result = InflateResult::ok;
    for (int rc = Z_OK; rc != Z_STREAM_END;) {
        z.next_out = reinterpret_cast<Bytef*>(scratch.data());
        z.avail_out = static_cast<uInt>(scratch.size());
        rc = inflate(&z, Z_NO_FLUSH);
        std::size_t got = scratch.size() - z.avail_out;
        total += got;
        if (total > limit) {
            result = InflateResult::tooLarge;
            break;
        }
        sink(scratch.data(), got);
        // An error, or input that ended before the stream did.
        if ((rc != Z_OK && rc != Z_STREAM_END) || (rc == Z_OK && z.avail_in == 0 && z.avail_out != 0)) {
            result = InflateResult::corrupt;
            break;
        }
    }
    inflateEnd(&z);
    return result;
}

template <class Sink>
InflateResult inflateBrotli(const std::string& body, std::size_t limit, Sink sink) {
    BrotliDecoderState* state = BrotliDecoderCreateInstance(nullptr, nullptr, nullptr);
    if (!state) return InflateResult::corrupt;
    std::array<std::uint8_t, kStep> scratch;
    const auto* in = reinterpret_cast<const std::uint8_t*>(body.data());
    std::size_t inLeft = body.size(), total = 0;
    InflateResult result = InflateResult::ok;
    for (BrotliDecoderResult rc = BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT;
         rc != BROTLI_DECODER_RESULT_SUCCESS;) {
        std::uint8_t* next = scratch.data();
        std::size_t outLeft = scratch.size();
        rc = BrotliDecoderDecompressStream(state, &inLeft, &in, &outLeft, &next, nullptr);
        std::size_t got = scratch.size() - outLeft;
        total += got;
        if (total > limit) {
            result = InflateResult::tooLarge;
            break;
        }
        sink(reinterpret_cast<const char*>(scratch.data()), got);
        if (rc == BROTLI_DECODER_RESULT_ERROR || rc == BROTLI_DECODER_RESULT_NEEDS_MORE_INPUT) {
            result = InflateResult::corrupt;
            break;
        }
    }
    BrotliDecoderDestroyInstance(state);
    return result;
}

// A first pass only counts, so a body that would pass the limit is refused having held no more than
// one round; a second pass fills a string of the exact size.
template <class Inflate>
InflateResult inflateTwice(std::string& body, std::size_t limit, Inflate run) {
    std::size_t size = 0;
    InflateResult counted = run(body, limit, [&size](const char*, std::size_t n) { size += n; });
    if (counted != InflateResult::ok) return counted;
    std::string out;
    out.reserve(size);
    run(body, limit, [&out](const char* data, std::size_t n) { out.append(data, n); });
    body = std::move(out);
    return InflateResult::ok;
}

}  // namespace

InflateResult inflateBody(std::string_view encoding, std::string& body, std::size_t limit) {
    std::string e = lower(encoding);
    if (e.empty() || e == "identity")
        return body.size() > limit ? InflateResult::tooLarge : InflateResult::ok;
    if (e == "gzip" || e == "x-gzip" || e == "deflate")
        return inflateTwice(body, limit, [](const std::string& b, std::size_t l, auto sink) {
            return inflateZlib(b, l, sink);
        });
    if (e == "br")
        return inflateTwice(body, limit, [](const std::string& b, std::size_t l, auto sink) {
            return inflateBrotli(b, l, sink);
        });
    return InflateResult::unsupported;
}

}  // namespace cloud::http
