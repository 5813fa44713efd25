// packsmith serve goes on with an object from where a client asks (Range), but
// only while the object is still the one the client began with (If-Range), and
// says so in its request log.
#include "HttpClient.h"
#include "TempDir.h"
#include "TestServer.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

TEST(Range, AnObjectGoesOnFromWhereTheClientStoppedWhileItIsTheSameObject) {
    TempDir tree;
    const std::string object = random_bytes(200000, 5);
    write_file(tree / "Data/big.pak.bz2", object);
    TestServer server(tree.path());
    const std::string url = server.base_url() + "Data/big.pak.bz2";

    const HttpAnswer whole = http_get(url);
    ASSERT_EQ(whole.status, 200);
    const std::string etag = header_value(whole, "ETag");
    ASSERT_FALSE(etag.empty()) << whole.headers;

    struct Case {
        const char *name;
        std::vector<std::string> headers;
        long status;
        std::string body;
    } cases[] = {
        {"a range", {"Range: bytes=150000-"}, 206, object.substr(150000)},
        {"a range of the same object", {"Range: bytes=150000-", "If-Range: " + etag}, 206, object.substr(150000)},
        {"a range of another object", {"Range: bytes=150000-", "If-Range: \"not-this-one\""}, 200, object},
    };
    for (const Case &c : cases) {
        HttpOptions options;
        options.headers = c.headers;
        const HttpAnswer answer = http_get(url, options);
        EXPECT_EQ(answer.status, c.status) << c.name;
        EXPECT_EQ(answer.body == c.body, true) << c.name << ": " << answer.body.size() << " bytes";
    }
    const std::vector<std::string> log = server.log_lines();
    EXPECT_EQ(std::count_if(log.begin(), log.end(),
                            [](const std::string &line) { return line.find("bytes=150000-") != std::string::npos; }),
              2)
        << "the resumed requests are named in the log";
}

}  // namespace
