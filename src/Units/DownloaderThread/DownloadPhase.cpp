// The download phase: big entries one request each, everything else in batches
// to "download.php".
#include "DownloaderThread.h"

#include "Platform/Clock.h"
#include "Platform/Files.h"
#include "Platform/MessageBox.h"
#include "Platform/Process.h"
#include "Platform/Utf.h"

#include <memory>
#include <set>

namespace {

std::u16string with_slashes(std::u16string path) {
    for (char16_t &ch : path)
        if (ch == u'\\') ch = u'/';
    return path;
}

void replace_all(std::string &text, const std::string &from, const std::string &to) {
    for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
}

}  // namespace

std::string percent_encode(const std::string &bytes) {
    // libcurl ignores the handle here; it encodes all but A-Z a-z 0-9 - . _ ~
    char *escaped = curl_easy_escape(nullptr, bytes.data(), static_cast<int>(bytes.size()));
    if (!escaped) throw EngineError("curl_easy_escape failed");
    std::string text(escaped);
    curl_free(escaped);
    return text;
}

std::string object_address(const std::u16string &base_address, const std::u16string &path) {
    std::string url = platform::to_utf8(base_address) + percent_encode(utf16_to_utf8(with_slashes(path))) + ".bz2";
    replace_all(url, "%2F", "/");
    return url;
}

std::string batch_body(const std::string &names) { return "files=" + percent_encode(compress_list(names)); }

std::string compress_list(const std::string &names) {
    auto room = static_cast<unsigned int>(static_cast<double>(names.size()) * 1.01 + 1) + 600;
    std::string out(room, '\0');
    int rc = BZ2_bzBuffToBuffCompress(out.data(), &room, const_cast<char *>(names.data()),
                                      static_cast<unsigned int>(names.size()), 9, 0, 0);
    if (rc != BZ_OK) throw EngineError("BZ2_bzBuffToBuffCompress: " + std::to_string(rc));
    out.resize(room);
    return out;
}

bool TDownloaderThread::create_folders(const std::vector<File> &files) {
    std::set<std::u16string> folders;
    for (const File &f : files)
        for (std::size_t at = f.path.find(u'\\'); at != std::u16string::npos; at = f.path.find(u'\\', at + 1))
            folders.insert(f.path.substr(0, at));
    for (const std::u16string &folder : folders) {
        std::string native = platform::resolve_path(folder);
        if (platform::directory_exists(native)) continue;
        if (int error = platform::create_directory(native)) {
            message_box(folder, number_text(error), platform::MsgIcon::None);
            return false;
        }
    }
    return true;
}

bool TDownloaderThread::download_phase(std::vector<File> &files) {
    if (!create_folders(files)) return false;
    if (files.empty()) {
        set_status_index(7);
        ui.set_status_text(message(7));
        apply_ui();
        return true;
    }

    std::u16string run_custom = settings.run_custom;
    auto cut = run_custom.find_last_of(u"\\/:");
    std::string start_folder = platform::executable_folder() +
        platform::to_utf8(cut == std::u16string::npos ? u"" : with_slashes(run_custom.substr(0, cut)));
    if (platform::create_directories(platform::resolve_path(start_folder)) != 0)
        message_box(u"Nie utworzono dla run_custom", u"", platform::MsgIcon::Error);

    set_taskbar_state(TaskbarState::Normal);
    work = &files;
    current = 0;
    received = 0;
    hash_mismatch = false;
    ui.set_total_position(0).set_total_max(total);
    apply_ui();
    last_tick = platform::tick_count();

    auto fail = [&](const std::u16string &text) {
        abort_target();
        set_status_index(3);
        message_box(text, u"Unable to download...", platform::MsgIcon::Error);
        ui.set_status_text(message(3));
        apply_ui();
        return false;
    };

    while (true) {
        if (current_entry().size > big_entry_limit) {
            std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> handle(curl_easy_init(), curl_easy_cleanup);
            if (!handle) return fail(current_entry().path);
            url = object_address(settings.base_address, current_entry().path);
            set_common_options(handle.get());
            curl_easy_setopt(handle.get(), CURLOPT_WRITEFUNCTION, file_write_callback);
            const std::size_t fetching = current;
            // An answer that ends before its stream does is a failure, however politely it ended.
            if (curl_easy_perform(handle.get()) != CURLE_OK || current == fetching) return fail(current_entry().path);
            continue;
        }

        curl_easy_reset(easy);
        url = platform::to_utf8(settings.base_address) + "download.php";
        set_common_options(easy);
        curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, file_write_callback);
        curl_easy_setopt(easy, CURLOPT_POST, 1L);

        std::u16string retried;
        std::size_t i = current;
        const std::size_t n = files.size();
        std::int64_t sum = 0;
        std::string names, body;
        while (i + 1 < n) {
            sum += files[i].size;
            names += utf16_to_utf8(files[i].path) + ".bz2*";
            if (sum > batch_limit || i == n - 2) {
                names.pop_back();
                body = batch_body(names);
                curl_easy_setopt(easy, CURLOPT_POSTFIELDS, body.c_str());
                bz_result = BZ_OK;
                CURLcode result = curl_easy_perform(easy);
                names.clear();
                sum = 0;
                if (result != CURLE_OK) {
                    if (bz_result == BZ_DATA_ERROR_MAGIC && current_entry().path != retried) {
                        retried = current_entry().path;
                        i = current;
                        continue;
                    }
                    if (server_text.compare(0, 7, u"Missing") == 0)
                        server_text = server_text.size() >= 12 ? server_text.substr(8, server_text.size() - 12) : u"";
                    return fail(server_text + u"\n" + message(12));
                }
                // Streams missing from the end of a complete-looking answer leave `current` short of them.
                if (current <= i) return fail(current_entry().path);
            }
            ++i;
        }
        set_status_index(6);
        ui.set_status_text(message(6));
        apply_ui();
        return true;
    }
}
