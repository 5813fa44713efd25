#pragma once
// A small HTTP/1.1 server for an update tree: GET files.xml and objects by path,
// POST download.php for batches. Several clients are served at once.
#include <filesystem>
#include <string>

namespace packsmith {

struct ServeOptions {
    std::filesystem::path tree;
    std::string host = "127.0.0.1";
    int port = 0;  // 0: any free port
};

// Binds, prints "listening on http://HOST:PORT/" on stdout, and serves until the
// process is ended. Returns 1 when the address cannot be bound.
int serve_tree(const ServeOptions &options);

}  // namespace packsmith
