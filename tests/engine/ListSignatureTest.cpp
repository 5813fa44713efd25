// Whether a list is the operator's: the attacks a stolen server or mirror can
// try, each refused with its reason, and the lists that must still pass.
#include "DownloaderThread/ListSignature.h"
#include "TempDir.h"
#include "TestSigner.h"

#include "Platform/Utf.h"

#include <gtest/gtest.h>

#include <functional>

// The engine's own parts, tested from inside.
using namespace engine;

namespace {

// The one list every case signs, a single entry ending in a newline: dropping its final ">\n" and
// adding "\n\n" keeps the length but changes one byte, which is the tampered case below.
const std::string list = "<files><file path=\"a\" hash=\"00112233445566778899aabbccddeeff\" size=\"1\"/></files>\n";
// The publish time in seconds that every signature states; it is also the default now, so most
// cases are checked at the very moment they were published.
constexpr std::int64_t published = 1'800'000'000;
// The trusted comment is tab-separated key:value fields with the publish time under timestamp;
// cases append expires or channel fields to it.
const std::string comment = "timestamp:" + std::to_string(published) + "\tfile:files.xml\thashed";

TEST(ListSignature, RefusesWhatTheOperatorDidNotSignAndKeepsWhatTheyDid) {
    // Two keys are stamped into the launcher and the stranger's is not; stamping the rotated key
    // first shows that any stamped key is taken, not only the first.
    const TestSigner operator_key, rotated_key, stranger;
    const std::vector<protocol::minisign::PublicKey> stamped{rotated_key.public_key(), operator_key.public_key()};
    struct Case {
        const char *name;
        std::function<std::optional<std::string>()> signature;  // files.xml.minisig as served
        std::string served_list = list;
        // A last_published of 0 is used where no list was accepted before.
        std::int64_t last_published = 0, now = published;
        std::u16string refused;  // how the reason begins; empty: trusted
    };
    // Cases sit on both sides of each boundary: a list with the same publish time as the last
    // accepted one passes while one a second older is refused, and a list is still taken at the
    // second it expires, 86,400 seconds after publishing, but refused one second later.
    const Case cases[] = {
        {"signed by the operator", [&] { return operator_key.sign(list, comment); }, list, 0, published, u""},
        {"signed by the second stamped key", [&] { return rotated_key.sign(list, comment); }, list, 0, published, u""},
        {"the same list again", [&] { return operator_key.sign(list, comment); }, list, published, published, u""},
        {"before its expiry", [&] { return operator_key.sign(list, comment + "\texpires:1800086400"); }, list, 0,
         1'800'086'400, u""},
        {"no signature", [] { return std::nullopt; }, list, 0, published,
         u"The update server has no signature for its list"},
        {"not a signature", [] { return std::string("<html>404</html>\n"); }, list, 0, published,
         u"The list's signature cannot be read: not a minisign signature."},
        {"list changed by one byte", [&] { return operator_key.sign(list, comment); },
         list.substr(0, list.size() - 2) + "\n\n", 0, published,
         u"The list was refused: the signature does not match the file."},
        {"another key", [&] { return stranger.sign(list, comment); }, list, 0, published,
         u"The list was refused: the signature was made by another key."},
        {"trusted comment changed",
         [&] {
             // The signature is made over the real comment and only then is the timestamp
             // rewritten and the file serialized again, so the list itself still matches and only
             // the check on the trusted comment can refuse it.
             auto signature = operator_key.signature(list, comment);
             signature.trusted_comment = "timestamp:1900000000\tfile:files.xml\thashed";
             return protocol::minisign::signature_file(signature);
         },
         list, 0, published, u"The list was refused: the signature's trusted comment was changed."},
        {"no publish time", [&] { return operator_key.sign(list, "file:files.xml\thashed"); }, list, 0, published,
         u"The list was refused: its signature carries no publish time."},
        {"an older list replayed", [&] { return operator_key.sign(list, comment); }, list, published + 1, published,
         u"The list was refused: it was published on 2027-01-15 08:00 UTC, before the list this launcher accepted"},
        {"expired", [&] { return operator_key.sign(list, comment + "\texpires:1800086400"); }, list, 0,
         1'800'086'401, u"The list expired on 2027-01-16 08:00 UTC: the update server is out of date"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // check_list gets the stamped keys, the list and signature as served, the last accepted
        // publish time and the current time, and answers whether to trust the list, with its
        // reason.
        const ListTrust trust = check_list(stamped, c.served_list, c.signature(), c.last_published, c.now);
        if (c.refused.empty()) {
            // On failure the reason is printed, converted from UTF-16 to UTF-8.
            EXPECT_TRUE(trust.trusted) << platform::to_utf8(trust.why);
            // A trusted list reports the publish time read from its trusted comment.
            EXPECT_EQ(trust.published, published);
        } else {
            EXPECT_FALSE(trust.trusted);
            // Only the start of the reason is compared, since the messages go on with details; a
            // reason shorter than the expected start fails as a whole.
            EXPECT_EQ(trust.why.substr(0, c.refused.size()), c.refused) << platform::to_utf8(trust.why);
        }
    }
}

// One key may sign several trees (a game and its test server): a launcher
// stamped with a channel takes only lists signed for it.
TEST(ListSignature, ALauncherWithAChannelTakesOnlyListsSignedForIt) {
    const TestSigner operator_key;
    const std::vector<protocol::minisign::PublicKey> stamped{operator_key.public_key()};
    struct Case {
        const char *stamped_channel;  // "" for none
        std::string comment;
        std::u16string refused;  // how the reason begins; empty: trusted
    };
    // With no stamped channel any channel field is accepted, as is none; with one stamped, the
    // field must be present and equal byte for byte, so an empty value or another letter case is
    // refused, and it may follow other fields such as expires.
    const Case cases[] = {
        {"", comment, u""},
        {"", comment + "\tchannel:live", u""},
        {"live", comment + "\tchannel:live", u""},
        {"live", comment + "\texpires:1900000000\tchannel:live", u""},
        {"live", comment + "\tchannel:test", u"The list was refused: it was signed for the channel \"test\", and this launcher takes only lists of the channel \"live\"."},
        {"live", comment, u"The list was refused: it was signed for no channel"},
        {"live", comment + "\tchannel:", u"The list was refused: it was signed for the channel \"\""},
        {"live", comment + "\tchannel:LIVE", u"The list was refused: it was signed for the channel \"LIVE\""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.stamped_channel) + " / " + c.comment);
        const ListTrust trust =
            check_list(stamped, list, operator_key.sign(list, c.comment), 0, published, c.stamped_channel);
        EXPECT_EQ(trust.trusted, c.refused.empty()) << platform::to_utf8(trust.why);
        // For trusted cases the expected start is empty, so this line only tests refusals.
        EXPECT_EQ(trust.why.substr(0, c.refused.size()), c.refused) << platform::to_utf8(trust.why);
    }
}

TEST(ListSignature, TheLastPublishTimeSurvivesAndAnUnreadableOneCountsAsNone) {
    TempDir folder;
    const std::string path = (folder / "listtime.dat").string();
    // A file that does not exist yet reads as 0.
    EXPECT_EQ(read_last_published(path), 0);
    ASSERT_TRUE(write_last_published(path, published));
    EXPECT_EQ(read_last_published(path), published);
    // The time is stored as decimal text with a trailing newline.
    EXPECT_EQ(read_file(folder / "listtime.dat"), std::to_string(published) + "\n");
    write_file(folder / "listtime.dat", "garbage");
    // Unparsable content also reads as 0, the same value the cases above pass when no list was
    // accepted before.
    EXPECT_EQ(read_last_published(path), 0);
}

}  // namespace
