/*
 * Serves download.php and casefold.php from copies placed in the tree, under php -S on a loopback
 * port, and returns once the port accepts.
 */
#include "PhpServer.h"

#include "Loopback.h"

PhpServer::PhpServer(const std::filesystem::path &tree) : port_(free_port()) {
    // Overwrites, so a tree that already holds older copies gets the current scripts.
    for (const char *script : {"download.php", "casefold.php"})
        std::filesystem::copy_file(std::filesystem::path(SOURCE_DIR "/server") / script, tree / script,
                                   std::filesystem::copy_options::overwrite_existing);
    std::string address = "127.0.0.1:" + std::to_string(port_);
    // The built-in server writes lines per request; keep the test's output readable.
    ChildOptions quiet;
    quiet.output_file = "/dev/null";
    process_ = std::make_unique<ChildProcess>(std::vector<std::string>{"php", "-S", address, "-t", tree.string()}, quiet);
    wait_until_accepting(port_, *process_, "php -S");
}

std::string PhpServer::base_url() const { return "http://127.0.0.1:" + std::to_string(port_) + "/"; }
