#include "TreeServer.h"

#include "BatchAnswer.h"
#include "ByteRanges.h"
#include "ConnectionThreads.h"
#include "HeaderDeadlineServer.h"
#include "RequestLog.h"
#include "TreePath.h"

#include "Protocol/Batch.h"
#include "Protocol/TreeFiles.h"

#include <fcntl.h>
#include <httplib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <memory>

namespace packsmith {

namespace fs = std::filesystem;

namespace {

// Far above any real name list (thousands of names compress to a few kilobytes,
// and a batch holds at most 27 MiB of objects), far below what would hurt.
constexpr std::size_t request_limit = 16 * 1024 * 1024;
constexpr std::size_t block_size = 64 * 1024;
// Carries a batch's name count from its handler to the request log; it is taken
// off the response before the headers go out.
const char names_header[] = "X-Packsmith-Names";
// A request's headers fit in one packet; a client still sending them after
// this long is stalling on purpose or hopelessly slow.
constexpr std::chrono::seconds header_deadline{5};
// Threads for connections served at once: far more than players that share
// a development server, few enough that a flood cannot exhaust the machine.
constexpr std::size_t most_connections = 256;

void answer_text(httplib::Response &res, int status, const std::string &text) {
    res.status = status;
    res.set_content(text + "\n", "text/plain");
}

std::string content_type_of(const fs::path &file) {
    return file.extension() == ".xml" ? "application/xml" : "application/octet-stream";
}

// A strong validator of the file's bytes as they are now: a client that resumes
// with it gets the rest only if the file is still the same one.
std::string etag_of(const struct stat &info) {
    return "\"" + std::to_string(info.st_size) + "-" + std::to_string(info.st_mtim.tv_sec) + "." +
           std::to_string(info.st_mtim.tv_nsec) + "-" + std::to_string(info.st_ino) + "\"";
}

// Decides what of a file of `size` bytes the request's Range gets, and leaves
// on the request only the range to send, which the library then cuts out. The
// library reads ranges off the request it hands over as const; this is the one
// place where they change. False: nothing of the file is sent, the answer is 416.
bool settle_ranges(const httplib::Request &req, httplib::Response &res, const std::string &etag, std::uint64_t size) {
    httplib::Ranges &ranges = const_cast<httplib::Request &>(req).ranges;
    // One sent with an If-Range that no longer names the file gets it whole.
    if (req.has_header("If-Range") && req.get_header_value("If-Range") != etag) ranges.clear();
    std::vector<AskedRange> asked(ranges.begin(), ranges.end());
    const RangeAnswer answer = answer_ranges(asked, size);
    ranges.clear();
    if (answer.kind == RangeAnswer::Kind::unsatisfiable) {
        res.status = 416;
        res.set_header("Content-Range", "bytes */" + std::to_string(size));
        return false;
    }
    if (answer.kind == RangeAnswer::Kind::range)
        ranges.emplace_back(static_cast<ssize_t>(answer.range.first), static_cast<ssize_t>(answer.range.last));
    return true;
}

// Sends a file with its Content-Length (clients size their progress bars by it),
// read in blocks as the connection takes them, or the range a Range asks for.
void answer_file(const httplib::Request &req, httplib::Response &res, const fs::path &file,
                 const std::string &content_type) {
    int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    struct stat info {};
    if (fd < 0 || ::fstat(fd, &info) != 0) {
        if (fd >= 0) ::close(fd);
        return answer_text(res, 404, "Not found");
    }
    const std::string etag = etag_of(info);
    res.set_header("ETag", etag);
    if (!settle_ranges(req, res, etag, static_cast<std::uint64_t>(info.st_size)) || info.st_size == 0) {
        ::close(fd);
        return res.set_content("", content_type);
    }
    res.set_content_provider(
        static_cast<std::size_t>(info.st_size), content_type,
        [fd](std::size_t offset, std::size_t length, httplib::DataSink &sink) {
            char block[block_size];
            ssize_t got = ::pread(fd, block, std::min(length, sizeof block), static_cast<off_t>(offset));
            // A file that shrank meanwhile cannot keep the promised length: cut the connection.
            return got > 0 && sink.write(block, static_cast<std::size_t>(got));
        },
        [fd](bool) { ::close(fd); });
}

void answer_batch(httplib::Response &res, const fs::path &tree, protocol::BatchNames batch) {
    res.set_header(names_header, std::to_string(batch.names.size()));
    auto answer = std::make_shared<BatchAnswer>(tree, std::move(batch.names), batch.welcomed);
    res.set_chunked_content_provider("application/octet-stream", [answer](std::size_t, httplib::DataSink &sink) {
        try {
            std::string_view block = answer->next_block();
            if (block.empty()) {
                sink.done();
                return true;
            }
            return sink.write(block.data(), block.size());
        } catch (const std::exception &error) {
            std::fprintf(stderr, "packsmith serve: %s\n", error.what());
            return false;
        }
    });
}

void answer_batch_request(const httplib::Request &req, httplib::Response &res, const httplib::ContentReader &read,
                          const fs::path &tree) {
    if (req.is_multipart_form_data()) return answer_text(res, 415, "Expected a form-encoded body");
    // A body whose declared length is beyond the server's payload limit fails the
    // read with status 413 already set; a chunked one is stopped here.
    std::string body;
    bool too_large = false;
    bool complete = read([&](const char *data, std::size_t size) {
        too_large = body.size() + size > request_limit;
        if (!too_large) body.append(data, size);
        return !too_large;
    });
    if (too_large || res.status == 413) return answer_text(res, 413, "Request too large");
    if (!complete) return answer_text(res, 400, "Incomplete request");
    protocol::BatchNames batch = protocol::read_batch_names(body, request_limit);
    using protocol::BatchProblem;
    switch (batch.problem) {
    case BatchProblem::none: return answer_batch(res, tree, std::move(batch));
    case BatchProblem::no_files_field: return answer_text(res, 400, "No field \"files\"");
    case BatchProblem::not_bzip2: return answer_text(res, 400, "The field \"files\" is not bzip2 data");
    case BatchProblem::too_large: return answer_text(res, 413, "Name list too large");
    }
}

// True when the client lists gzip among the encodings it takes (and not with q=0).
bool accepts_gzip(const httplib::Request &req) {
    const std::string header = req.get_header_value("Accept-Encoding");
    std::string_view rest = header;
    while (!rest.empty()) {
        const std::size_t comma = rest.find(',');
        std::string_view item = rest.substr(0, comma);
        rest = comma == std::string_view::npos ? std::string_view() : rest.substr(comma + 1);
        while (!item.empty() && item.front() == ' ') item.remove_prefix(1);
        const std::size_t semicolon = item.find(';');
        std::string_view coding = item.substr(0, semicolon), parameters;
        if (semicolon != std::string_view::npos) parameters = item.substr(semicolon + 1);
        while (!coding.empty() && coding.back() == ' ') coding.remove_suffix(1);
        const bool refused = parameters.find("q=0") != std::string_view::npos &&
                             parameters.find_first_of("123456789") == std::string_view::npos;
        if ((coding == "gzip" || coding == "x-gzip") && !refused) return true;
    }
    return false;
}

// The compressed copy that publish stores beside a file (files.xml.gz), when it
// is of the file as it is now: publish gives both the same modification time.
std::optional<fs::path> current_gzip_copy(const fs::path &file) {
    fs::path copy = file;
    copy += ".gz";
    std::error_code ec, ec_copy;
    const auto file_time = fs::last_write_time(file, ec);
    const auto copy_time = fs::last_write_time(copy, ec_copy);
    if (ec || ec_copy || file_time != copy_time || !fs::is_regular_file(copy, ec_copy)) return std::nullopt;
    return copy;
}

void answer_get(const httplib::Request &req, httplib::Response &res, const fs::path &tree) {
    const std::string_view name = std::string_view(req.path).substr(1);
    if (!protocol::is_tree_file(name)) return answer_text(res, 404, "Not found");
    std::optional<fs::path> file = find_in_tree(tree, name);
    if (!file) return answer_text(res, 404, "Not found");
    res.set_header("Vary", "Accept-Encoding");
    if (file->filename() == "files.xml" && accepts_gzip(req)) {
        if (std::optional<fs::path> copy = current_gzip_copy(*file)) {
            res.set_header("Content-Encoding", "gzip");
            return answer_file(req, res, *copy, "application/xml");
        }
    }
    answer_file(req, res, *file, content_type_of(*file));
}

void log_response(RequestLog &log, const httplib::Request &req, httplib::Response &res) {
    std::optional<std::size_t> names;
    if (res.has_header(names_header)) {
        names = std::stoul(res.get_header_value(names_header));
        res.headers.erase(names_header);
    }
    // A resumed transfer shows as such: "GET /x.bz2 bytes=1000- 206"; a list
    // sent compressed as "GET /files.xml gzip 200".
    std::string path = req.path;
    if (req.has_header("Range") && (!req.ranges.empty() || res.status == 416)) {
        path += " ";
        path += req.get_header_value("Range");
    }
    if (res.get_header_value("Content-Encoding") == "gzip") path += " gzip";
    log.write(req.method, path, req.ranges.empty() ? res.status : 206, names);
}

std::string url_host(const std::string &host) { return host.find(':') == std::string::npos ? host : "[" + host + "]"; }

int bind_port(httplib::Server &server, const ServeOptions &options) {
    if (options.port == 0) return server.bind_to_any_port(options.host);
    return server.bind_to_port(options.host, options.port) ? options.port : -1;
}

}  // namespace

int serve_tree(const ServeOptions &options) {
    std::error_code ec;
    const fs::path tree = fs::canonical(options.tree, ec);
    if (ec || !fs::is_directory(tree)) {
        std::fprintf(stderr, "packsmith serve: %s: not a folder\n", options.tree.c_str());
        return 1;
    }
    // A client that hangs up in the middle of an answer must not end the server.
    std::signal(SIGPIPE, SIG_IGN);

    RequestLog log;
    HeaderDeadlineServer server(header_deadline);
    server.new_task_queue = [] { return new ConnectionThreads(most_connections); };
    // Headers and body go out in two writes; without this the peer's delayed ACK stalls each answer.
    server.set_tcp_nodelay(true);
    // A launcher on a host without batches makes one GET per object over one
    // connection: a handful of requests per connection would make it reconnect
    // every few files (nginx's default is 1000 too).
    server.set_keep_alive_max_count(1000);
    server.set_payload_max_length(request_limit);
    server.Get("/.*", [&](const httplib::Request &req, httplib::Response &res) { answer_get(req, res, tree); });
    server.Post("/download.php",
                [&](const httplib::Request &req, httplib::Response &res, const httplib::ContentReader &read) {
                    answer_batch_request(req, res, read, tree);
                });
    // Runs before the response is sent, so the line is in the log by the time the
    // client has its answer.
    server.set_post_routing_handler(
        [&](const httplib::Request &req, httplib::Response &res) { log_response(log, req, res); });

    int port = bind_port(server, options);
    if (port <= 0) {
        std::fprintf(stderr, "packsmith serve: cannot listen on %s port %d\n", options.host.c_str(), options.port);
        return 1;
    }
    std::printf("listening on http://%s:%d/\n", url_host(options.host).c_str(), port);
    std::fflush(stdout);
    return server.listen_after_bind() ? 0 : 1;
}

}  // namespace packsmith
