/*
 * Decides whether a downloaded update list is trusted, and keeps the publish time that guards
 * against replays. fetch_signature gets files.xml.minisig under a 64 KiB cap. verify_list reads
 * the last accepted publish time from a file beside data.dat, hands it with the clock and the
 * stamped channel to check_list, and stores a newer trusted time. check_list refuses, in order: a
 * missing or unreadable signature, a failed key or signature, a missing publish time, a wrong
 * channel, an older list and an expired one.
 */
#include "ListSignature.h"

#include "Request.h"
#include "RunContext.h"
#include "TransferSink.h"

#include "Platform/Clock.h"
#include "Platform/Files.h"
#include "Platform/ResourceBundle.h"
#include "Platform/Utf.h"
#include "Protocol/LauncherState.h"
#include "Protocol/ListComment.h"
#include "Settings.h"
#include "SettingsExtra.h"
#include "StampedKeys.h"


#include <charconv>
#include <ctime>

namespace engine {

namespace {

// Refusal messages show times as UTC calendar text, so 0 gives "1970-01-01 00:00 UTC"; when the
// platform cannot convert the time, the text stays "?".
std::u16string date_text(std::int64_t seconds) {
    const std::time_t time = static_cast<std::time_t>(seconds);
    std::tm utc{};
    char text[32] = "?";
    if (platform::utc_calendar(time, utc)) std::strftime(text, sizeof text, "%Y-%m-%d %H:%M UTC", &utc);
    return platform::to_utf16(text);
}

// A refusal carries published 0, so verify_list never stores a time from it.
ListTrust refused(std::u16string why) { return ListTrust{false, std::move(why), 0}; }

// A signature file is a few hundred bytes; anything far beyond is not one.
constexpr std::size_t signature_limit = 64 * 1024;

// Body callback for the signature request: returning 0 instead of the byte count makes curl stop
// with CURLE_WRITE_ERROR. With 60 KiB kept, an 8 KiB chunk would pass 65536 and end the transfer.
std::size_t keep_signature(char *data, std::size_t size, std::size_t count, void *text) {
    auto &kept = *static_cast<std::string *>(text);
    const std::size_t n = size * count;
    if (kept.size() + n > signature_limit) return 0;
    kept.append(data, n);
    return n;
}

// Cuts the stored-time file name off the end of the data.dat path and puts the list-time name in
// its place, so both files share a folder; this takes the path to end in that name.
std::string last_published_path(const RunContext &run) {
    std::string path = stamped::data_dat_path(run.settings.run_custom);
    return path.substr(0, path.size() - protocol::launcher_state::stored_time_name.size()) +
           std::string(protocol::launcher_state::list_time_name);
}

}  // namespace

ListTrust check_list(const std::vector<protocol::minisign::PublicKey> &keys,
                     const protocol::minisign::SignedFile &list, const std::optional<std::string> &signature_text,
                     std::int64_t last_published, std::int64_t now, std::string_view channel) {
    namespace minisign = protocol::minisign;
    if (!signature_text) return refused(u"The update server has no signature for its list (files.xml.minisig).");
    std::string why;
    const std::optional<minisign::Signature> signature = minisign::parse_signature(*signature_text, why);
    if (!signature) return refused(u"The list's signature cannot be read: " + platform::to_utf16(why) + u".");
    // Starts as other_key, so an empty key list, or a key id that no stamped key has, is refused;
    // only the first key with the matching id is tried.
    minisign::Verdict verdict = minisign::Verdict::other_key;
    for (const minisign::PublicKey &key : keys) {
        if (key.id != signature->key_id) continue;
        verdict = minisign::verify(key, *signature, list);
        break;
    }
    if (verdict != minisign::Verdict::valid)
        return refused(u"The list was refused: " + platform::to_utf16(minisign::describe(verdict)) + u".");
    const protocol::ListComment comment = protocol::read_list_comment(signature->trusted_comment);
    if (!comment.timestamp) return refused(u"The list was refused: its signature carries no publish time.");
    // A key may sign the lists of several trees; the stamped channel says which is this launcher's.
    if (!channel.empty() && comment.channel != channel)
        return refused(u"The list was refused: it was signed for " +
                       (comment.channel ? u"the channel \"" + platform::to_utf16(*comment.channel) + u"\""
                                        : std::u16string(u"no channel")) +
                       u", and this launcher takes only lists of the channel \"" + platform::to_utf16(channel) + u"\".");
    // Only a strictly older list is refused: with 1000 kept, a list published at 1000 passes again
    // and one at 999 does not.
    if (*comment.timestamp < last_published)
        return refused(u"The list was refused: it was published on " + date_text(*comment.timestamp) +
                       u", before the list this launcher accepted already (" + date_text(last_published) +
                       u"). The server is sending an old list.");
    // A list without an expiry never expires; one expiring at 5000 still passes when now is 5000.
    if (comment.expires && now > *comment.expires)
        return refused(u"The list expired on " + date_text(*comment.expires) +
                       u": the update server is out of date (or this computer's clock is wrong).");
    return ListTrust{true, u"", *comment.timestamp};
}

// Empty when the stamped settings have no channel field, which makes check_list take any channel.
std::string own_channel() {
    const stamped::SettingsExtra extra = stamped::read_settings_extra(platform::own_resources());
    const auto found = extra.find(channel_field);
    return found == extra.end() ? std::string() : found->second;
}

std::optional<std::vector<protocol::minisign::PublicKey>> own_public_keys(std::string &why) {
    return stamped::stamped_public_keys(platform::own_resources(), why);
}

bool SignatureAnswer::needs_whole_list() const {
    std::string why;
    const std::optional<protocol::minisign::Signature> signature =
        text ? protocol::minisign::parse_signature(*text, why) : std::nullopt;
    return signature && !signature->prehashed;
}

SignatureAnswer fetch_signature(RunContext &run) {
    SignatureAnswer answer;
    std::string text;
    Request request;
    if (!request.valid()) return answer;
    request.url(run.base + "files.xml.minisig")
        .common(run)
        .low_speed(1024, 60)
        .next_server_waits(run.mirrors.has_next(run.server))
        .on_body(keep_signature, &text)
        .cancel_when(run.cancelled);
    const CURLcode result = request.perform();
    // Only a completed transfer with status 200 yields text. A 404 leaves text nullopt and
    // unanswered false, so the list is refused rather than the server skipped.
    if (result == CURLE_OK && request.response_code() == 200) answer.text = std::move(text);
    // An answer too long to be a signature, or an error page, is the server's
    // answer all the same: its list is refused for want of a signature.
    answer.unanswered = result != CURLE_OK && result != CURLE_WRITE_ERROR && request.response_code() == 0;
    if (answer.unanswered) answer.cause = request.cause(result);
    return answer;
}

ListTrust verify_list(RunContext &run, const std::vector<protocol::minisign::PublicKey> &keys,
                      const protocol::minisign::SignedFile &list, const std::optional<std::string> &signature) {
    const std::string path = last_published_path(run);
    const std::int64_t last = read_last_published(path);
    ListTrust trust =
        check_list(keys, list, signature, last, static_cast<std::int64_t>(std::time(nullptr)), own_channel());
    // The stored time only moves forward: an equal trusted time is not rewritten, and a failed
    // write is not reported.
    if (trust.trusted && trust.published > last) write_last_published(path, trust.published);
    return trust;
}

std::int64_t read_last_published(const std::string &path) {
    platform::FileHandle file = platform::open_for_read(path);
    if (!file) return 0;
    char text[32] = {};
    const std::int64_t got = file.read(text, sizeof text - 1);
    std::int64_t value = 0;
    if (got <= 0) return 0;
    // from_chars stops at the newline that write_last_published adds, so "12345\n" reads as 12345;
    // a zero, negative or unparsable value reads as 0.
    const auto [end, error] = std::from_chars(text, text + got, value);
    return error == std::errc() && value > 0 ? value : 0;
}

bool write_last_published(const std::string &path, std::int64_t published) {
    const std::string text = std::to_string(published) + "\n";
    return TransferSink::write_whole(path, text.data(), text.size()) == 0;
}

}  // namespace engine
