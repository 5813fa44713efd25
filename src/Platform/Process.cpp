/*
 * Gives the running executable's path, from a test override when one is set and from the system
 * otherwise, and splits it at its last '/' into folder and name.
 */
#include "Process.h"

#include "ProcessSystem.h"

#include <cstdio>
#include <mutex>
#include <thread>

namespace platform {

namespace {
std::mutex path_mutex;
std::string override_path;
}  // namespace

std::string executable_path() {
    {
        std::lock_guard lock(path_mutex);
        if (!override_path.empty()) return override_path;
    }
    return system::executable_path();
}

std::string executable_folder() {
    std::string path = executable_path();
    // With no '/', rfind gives npos, and npos + 1 wraps to 0: the folder is empty and the name is
    // the whole path.
    return path.substr(0, path.rfind('/') + 1);
}

std::string executable_name() {
    std::string path = executable_path();
    return path.substr(path.rfind('/') + 1);
}

unsigned logical_processors() {
    unsigned n = std::thread::hardware_concurrency();
    return n ? n : 1;
}

void set_executable_path_for_tests(const std::string &path) {
    std::lock_guard lock(path_mutex);
    override_path = path;
}

}  // namespace platform
