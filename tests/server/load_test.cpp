// wijk-cloud under hostile load: slow and many connections, pipelining, bodies that would not end
// or would inflate without end, ambiguous framing. Every loop is bounded and stops by itself.

#include <poll.h>
#include <sys/resource.h>
#include <zlib.h>

#include <memory>
#include <thread>

#include "cloud_fixture.hpp"
#include "raw_http.hpp"
#include "server/lib/tree.hpp"

namespace cloudtest {
namespace {

// Both memory tests hold the peak since resetPeakMemory, less the size before it, against this
// bound. It lies below the 200 MiB of chunks the first may send and the 1 GiB one gzip body
// inflates to, so a server that kept either whole would exceed it.
constexpr long kMemoryHeadroom = 100L << 20;  // the server may grow this much over its resting size

// size bytes of zeros, gzip-compressed (about a thousandth of the size).
std::string gzipOfZeros(std::size_t size) {
    z_stream z{};
    // Adding 16 to the window size of 15 makes zlib write a gzip header and trailer instead of its
    // own, which is what Content-Encoding: gzip calls for.
    deflateInit2(&z, 9, Z_DEFLATED, 15 + 16, 9, Z_DEFAULT_STRATEGY);
    // The same MiB of zeros is fed again and again, so the full size never exists in memory here.
    std::string zeros(1 << 20, '\0'), out, chunk(1 << 16, '\0');
    // A size of 0 never enters the loop and gives an empty string, not an empty gzip stream.
    for (std::size_t left = size; left > 0 || z.avail_in > 0;) {
        // New input is given only once deflate has used up the last. left falls as the block is
        // handed over, so left == 0 means that the last block is in z, not that it is compressed.
        if (z.avail_in == 0 && left > 0) {
            std::size_t n = std::min(left, zeros.size());
            z.next_in = reinterpret_cast<Bytef*>(zeros.data());
            z.avail_in = static_cast<uInt>(n);
            left -= n;
        }
        // A full output buffer means that deflate may hold more, so it is called again with the
        // buffer emptied. Room left over shows that it has taken the whole input or, with
        // Z_FINISH, ended the stream.
        do {
            z.next_out = reinterpret_cast<Bytef*>(chunk.data());
            z.avail_out = static_cast<uInt>(chunk.size());
            // The last block itself goes in with Z_FINISH: 1 GiB makes 1024 blocks, the first 1023
            // with Z_NO_FLUSH and the last one closing the stream.
            deflate(&z, left == 0 ? Z_FINISH : Z_NO_FLUSH);
            out.append(chunk.data(), chunk.size() - z.avail_out);
        } while (z.avail_out == 0);
        if (left == 0) break;
    }
    deflateEnd(&z);
    return out;
}

class CloudLoad : public CloudServerTest {
protected:
    // Only the limit per address is lifted, up to the total one. The total limit stays as it is,
    // so the crowds of these tests must still fit under it.
    void adjust(cloud::ServerOptions& o) override {
        o.dataSeedDir = "";
        o.maxConnectionsPerAddress = o.maxConnections;  // these crowds all come from one address
    }
};

// The slow connections never finish a request. What is judged is the ordinary client beside them,
// which must get its write and its read through in every round.
TEST_F(CloudLoad, should_answer_normal_clients_while_500_slow_connections_hold_their_heads_open) {
    std::vector<std::unique_ptr<RawConnection>> slow;
    for (int i = 0; i < 500; ++i) {
        slow.push_back(std::make_unique<RawConnection>(port()));
        ASSERT_TRUE(slow.back()->connected());
        // The empty line that ends a head is left out, so the server has to go on waiting for the
        // rest.
        slow.back()->send("GET /slow.json HTTP/1.1\r\nHost: 127.0.0.1\r\n");
    }
    for (int round = 0; round < 3; ++round) {
        // One more header field per round keeps each head growing but unended. The result of the
        // send is not checked, since the test turns on the normal client alone.
        for (auto& c : slow) c->send("X-Slow: " + std::to_string(round) + "\r\n");
        EXPECT_EQ(client().put("/normal/r" + std::to_string(round) + ".json", "1").status, 200);
        // Each round adds one child, so the shallow listing has 1, 2 and then 3 keys.
        EXPECT_EQ(client().get("/normal.json?shallow=true").json().size(),
                  static_cast<std::size_t>(round + 1));
    }
}

TEST_F(CloudLoad, should_answer_every_one_of_2000_clients_that_connect_at_once) {
    rlimit limit{};
    getrlimit(RLIMIT_NOFILE, &limit);  // the server has raised the soft limit to the hard one
    // Both ends of a connection are descriptors of this one process, hence the division by 2, and
    // 200 are kept back for everything else. A limit of 4096 gives (4096 - 200) / 2 = 1948
    // clients; from 4200 on it is the full 2000.
    const std::size_t count = std::min<std::size_t>(2000, (limit.rlim_cur - 200) / 2);
    std::vector<std::unique_ptr<RawConnection>> clients;
    for (std::size_t i = 0; i < count; ++i) {
        clients.push_back(std::make_unique<RawConnection>(port()));
        ASSERT_TRUE(clients.back()->connected()) << "connection " << i;
    }
    // Sending starts only when all are connected, and reading only when all have sent, so that the
    // server faces the whole crowd at once.
    for (std::size_t i = 0; i < count; ++i)
        ASSERT_TRUE(clients[i]->send(request("PUT", "/crowd/c" + std::to_string(i) + ".json", "1")));
    std::size_t answered = 0;
    // The comparison adds 1 for exactly one answer with status 200, and 0 for no answer, another
    // status or a surplus one.
    for (auto& c : clients)
        answered += statusesOf(c->readAnswers(1, std::chrono::seconds(60))) == std::vector<int>{200};
    EXPECT_EQ(answered, count);
    // Each client wrote a key of its own, so the number of children shows that no answered write
    // was lost.
    EXPECT_EQ(client().get("/crowd.json?shallow=true").json().size(), count);
}

TEST_F(CloudLoad, should_answer_pipelined_requests_all_and_in_order) {
    for (int n : {2, 10, 100}) {
        // Writes alternate with reads of what was just written, all sent in one go.
        std::string batch;
        // Even places write their own index and odd places read it back. With n = 10, the GET at
        // place 3 must see the 2 written just before it, neither the 0 of place 0 nor the 4 of
        // place 4.
        for (int i = 0; i < n; ++i)
            batch +=
                i % 2 == 0 ? request("PUT", "/pipe.json", std::to_string(i)) : request("GET", "/pipe.json");
        RawConnection c(port());
        ASSERT_TRUE(c.send(batch));
        std::vector<std::string> bodies = bodiesOf(c.readAnswers(n));
        ASSERT_EQ(bodies.size(), static_cast<std::size_t>(n)) << n << " pipelined";
        // Only the GETs are compared. A read overtaking its write, or answers in another order,
        // would show a different number here.
        for (int i = 1; i < n; i += 2)
            EXPECT_EQ(bodies[i], std::to_string(i - 1)) << "answer " << i << " of " << n;
    }
}

TEST_F(CloudLoad, should_refuse_a_chunked_body_past_the_limit_while_memory_stays_bounded) {
    // The resting size is taken before the peak is reset, so the difference below covers just the
    // growth caused by this request.
    long before = currentMemoryBytes();
    resetPeakMemory();
    RawConnection c(port());
    ASSERT_TRUE(c.send("PUT /bomb.json HTTP/1.1\r\nHost: 127.0.0.1\r\nTransfer-Encoding: chunked\r\n\r\n"));
    // A chunk is its size in hex, its bytes and a line end. 10000 in hex is 64 KiB, and 3200 of
    // them make the 200 MiB.
    const std::string chunk = "10000\r\n" + std::string(0x10000, '7') + "\r\n";
    // Up to 200 MiB, until the server answers or stops reading.
    for (int i = 0; i < 3200; ++i) {
        // A timeout of 0 only asks whether there is something to read, be it an answer or a close.
        // Without the check the test would go on sending after the refusal had already arrived.
        pollfd p{c.fd(), POLLIN, 0};
        if (poll(&p, 1, 0) > 0 || !c.send(chunk)) break;
    }
    EXPECT_EQ(statusesOf(c.readAnswers(1)), std::vector<int>{413});
    EXPECT_LT(peakMemoryBytes() - before, kMemoryHeadroom);
    // The refused body must leave no trace: a path with nothing stored reads as null.
    EXPECT_EQ(client().get("/bomb.json").body, "null");
}

TEST_F(CloudLoad, should_refuse_a_gzip_body_that_inflates_past_the_limit_while_memory_stays_bounded) {
    const std::string bomb = gzipOfZeros(std::size_t{1} << 30);  // 1 GiB of zeros in about 1 MB
    // The compressed body is built before this, so that its own memory and that of building it are
    // not taken for growth of the server.
    long before = currentMemoryBytes();
    resetPeakMemory();
    std::vector<std::unique_ptr<RawConnection>> four;
    // Four at once make the cost per connection add up. Inflated whole, they would come to 4 GiB.
    for (int i = 0; i < 4; ++i) {
        four.push_back(std::make_unique<RawConnection>(port()));
        ASSERT_TRUE(four.back()->send(request("PUT", "/bomb.json", bomb, "Content-Encoding: gzip\r\n")));
    }
    for (auto& c : four) EXPECT_EQ(statusesOf(c->readAnswers(1)), std::vector<int>{413});
    // The test's own request text is held in the same process, so the size of one compressed body
    // is taken off the growth.
    EXPECT_LT(peakMemoryBytes() - before - static_cast<long>(bomb.size()), kMemoryHeadroom);
    EXPECT_EQ(client().get("/bomb.json").body, "null");
}

TEST_F(CloudLoad, should_refuse_ambiguous_framing_and_store_nothing) {
    // Each head either contradicts itself or names a body length or coding that the server must
    // not accept. what only labels a failure.
    struct Case {
        const char* what;
        std::string head;
    } cases[] = {
        {"two equal lengths", "Content-Length: 1\r\nContent-Length: 1\r\n"},
        {"two different lengths", "Content-Length: 1\r\nContent-Length: 2\r\n"},
        {"a list of lengths", "Content-Length: 1, 1\r\n"},
        {"a length that is no number", "Content-Length: one\r\n"},
        {"a negative length", "Content-Length: -1\r\n"},
        {"length and chunked", "Content-Length: 1\r\nTransfer-Encoding: chunked\r\n"},
        {"chunked and length", "Transfer-Encoding: chunked\r\nContent-Length: 1\r\n"},
        {"another transfer coding", "Transfer-Encoding: gzip\r\n"},
        {"a coding before chunked", "Transfer-Encoding: gzip, chunked\r\n"},
    };
    for (const Case& c : cases) {
        RawConnection raw(port());
        // The bytes after the head make sense under both readings: with a length of 1 the body is
        // 1, and as chunks it is one chunk of size 1 holding 1, then the closing chunk. A server
        // that merely picked one framing would therefore find a valid value and store it.
        raw.send("PUT /frame.json HTTP/1.1\r\nHost: 127.0.0.1\r\n" + c.head + "\r\n1\r\n1\r\n0\r\n\r\n");
        EXPECT_EQ(statusesOf(raw.readAnswers(1)), std::vector<int>{400}) << c.what;
        // After a head whose end of body is in doubt, the remaining bytes could be taken for
        // another request, so a 400 alone is not enough and the connection has to end.
        EXPECT_TRUE(raw.closedByPeer(std::chrono::seconds(10))) << c.what;
    }
    // All cases write to the same path, so this one read covers every one of them.
    EXPECT_EQ(client().get("/frame.json").body, "null");
}

TEST_F(CloudLoad, should_take_chunked_compressed_and_continued_bodies_and_answer_head_without_one) {
    RawConnection c(port());
    // The chunks split the value in the middle of a key, 3 bytes and then 4, so it can be parsed
    // only after they are joined.
    c.send(
        "PUT /chunked.json HTTP/1.1\r\nHost: 127.0.0.1\r\nTransfer-Encoding: chunked\r\n\r\n"
        "3\r\n{\"a\r\n4\r\n\":1}\r\n0\r\n\r\n");
    EXPECT_EQ(bodiesOf(c.readAnswers(1)), std::vector<std::string>{R"({"a":1})"});

    const std::string json = R"({"zipped":[1,2,3]})";
    // The same connection goes on being used, which also shows that the server found the exact end
    // of the chunked body before it.
    c.send(request("PUT", "/gz.json", gzipOf(json), "Content-Encoding: gzip\r\n"));
    EXPECT_EQ(bodiesOf(c.readAnswers(1)), std::vector<std::string>{json});
    c.send(request("PUT", "/gz.json", "not gzip", "Content-Encoding: gzip\r\n"));
    EXPECT_EQ(statusesOf(c.readAnswers(1)), std::vector<int>{400});

    RawConnection expecting(port());
    // The head promises 2 bytes but holds them back. The server has to send the interim answer
    // first, or both sides would wait for each other.
    expecting.send(
        "PUT /cont.json HTTP/1.1\r\nHost: 127.0.0.1\r\nExpect: 100-continue\r\nContent-Length: 2\r\n\r\n");
    std::string interim = expecting.readUntil("\r\n\r\n");
    EXPECT_EQ(interim.rfind("HTTP/1.1 100 Continue\r\n", 0), 0u) << interim;
    expecting.send("42");
    EXPECT_EQ(bodiesOf(expecting.readAnswers(1)), std::vector<std::string>{"42"});

    RawConnection head(port());
    head.send(request("HEAD", "/cont.json"));
    std::string text = head.readUntil("\r\n\r\n");
    // HEAD states the length that a GET would have, here the 2 bytes of 42, without sending them.
    EXPECT_NE(text.find("Content-Length: 2\r\n"), std::string::npos) << text;
    head.send(request("GET", "/cont.json"));  // the next answer follows the head straight away
    text += head.readUntil("\r\n\r\n42");
    // What follows the empty line of the HEAD answer must start with the next status line. A body
    // sent by mistake after the HEAD would stand in between.
    EXPECT_EQ(statusesOf(text.substr(text.find("\r\n\r\n") + 4)), std::vector<int>{200}) << text;

    RawConnection old(port());
    // HTTP/1.0 needs no Host field, and without a request to keep the connection it ends after the
    // answer.
    old.send("GET /cont.json HTTP/1.0\r\n\r\n");
    EXPECT_EQ(bodiesOf(old.readAnswers(1)), std::vector<std::string>{"42"});
    EXPECT_TRUE(old.closedByPeer(std::chrono::seconds(10)));
}

// A stop while writes wait for their commit finishes them or drops their connections, and the
// server opens its store again afterwards with each of them applied whole or not at all.
TEST_F(CloudLoad, should_stop_while_pipelined_writes_wait_for_their_commit) {
    std::vector<std::unique_ptr<RawConnection>> connections;
    for (int i = 0; i < 32; ++i) {
        std::string batch;
        // Each connection overwrites one child of its own 20 times, 640 writes in all. After the
        // restart any n from 0 to 19 may be found, or no child at all, depending on how far the
        // server got.
        for (int j = 0; j < 20; ++j)
            batch += request("PUT", "/stop/c" + std::to_string(i) + ".json", R"({"n":)" + std::to_string(j) + "}");
        connections.push_back(std::make_unique<RawConnection>(port()));
        ASSERT_TRUE(connections.back()->send(batch));
    }
    // No answer has been read up to here, so the stop meets writes in whatever state they happen
    // to be.
    stopServer();
    startServer();
    nlohmann::json stored = client().get("/stop.json").json();
    // Null is a valid outcome too: it means that none of the writes was committed. The loop below
    // then has nothing to visit.
    ASSERT_TRUE(stored.is_object() || stored.is_null()) << stored;
    for (auto& [key, value] : stored.items()) EXPECT_TRUE(value.is_object() && value["n"].is_number()) << key;
}

// An answer of many children goes out in pieces; its text is the one a whole answer would have.
TEST_F(CloudLoad, should_write_a_large_answer_in_pieces_with_the_same_text_and_keep_the_connection) {
    struct Case {
        const char* what;
        nlohmann::json value;
    } cases[] = {
        {"object", nlohmann::json::object()},
        {"array with gaps", nlohmann::json::array()},
        {"integer and other keys", nlohmann::json::object()},
        {"integer keys stored first", nlohmann::json::object()},  // read before the stream starts
    };
    for (int i = 0; i < 3000; ++i) {
        cases[0].value["p" + std::to_string(i)] = {{"userName", "u" + std::to_string(i)},
                                                   {"numberOfHats", i}};
        // Every seventh element, from 3 on (3, 10, 17), is null and so leaves a gap in the array.
        cases[1].value.push_back(i % 7 == 3 ? nlohmann::json() : nlohmann::json(i));
        cases[2].value[std::to_string(i * 3)] = i;
        cases[2].value[" k" + std::to_string(i)] = {{"x", true}};
        cases[2].value[std::to_string(i) + "abc"] = "digit first";
        cases[3].value[std::to_string(i * 3)] = {{"n", i}};
        cases[3].value["k" + std::to_string(i)] = i;
    }
    // These keys sit at the edges of what counts as an integer key: 2147483648 is one past the
    // largest signed 32-bit number, -2147483648 is the smallest, 007 has leading zeros and -x only
    // begins like a number. The order of children must come out the same in pieces as in the whole
    // text.
    for (const char* key : {"-5", "-x", "007", "2147483648", "-2147483648", "\u00e4", "~", "a", "ab"}) {
        cases[2].value[key] = key;
    }
    for (Case& c : cases) {
        ASSERT_EQ(client().put("/big.json", c.value.dump()).status, 200) << c.what;
        nlohmann::json stored = c.value;
        cloud::tree::normalize(stored);
        // The expected text comes from the server's own tree functions, so the test compares the
        // two ways of writing an answer and not a fixed layout.
        const std::string whole = cloud::tree::render(cloud::tree::flatten(stored));

        RawConnection raw(port());
        // Both requests go out together. Nothing is stored at /small.json, so its null marks the
        // end of the second answer; the large answer has a chunk size after its empty line and
        // cannot match early.
        raw.send(request("GET", "/big.json") + request("GET", "/small.json"));
        std::string text = raw.readUntil("\r\n\r\nnull");  // the end of the second answer
        ASSERT_NE(text.find("Transfer-Encoding: chunked\r\n"), std::string::npos) << c.what;
        // Take the chunks apart.
        std::string body;
        std::size_t at = text.find("\r\n\r\n") + 4;
        for (;;) {
            // at stands on a size line in hex. A line of 1f4 means that 500 bytes follow, and
            // after them 2 bytes of line end, which the last step skips.
            std::size_t end = text.find("\r\n", at);
            std::size_t size = std::stoul(text.substr(at, end - at), nullptr, 16);
            at = end + 2;
            // at now stands after the line of the closing chunk and before the empty line that
            // ends the body, hence the at + 2 for the next answer.
            if (size == 0) break;
            body += text.substr(at, size);
            at += size + 2;
        }
        EXPECT_EQ(body, whole) << c.what;
        EXPECT_EQ(statusesOf(text.substr(at + 2)), std::vector<int>{200})
            << c.what << ": the next answer follows";
        // HTTP/1.0 has no chunks: the same text with its length.
        RawConnection old(port());
        old.send("GET /big.json HTTP/1.0\r\n\r\n");
        EXPECT_EQ(bodiesOf(old.readAnswers(1)), std::vector<std::string>{whole}) << c.what;
    }
}

class CloudTightLimits : public CloudServerTest {
protected:
    // Used both as the server's limit and as the number of connections the test opens, so the next
    // one is exactly the first too many.
    static constexpr std::size_t kConnections = 20;
    void adjust(cloud::ServerOptions& o) override {
        o.dataSeedDir = "";
        o.maxConnections = kConnections;
        o.headDeadline = std::chrono::milliseconds(300);
    }
};

TEST_F(CloudTightLimits, should_close_a_connection_whose_head_does_not_end_before_the_deadline) {
    RawConnection slow(port());
    // The request line is complete but the head is not, so only the deadline of 300 ms can end the
    // wait. The 20 seconds below merely leave room for a slow machine.
    slow.send("GET /x.json HTTP/1.1\r\n");
    EXPECT_TRUE(slow.closedByPeer(std::chrono::seconds(20)));
    EXPECT_EQ(client().get("/x.json").body, "null");
}

TEST_F(CloudTightLimits, should_answer_503_past_the_connection_limit_and_serve_again_when_one_closes) {
    std::vector<std::unique_ptr<RawConnection>> open;
    for (std::size_t i = 0; i < kConnections; ++i) {
        open.push_back(std::make_unique<RawConnection>(port()));
        open.back()->send(request("GET", "/x.json"));
        // Waiting for each answer makes sure that the server has taken the connection and counts
        // it before the next one opens. The vector keeps them all open.
        ASSERT_EQ(statusesOf(open.back()->readAnswers(1)), std::vector<int>{200}) << i;
    }
    // This connection sends nothing: the 503 must come for the connection itself, not for a
    // request.
    RawConnection refused(port());
    std::string text = refused.readAnswers(1);
    ASSERT_EQ(statusesOf(text), std::vector<int>{503});
    EXPECT_NE(text.find(R"({"error":)"), std::string::npos);

    open.pop_back();
    bool servedAgain = false;
    // The server learns of the close some time after the client made it, so a refusal is tried
    // again, up to 200 times with 20 ms between. Each attempt closes its own connection before the
    // next.
    for (int attempt = 0; attempt < 200 && !servedAgain; ++attempt) {
        RawConnection again(port());
        again.send(request("GET", "/x.json"));
        servedAgain = statusesOf(again.readAnswers(1)) == std::vector<int>{200};
        if (!servedAgain) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    EXPECT_TRUE(servedAgain);
}

}  // namespace
}  // namespace cloudtest
