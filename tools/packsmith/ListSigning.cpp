/*
 * Turns operator input into what the list signature needs: parse_duration reads an expiry span,
 * unix_seconds turns the list's day count into Unix seconds for the trusted comment, and utc_text
 * shows such seconds readably. list_signature signs the exact list bytes with that comment.
 * read_secret_key_file loads the key and hands SecretKey::read a prompt to call when a passphrase
 * is needed.
 */
#include "ListSigning.h"

#include "InputFile.h"
#include "Passphrase.h"

#include "Protocol/ListComment.h"

#include <cmath>
#include <ctime>
#include <stdexcept>

namespace packsmith {

namespace signing {

namespace {

// 1970-01-01 counted in days from 1899-12-30, the list's epoch.
constexpr double unix_epoch_days = 25569.0;

struct Unit {
    char letter;
    std::int64_t seconds;
};
constexpr Unit units[] = {{'s', 1}, {'m', 60}, {'h', 3600}, {'d', 86400}, {'w', 7 * 86400}};
// Beyond this an expiry protects nothing, and the sum with the time could overflow.
constexpr std::int64_t longest = std::int64_t{100} * 366 * 86400;

}  // namespace

std::optional<std::int64_t> parse_duration(std::string_view text, std::string &why) {
    // The reason is set up front so that every early return carries it; it is cleared only on
    // success.
    why = "\"" + std::string(text) + "\" is not a duration: give a number and a unit, such as 30d, 12h, 90m or 3600s";
    if (text.size() < 2) return std::nullopt;
    const char letter = text.back();
    const Unit *unit = nullptr;
    for (const Unit &u : units)
        if (u.letter == letter) unit = &u;
    if (!unit) return std::nullopt;
    std::int64_t count = 0;
    for (char c : text.substr(0, text.size() - 1)) {
        if (c < '0' || c > '9') return std::nullopt;
        // The test runs before the multiplication, so count stays within longest divided by the
        // unit and count times the unit can neither pass 100 years nor overflow. For d the limit
        // is 36600, so 36600d passes and 36601d is refused.
        if (count > (longest / unit->seconds - (c - '0')) / 10) {
            why = "\"" + std::string(text) + "\" is more than 100 years";
            return std::nullopt;
        }
        count = count * 10 + (c - '0');
    }
    // Leading zeros are allowed, so 007d is 7 days; only a total of zero, such as 0h or 000d, is
    // refused here.
    if (count == 0) {
        why = "\"" + std::string(text) + "\" would expire the list at once";
        return std::nullopt;
    }
    why.clear();
    return count * unit->seconds;
}

std::int64_t unix_seconds(double days) {
    // Through milliseconds, the precision the list's clock has, so that a day
    // count for a whole second does not fall a hair short of it.
    const double milliseconds = std::round((days - unix_epoch_days) * 86400000.0);
    // For example, 25569.5 gives 43200000 ms and so 43200 s. floor rounds times before 1970 down
    // rather than toward zero.
    return static_cast<std::int64_t>(std::floor(milliseconds / 1000.0));
}

std::string utc_text(std::int64_t seconds) {
    const auto time = static_cast<std::time_t>(seconds);
    std::tm utc{};
    char text[40] = "?";
    // If gmtime_r fails, the text stays "?".
    if (::gmtime_r(&time, &utc)) std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S UTC", &utc);
    return text;
}

std::string list_signature(const SecretKey &key, std::string_view list, std::int64_t timestamp,
                           std::optional<std::int64_t> expires, const std::optional<std::string> &channel) {
    return protocol::minisign::signature_file(
        key.sign(list, "signature from packsmith secret key", protocol::list_comment(timestamp, expires, channel)));
}

SecretKey read_secret_key_file(const std::string &path) {
    std::string text;
    if (std::string why = read_input_file(path, text); !why.empty()) throw std::runtime_error(why);
    try {
        return SecretKey::read(text, [&] { return ask_passphrase("Passphrase for " + path + ": "); });
    } catch (const std::runtime_error &error) {
        // Prefixes the path, so that errors from reading or decrypting the key name the file they
        // concern.
        throw std::runtime_error(path + ": " + error.what());
    }
}

}  // namespace signing

}  // namespace packsmith
