/*
 * Runs the engine against an HTTPS test server with three certificate setups and checks that only
 * a leaf certificate from an authority the run is told to trust gets the empty list through.
 */
#include "EngineHarness.h"
#include "HttpsServer.h"

#include "Platform/MessageBox.h"

#include <gtest/gtest.h>

namespace {

// A self-signed certificate and a leaf whose authority is not given both end as ListFailed with
// one download box; setting tls.ca_file to the test authority makes the leaf pass.
TEST(Tls, TheServerCertificateIsVerified) {
    TestCertificates certificates;
    ClientFolder folder;
    TempDir tree;
    write_file(tree / "files.xml", "<files/>\n");
    struct Case {
        const char *cert;
        bool trust_test_ca;
        bool accepted;
    } cases[] = {{"self", false, false}, {"leaf", false, false}, {"leaf", true, true}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.cert);
        HttpsServer server(tree.path(), certificates.cert(c.cert), certificates.key(c.cert));
        platform::RecordingMessageBoxes boxes;
        EngineHarness h;
        engine::RunOptions settings = h.settings(server.base_url());
        if (c.trust_test_ca) settings.tls.ca_file = certificates.authority().string();
        const engine::Outcome outcome = h.run(settings);
        if (c.accepted) {
            EXPECT_EQ(outcome, engine::Outcome::UpToDate);
            EXPECT_TRUE(boxes.boxes().empty());
        } else {
            EXPECT_EQ(outcome, engine::Outcome::ListFailed);
            ASSERT_EQ(boxes.boxes().size(), 1u);
            EXPECT_EQ(boxes.boxes()[0].caption, u"Unable to download...");
        }
    }
}

}  // namespace
