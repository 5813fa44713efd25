#pragma once
// A program run by a test as a child process, ended and reaped with the object.
#include <chrono>
#include <string>
#include <vector>

struct ChildOptions {
    std::vector<std::string> environment;  // "NAME=value", added to the test's own
    bool capture_stdout = false;           // then readable with read_line()
    std::string output_file;               // when set, stdout and stderr go there instead
    std::string error_file;                // when set too, stderr goes there
    std::string working_folder;            // the child's working folder, when set
};

class ChildProcess {
public:
    // argv[0] is looked up on PATH unless it holds a '/'. The child is killed
    // if the test process dies first, so no server outlives a crashed test.
    explicit ChildProcess(const std::vector<std::string> &argv, const ChildOptions &options = {});
    ~ChildProcess();
    ChildProcess(const ChildProcess &) = delete;
    ChildProcess &operator=(const ChildProcess &) = delete;

    int pid() const { return pid_; }
    // The next line of the child's stdout, without its line feed. Throws
    // std::runtime_error when the child closes its stdout first, or when no line
    // comes within `patience` (a child that hangs must not hang the test).
    std::string read_line(std::chrono::milliseconds patience = std::chrono::seconds(30));
    // Waits for the child to end: its exit status, or 128 + the signal that ended it.
    int wait();
    // False once the child has ended (it is reaped then).
    bool running();

private:
    int pid_ = -1;
    int stdout_ = -1;
    bool reaped_ = false;
    int exit_status_ = -1;
    std::string unread_;
};

// Runs a program to its end and returns its exit status (see ChildProcess::wait).
int run_program(const std::vector<std::string> &argv, const ChildOptions &options = {});
