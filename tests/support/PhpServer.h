#pragma once
// server/download.php in an update tree, served by php-cli's built-in web server
// on 127.0.0.1 and a free port for the life of the object.
#include "ChildProcess.h"

#include <filesystem>
#include <memory>
#include <string>

class PhpServer {
public:
    // Copies download.php and its case-folding table into `tree`, starts `php -S`
    // on it and returns once the server accepts connections.
    explicit PhpServer(const std::filesystem::path &tree);

    std::string base_url() const;

private:
    int port_ = 0;
    std::unique_ptr<ChildProcess> process_;
};
