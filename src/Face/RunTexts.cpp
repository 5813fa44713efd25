/*
 * Turns a run's snapshots, status lines and notices into the UTF-16 texts a front end shows,
 * looking messages up by index in the language's block. Numbers are formatted as ASCII through
 * snprintf and then widened. Message patterns take their argument through compose. cause_text
 * builds the lines of one cause. notice_text puts the fixed words first, then that cause, then one
 * line per failed server. show_notice hands the finished text to the platform's message box.
 */
#include "RunTexts.h"

#include "Platform/Clock.h"
#include "Platform/Utf.h"

#include <cstdio>

namespace face {

namespace {
// Output longer than the 127 characters the buffer holds is cut off by snprintf, which still ends
// it with a null.
template <typename... Args> std::string format(const char *fmt, Args... args) {
    char buffer[128];
    std::snprintf(buffer, sizeof buffer, fmt, args...);
    return buffer;
}
// Each byte becomes one char16_t, which holds only for ASCII text such as these formats produce.
std::u16string widen(const std::string &ascii) { return std::u16string(ascii.begin(), ascii.end()); }
}  // namespace

// A negative or out-of-range index yields a static empty string, so the result can be a reference
// in both cases.
const std::u16string &message(const Messages &strings, int index) {
    static const std::u16string none;
    return index >= 0 && static_cast<std::size_t>(index) < strings.size() ? strings[static_cast<std::size_t>(index)]
                                                                           : none;
}

// Only the first "%s" is replaced. "%s left" with "1:05" gives "1:05 left"; a pattern without "%s"
// simply gets the argument appended.
std::u16string compose(const std::u16string &pattern, const std::u16string &argument) {
    const auto slot = pattern.find(u"%s");
    if (slot == std::u16string::npos) return pattern + argument;
    return pattern.substr(0, slot) + argument + pattern.substr(slot + 2);
}

std::u16string status_text(const engine::StatusLine &status, const Messages &strings) {
    if (!status.shown) return {};
    // A negative index marks a line that takes an argument, and the negated index is its pattern.
    // Index -7 uses message 7 with status.argument.
    if (status.index < 0) return compose(message(strings, -status.index), status.argument);
    return message(strings, status.index);
}

std::u16string list_amount_text(std::int64_t received, std::int64_t announced) {
    // Uses decimal megabytes with one decimal place: 1,000,000 of 2,300,000 bytes reads "1.0 MB of
    // 2.3 MB".
    return widen(format("%.1lf MB of %.1f MB", received * 1e-6, announced * 1e-6));
}

std::u16string transfer_amount_text(std::int64_t received, std::int64_t total) {
    // Up to 1,000,000,000 bytes inclusive shows whole MB, and anything more shows GB to one
    // decimal. 123,456,789 of 1,500,000,000 gives "123 MB of 1.5 GB (8%)": 12,345,678,900 /
    // 1,500,000,000 truncates to 8.
    std::string text = received <= 1000000000 ? format("%.0lf MB of ", received * 1e-6)
                                              : format("%.1lf GB of ", received * 1e-9);
    text += total <= 1000000000 ? format("%.0lf MB", total * 1e-6) : format("%.1lf GB", total * 1e-9);
    // A self entry without a size has total -1: the text is still shown.
    std::int64_t percent = total != 0 ? (received * 100) / total : 0;
    text += format(" (%u%%)", static_cast<unsigned>(static_cast<std::uint32_t>(percent)));
    return widen(text);
}

std::u16string speed_text(double v) {
    // Below 1000 the rate shows in bytes, below a million in whole KB, and otherwise in MB to one
    // decimal; all units are decimal.
    if (v < 1000) return widen(format("%.0f B/s", v));
    if (v < 1000000) return widen(format("%.0f KB/s", v * 0.001));
    return widen(format("%.1f MB/s", v * 1e-6));
}

std::u16string amount_text(const engine::Snapshot &s) {
    switch (s.phase) {
    // The list stage reports its own file counter. Self-update and download report the overall
    // counter, and every other phase has no amount line.
    case engine::Phase::List: return list_amount_text(s.file.done, s.file.total);
    case engine::Phase::SelfUpdate:
    case engine::Phase::Download: return transfer_amount_text(s.total.done, s.total.total);
    default: return {};
    }
}

std::u16string speed_text(const engine::Snapshot &s, const Messages &strings) {
    // Nothing is shown until the run has a rate. The time left is added through the time_left
    // pattern only when it is known.
    if (!s.wire_rate) return u"";
    std::u16string text = speed_text(*s.wire_rate);
    if (s.seconds_left)
        text += u", " + compose(message(strings, time_left), platform::to_utf16(platform::clock_text(*s.seconds_left)));
    return text;
}

platform::MsgIcon box_icon(engine::NoticeIcon icon) {
    switch (icon) {
    case engine::NoticeIcon::Error: return platform::MsgIcon::Error;
    case engine::NoticeIcon::Warning: return platform::MsgIcon::Warning;
    case engine::NoticeIcon::None: break;
    }
    return platform::MsgIcon::None;
}

void show_notice(const engine::Notice &notice, const Messages &strings) {
    platform::message_box(notice_text(notice, strings), notice.caption, box_icon(notice.icon));
}

// Unknown codes give an empty string rather than null, so callers can test its first character.
const char *http_reason(long status) {
    switch (status) {
    case 400: return "Bad Request";
    case 401: return "Unauthorized";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 405: return "Method Not Allowed";
    case 408: return "Request Timeout";
    case 410: return "Gone";
    case 416: return "Range Not Satisfiable";
    case 429: return "Too Many Requests";
    case 500: return "Internal Server Error";
    case 501: return "Not Implemented";
    case 502: return "Bad Gateway";
    case 503: return "Service Unavailable";
    case 504: return "Gateway Timeout";
    default: return "";
    }
}

// Only one first line is chosen, in this order: system error words, a message pattern filled with
// the words, the bare words, and finally the lone path, used only when there is no HTTP status.
// The first three are prefixed with "path: ". Status 404 with address A then adds "A: HTTP 404 Not
// Found". Empty pieces add no line.
std::u16string cause_text(const engine::Cause &cause, const Messages &strings) {
    std::u16string text;
    auto line = [&text](const std::u16string &words) {
        if (words.empty()) return;
        if (!text.empty()) text += u"\n";
        text += words;
    };
    const std::u16string head = cause.path.empty() ? u"" : cause.path + u": ";
    if (cause.system_error != 0)
        line(head + cause.system_words);
    else if (cause.message >= 0)
        line(head + compose(message(strings, cause.message), cause.words));
    else if (!cause.words.empty())
        line(head + cause.words);
    else if (!cause.path.empty() && cause.http_status == 0)
        line(cause.path);
    if (cause.http_status >= 400) {
        std::string status = "HTTP " + std::to_string(cause.http_status);
        if (*http_reason(cause.http_status)) status += std::string(" ") + http_reason(cause.http_status);
        line((cause.address.empty() ? u"" : platform::to_utf16(cause.address) + u": ") + platform::to_utf16(status));
    }
    if (!cause.server_text.empty()) line(compose(message(strings, engine::server_said), cause.server_text));
    return text;
}

std::u16string notice_text(const engine::Notice &notice, const Messages &strings) {
    // The message and notice.text are joined without a separator. The hint is added on its own
    // line only when it has an index.
    std::u16string text = message(strings, notice.message) + notice.text;
    if (notice.hint >= 0) text += u"\n" + message(strings, notice.hint);
    auto line = [&text](const std::u16string &words) {
        if (!words.empty()) text = text.empty() ? words : text + u"\n" + words;
    };
    line(cause_text(notice.cause, strings));
    // Newlines in each server's cause become spaces, keeping every server on one "address: why"
    // line.
    for (const engine::ServerFailure &server : notice.servers) {
        std::u16string why = cause_text(server.cause, strings);
        for (char16_t &c : why)
            if (c == u'\n') c = u' ';
        line(platform::to_utf16(server.address) + u": " + why);
    }
    return text;
}

}  // namespace face
