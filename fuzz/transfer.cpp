// What a batch request brings back: the work list's entries as bzip2 streams
// or zstd frames, mixed and back to back, or a server's text in place of one,
// arriving in chunks cut wherever the network cuts them. The run gets it
// through file_write_callback exactly as libcurl would hand it over, in a
// client folder that is the working folder.
//
// Input: one byte n (taken modulo 8), then n two-byte little-endian chunk
// lengths (each taken modulo what is left, plus one), then the response. When
// the run refuses a chunk because text stood in place of a stream, the next
// chunk starts the repeated request, as the download phase repeats it once per
// entry; any other refusal, or an answer that ends before the streams do, fails
// the phase as the download phase fails it.
//
// The seeds are these entries' streams (bzip2 -1, for a small decompressor)
// behind such headers: whole, cut, with a "Missing" text and its repetition,
// and with a wrong stream; and as zstd frames: all four whole, and alternating
// with bzip2 streams in chunks that end inside a magic.
#include "DownloaderThread/Transfer.h"
#include "Finding.h"

#include "Platform/Clock.h"
#include "Platform/Files.h"
#include "Platform/MessageBox.h"
#include "Platform/Process.h"
#include "Platform/Utf.h"

#include <curl/curl.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>

using namespace engine;

namespace {

struct Entry {
    bool once;
    std::u16string path;
    std::string content;
};

// The launcher's own file first (it is written beside itself), a "once" file,
// an empty file, and a name whose folder differs in case.
const std::vector<Entry> &entries() {
    static const std::vector<Entry> list = [] {
        std::string notes;
        for (int line = 1; line <= 12; ++line) notes += "line " + std::to_string(line) + " of the notes\n";
        std::string map;
        for (int byte = 0; byte < 256; ++byte) map += static_cast<char>(byte);
        return std::vector<Entry>{{false, u"Launcher", "#!/bin/sh\nexec ./Game.exe \"$@\"\n"},
                                  {true, u"Data\\Notes.txt", notes},
                                  {false, u"empty.dat", ""},
                                  {false, u"data\\map.bin", map}};
    }();
    return list;
}

std::string md5_hex(const std::string &bytes) {
    protocol::Md5Hasher md5;
    md5.update(bytes.data(), bytes.size());
    return protocol::to_hex(md5.finish());
}

std::vector<File> work_list() {
    std::vector<File> list;
    for (const Entry &e : entries()) {
        // As the run lists them: an empty file with one byte, since size 0 marks the end.
        const auto size = std::max<std::int64_t>(static_cast<std::int64_t>(e.content.size()), 1);
        list.emplace_back(false, e.once, e.path, md5_hex(e.content).c_str(), size, 0);
    }
    list.emplace_back();  // the end marker
    return list;
}

std::string read_whole(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

std::string client_folder;
// The client folder is the working folder only while an input runs: libFuzzer
// reads its corpus and writes its findings relative to where it was started.
class InClientFolder {
public:
    InClientFolder() : previous_(std::filesystem::current_path()) { std::filesystem::current_path(client_folder); }
    ~InClientFolder() { std::filesystem::current_path(previous_); }

private:
    std::filesystem::path previous_;
};

// What is under an entry's real name: its content, or nothing.
std::optional<std::string> on_disk(std::size_t i) {
    std::u16string target = entries()[i].path;
    if (i == 0) target += u".new";
    const std::string native = platform::resolve_path(target);
    if (!platform::file_exists(native)) return std::nullopt;
    return read_whole(native);
}

std::vector<std::optional<std::string>> targets_now() {
    std::vector<std::optional<std::string>> now;
    for (std::size_t i = 0; i < entries().size(); ++i) now.push_back(on_disk(i));
    return now;
}

// Entries the run has finished are on disk as listed unless their hash was
// reported; a reported entry, and every entry not finished, is exactly as it
// was before the run (new content only ever arrives whole). Nothing staged is
// left behind once the phase is over.
void check_targets(std::size_t finished, const std::vector<engine::Notice> &notices,
                   const std::vector<std::optional<std::string>> &before) {
    for (std::size_t i = 0; i < entries().size(); ++i) {
        const Entry &e = entries()[i];
        const bool reported = std::any_of(notices.begin(), notices.end(), [&](const engine::Notice &notice) {
            return notice.text == u"Hashes mismatch!" && notice.caption == e.path;
        });
        const std::optional<std::string> now = on_disk(i);
        const std::string name = platform::to_utf8(e.path);
        if (i < finished && !reported && now != e.content) finding("a finished entry was written wrong: " + name);
        if ((i >= finished || reported) && now != before[i])
            finding("an entry that did not arrive whole changed on disk: " + name);
    }
    for (const auto &file : std::filesystem::recursive_directory_iterator(client_folder))
        if (TransferSink::is_staged_name(file.path().filename().string()))
            finding("a staged file was left: " + file.path().string());
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    std::string folder = (std::filesystem::temp_directory_path() / "transfer-fuzz-XXXXXX").string();
    if (!::mkdtemp(folder.data())) finding("no temporary folder");
    client_folder = std::filesystem::canonical(folder).string();  // as /proc shows it
    std::filesystem::create_directory(client_folder + "/Data");
    std::ofstream(client_folder + "/Launcher") << "running launcher";
    platform::set_executable_path_for_tests(client_folder + "/Launcher");
    std::atexit([] {
        std::error_code ignored;
        std::filesystem::remove_all(client_folder, ignored);
    });
    // Held for the whole session, so that each run's own init and cleanup stay cheap.
    curl_global_init(CURL_GLOBAL_DEFAULT);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    if (size < 1) return 0;
    std::size_t at = 1;
    std::vector<std::size_t> lengths;
    for (int cuts = data[0] % 8; cuts > 0 && at + 2 <= size; --cuts, at += 2)
        lengths.push_back(data[at] | data[at + 1] << 8);
    std::string response(reinterpret_cast<const char *>(data + at), size - at);

    InClientFolder in_client_folder;
    platform::forget_cached_listings();
    std::vector<engine::Notice> notices;
    engine::RunOptions settings;
    settings.base_address = u"http://127.0.0.1:1/";
    settings.run_custom = u"Game.exe";
    settings.wait_for_player = false;
    settings.notice_observer = [&notices](const engine::Notice &notice) { notices.push_back(notice); };

    std::vector<File> list = work_list();
    const std::vector<std::optional<std::string>> before = targets_now();
    {
        RunContext run(settings);
        TransferSession transfer(run);
        transfer.begin(list, static_cast<std::int64_t>(response.size()));

        std::u16string retried;
        bool refused = false;
        std::size_t from = 0, cut = 0;
        while (from < response.size()) {
            std::size_t left = response.size() - from;
            std::size_t length = cut < lengths.size() ? 1 + lengths[cut++] % left : left;
            std::string chunk = response.substr(from, length);
            from += length;
            if (file_write_callback(chunk.data(), 1, chunk.size(), &transfer) == chunk.size()) continue;
            // The download phase's own rule decides whether the answer is asked for again.
            if (!transfer.at_end() && ask_again(transfer.bz_result(), transfer.current_entry().path, retried)) {
                retried = transfer.current_entry().path;
                transfer.begin_request();
                continue;
            }
            refused = true;
            break;
        }
        // An answer that ends before the streams do fails the phase as a refusal does.
        if (refused || transfer.current() + 1 < list.size()) transfer.abort_target();
        check_targets(transfer.current(), notices, before);
    }
    if (descriptor_open_under(client_folder)) finding("a target was left open");
    return 0;
}
