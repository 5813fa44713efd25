// Replacing the launcher's own executable: download the new one beside it, then
// hand over to a small script that waits for this process to end, or, where a
// running program's file cannot be replaced but can be renamed (Windows), set
// the running one aside, put the new one in its place and start it.
#include "Request.h"
#include "Transfer.h"
#include "TransferSink.h"

#include "Platform/Files.h"
#include "Platform/Process.h"
#include "Platform/ResourceBundle.h"
#include "Platform/Utf.h"
#include "Protocol/Batch.h"
#include "Protocol/Digest.h"
#include "Protocol/LauncherState.h"


#include <cerrno>
#include <chrono>
#include <optional>
#include <thread>


namespace engine {

namespace {

// Single quotes keep every character of a name literal in sh.
std::string sh_quote(const std::string &text) {
    std::string quoted = "'";
    for (char ch : text) quoted += ch == '\'' ? std::string("'\\''") : std::string(1, ch);
    return quoted + "'";
}

std::string native_relative(const std::u16string &list_path) {
    return platform::with_native_separators(platform::to_utf8(list_path));
}

}  // namespace

std::string update_script(const std::string &running_name, const std::u16string &self_path, int pid,
                          const std::string &verified_md5) {
    const std::string self = sh_quote("./" + native_relative(self_path));
    const std::string downloaded = sh_quote("./" + native_relative(self_path) + ".new");
    const std::string running = sh_quote("./" + running_name);
    std::string s;
    s += "#!/bin/sh\n";
    s += "pid=" + std::to_string(pid) + "\n";
    // Let the old launcher end by itself; end it only if it is still there after about five seconds.
    s += "i=0\n";
    s += "while kill -0 \"$pid\" 2>/dev/null && [ \"$i\" -lt 50 ]; do sleep 0.1; i=$((i + 1)); done\n";
    s += "kill -0 \"$pid\" 2>/dev/null && kill -9 \"$pid\"\n";
    // Only the file the launcher verified is installed: a .new that changed or
    // was cut since then is thrown away, and the old launcher starts again.
    s += "if [ \"$(md5sum < " + downloaded + " 2>/dev/null | cut -c1-32)\" = " + sh_quote(verified_md5) + " ]; then\n";
    s += "rm -f -- " + running + "\n";
    s += "mv -f -- " + downloaded + " " + self + "\n";
    s += "chmod +x -- " + self + "\n";
    s += "setsid " + self + " </dev/null >/dev/null 2>&1 &\n";
    s += "else\n";
    s += "rm -f -- " + downloaded + "\n";
    s += "setsid " + running + " </dev/null >/dev/null 2>&1 &\n";
    s += "fi\n";
    s += "rm -f -- ./" + std::string(protocol::launcher_state::update_script_name) + "\n";
    return s;
}

namespace {

constexpr std::int64_t largest_launcher = std::int64_t{64} << 20;

std::string set_aside_path() {
    return platform::executable_folder() +
           protocol::launcher_state::beside(platform::executable_name(), protocol::launcher_state::set_aside_suffix);
}

}  // namespace

void remove_set_aside_launcher() {
    const std::string aside = set_aside_path();
    // The launcher that set itself aside may still be ending: its file goes once it has.
    for (int attempt = 0; attempt < 30 && platform::remove_file(aside) != 0 && errno != ENOENT; ++attempt)
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
}

SelfUpdateResult self_update(RunContext &run, TransferSession &transfer, const File &self_entry) {
    bool current = false;
    const std::u16string running_path = platform::to_utf16(platform::executable_path());
    if (int error = file_matches(running_path, self_entry, current))
        run.tell(system_error_notice(running_path, error, NoticeIcon::None));
    else if (current)
        return SelfUpdateResult::Current;

    run.update([&](Snapshot &s) {
        s.phase = Phase::SelfUpdate;
        s.status = {-4, self_entry.path, true};
        s.files = {0, 1};
    });

    // The new launcher, update.sh and the file they replace all live in the
    // launcher's own folder, whatever the working folder is.
    const std::string folder = platform::executable_folder();
    const std::string script_path = folder + std::string(protocol::launcher_state::update_script_name);
    const std::string downloaded = platform::resolve_path(platform::to_utf16(folder) + self_entry.path + u".new");
    // A .new left by an earlier, interrupted replacement is never taken for this one.
    platform::remove_file(downloaded);
    // A launcher listed in a subfolder arrives before the folders of the list are
    // made; a folder that cannot be made is told when the file cannot be opened.
    if (const std::size_t slash = downloaded.rfind('/'); slash != std::string::npos && slash > 0)
        platform::create_directories(downloaded.substr(0, slash));
    std::vector<File> self_list{self_entry, File()};
    // A list may leave the launcher's size out. No launcher is larger than this:
    // it bounds what the download may decode to and what it may take off the
    // wire, and the free space asked for, so no server can have one written
    // without end.
    if (self_list.front().size < 0) self_list.front().size = largest_launcher;
    transfer.begin_self(self_list, self_entry.size, folder);
    transfer.begin_request();

    Request request;
    CURLcode result = CURLE_FAILED_INIT;
    if (request.valid()) {
        request
            .url(protocol::object_address(run.base, platform::to_utf8(self_entry.path)))
            .common(run)
            .on_body(file_write_callback, &transfer)
            .cancel_when(run.cancelled);
        result = request.perform();
    }

    auto failed = [&](std::optional<Notice> why) {
        transfer.abort_target();
        platform::remove_file(downloaded);
        run.fail_with(std::move(why));
        return SelfUpdateResult::Failed;
    };
    auto notice = [](std::u16string caption, std::u16string text, Cause cause = {}) {
        Notice n;
        n.caption = std::move(caption);
        n.text = std::move(text);
        n.cause = std::move(cause);
        return std::optional<Notice>(std::move(n));
    };
    const Cause cause = request.valid() && result != CURLE_OK ? request.cause(result) : Cause{};
    if (result != CURLE_OK)
        return failed(run.cancelled() ? std::nullopt : notice(u"Unable to download...", self_entry.path, cause));
    // A launcher that does not match its list entry (already told) or arrived cut short is never installed.
    if (transfer.hash_mismatch()) return failed(std::nullopt);
    if (transfer.current() == 0) return failed(notice(u"Unable to download...", self_entry.path, cause));
    // Nor is anything but a launcher of this one's own kind: launcher-cli listed
    // for the window, a script, a game file.
    const stamped::LauncherKind own = stamped::own_launcher_kind(), offered = stamped::launcher_kind(platform::read_bundle(downloaded));
    if (offered != own || own == stamped::LauncherKind::None)
        return failed(notice(u"Error", self_entry.path + u"\nThe server offers this file as the new " +
                                           platform::to_utf16(own == stamped::LauncherKind::None ? "launcher"
                                                                                        : stamped::kind_description(own)) +
                                           u", but it is " + platform::to_utf16(stamped::kind_description(offered)) +
                                           u". The launcher was not replaced."));

    if (platform::renames_running_program()) {
        // Verified above and never changed since: it goes in place at once, and
        // the launcher it replaces is removed by the next start.
        const std::string target = platform::resolve_path(platform::to_utf16(folder) + self_entry.path);
        if (const int error =
                platform::replace_running_program(platform::executable_path(), set_aside_path(), downloaded, target)) {
            std::optional<Notice> why = notice(u"Error", u"", system_cause(platform::to_utf16(target), error));
            why->message = launcher_not_replaced;
            return failed(std::move(why));
        }
        // In place but not started: the player starts it again.
        if (!platform::start_detached(folder, target, {})) {
            run.fail_with(notice(u"Error", u"", system_cause(platform::to_utf16(target), errno)));
            return SelfUpdateResult::Failed;
        }
        return SelfUpdateResult::Started;
    }

    // Written beside and renamed over, as every file of the folder: a link
    // planted under the script's name is replaced, never written through.
    const std::string script = update_script(platform::executable_name(), self_entry.path, platform::process_id(),
                                             protocol::to_hex(self_entry.hash));
    if (const int error = TransferSink::write_whole(script_path, script.data(), script.size())) {
        std::optional<Notice> why = notice(u"Error", u"", system_cause(platform::to_utf16(script_path), error));
        why->message = launcher_not_replaced;
        return failed(std::move(why));
    }
    platform::start_detached(folder, "/bin/sh", {script_path});
    return SelfUpdateResult::Started;
}

}  // namespace engine
