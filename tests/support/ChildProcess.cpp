/*
 * Runs a program through fork and execvpe. Its environment is the test's own with ChildOptions
 * additions overriding, and it can have an stdout pipe and log files. read_line splits the piped
 * output into lines, buffering leftovers in unread_, and fails after a deadline. wait and running
 * reap the child once and cache its status. The destructor sends SIGTERM to a child still running,
 * reaps it, and closes the pipe.
 */
#include "ChildProcess.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

extern char **environ;

namespace {

// The whole string when it holds no '='.
std::string variable_name(const std::string &assignment) { return assignment.substr(0, assignment.find('=')); }

// Drops every inherited variable whose name matches an addition, then appends the additions. For
// example, an addition "PATH=/x" replaces the inherited PATH instead of sitting beside it.
std::vector<std::string> child_environment(const std::vector<std::string> &additions) {
    std::vector<std::string> all;
    for (char **entry = environ; *entry; ++entry) {
        std::string assignment = *entry;
        bool overridden = false;
        for (const std::string &addition : additions)
            overridden = overridden || variable_name(addition) == variable_name(assignment);
        if (!overridden) all.push_back(assignment);
    }
    all.insert(all.end(), additions.begin(), additions.end());
    return all;
}

// The pointers point into `texts`, which must stay unchanged and alive until exec. The list is
// null-terminated, as exec requires.
std::vector<char *> pointers_to(std::vector<std::string> &texts) {
    std::vector<char *> pointers;
    for (std::string &text : texts) pointers.push_back(text.data());
    pointers.push_back(nullptr);
    return pointers;
}

int exit_status_of(int wait_status) {
    // For example, a child ended by SIGTERM (15) gives 143.
    return WIFEXITED(wait_status) ? WEXITSTATUS(wait_status) : 128 + WTERMSIG(wait_status);
}

}  // namespace

ChildProcess::ChildProcess(const std::vector<std::string> &argv, const ChildOptions &options) {
    // Everything the child needs is prepared before fork: between fork and exec
    // only async-signal-safe calls are allowed in a threaded process.
    std::vector<std::string> arguments = argv;
    std::vector<std::string> environment = child_environment(options.environment);
    std::vector<char *> argument_pointers = pointers_to(arguments);
    std::vector<char *> environment_pointers = pointers_to(environment);
    int pipe_ends[2] = {-1, -1};
    // O_CLOEXEC closes the original pipe ends at exec. The copy made by dup2 onto stdout has no
    // such flag and survives.
    if (options.capture_stdout && ::pipe2(pipe_ends, O_CLOEXEC) != 0)
        throw std::runtime_error(std::string("pipe: ") + std::strerror(errno));
    int output = -1;
    if (!options.output_file.empty() &&
        (output = ::open(options.output_file.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644)) < 0)
        throw std::runtime_error(options.output_file + ": " + std::strerror(errno));
    int errors = -1;
    if (!options.error_file.empty() &&
        (errors = ::open(options.error_file.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644)) < 0)
        throw std::runtime_error(options.error_file + ": " + std::strerror(errno));
    // Taken before fork, so the child can tell whether the parent died before PR_SET_PDEATHSIG
    // took effect.
    pid_t parent = ::getpid();

    pid_ = ::fork();
    if (pid_ < 0) throw std::runtime_error(std::string("fork: ") + std::strerror(errno));
    if (pid_ == 0) {
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        // The parent is already gone, so the death signal would never come.
        if (::getppid() != parent) ::_exit(127);
        if (output >= 0) {
            ::dup2(output, STDOUT_FILENO);
            ::dup2(output, STDERR_FILENO);
        }
        // Runs after the output_file redirection, so error_file takes stderr back from it.
        if (errors >= 0) ::dup2(errors, STDERR_FILENO);
        if (!options.working_folder.empty() && ::chdir(options.working_folder.c_str()) != 0) ::_exit(127);
        // Runs last, so the pipe wins over output_file for stdout.
        if (options.capture_stdout) ::dup2(pipe_ends[1], STDOUT_FILENO);
        ::execvpe(argument_pointers[0], argument_pointers.data(), environment_pointers.data());
        ::_exit(127);
    }
    // The parent closes its copies. Closing the write end lets read() see end of file once the
    // child exits.
    if (output >= 0) ::close(output);
    if (errors >= 0) ::close(errors);
    if (options.capture_stdout) {
        ::close(pipe_ends[1]);
        stdout_ = pipe_ends[0];
    }
}

ChildProcess::~ChildProcess() {
    // running() reaps a child that has already ended, so only a live one is sent SIGTERM.
    if (running()) {
        ::kill(pid_, SIGTERM);
        wait();
    }
    if (stdout_ >= 0) ::close(stdout_);
}

std::string ChildProcess::read_line(std::chrono::milliseconds patience) {
    auto deadline = std::chrono::steady_clock::now() + patience;
    for (;;) {
        // Lines already buffered are returned before waiting for more.
        std::size_t end = unread_.find('\n');
        if (end != std::string::npos) {
            std::string line = unread_.substr(0, end);
            unread_.erase(0, end + 1);
            return line;
        }
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        pollfd watch{stdout_, POLLIN, 0};
        // A poll result of 0 means the time ran out.
        if (left.count() <= 0 || ::poll(&watch, 1, static_cast<int>(left.count())) == 0)
            throw std::runtime_error("no line from the child process in time");
        char block[4096];
        ssize_t got = ::read(stdout_, block, sizeof block);
        if (got < 0 && errno == EINTR) continue;
        // read returning 0 is end of file: the child closed stdout or exited.
        if (got <= 0) throw std::runtime_error("the child process closed its output");
        unread_.append(block, static_cast<std::size_t>(got));
    }
}

int ChildProcess::wait() {
    // The child is reaped only once; a second waitpid on it would fail.
    if (reaped_) return exit_status_;
    int status = 0;
    // Retried when a signal interrupts the wait.
    while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
    reaped_ = true;
    exit_status_ = exit_status_of(status);
    return exit_status_;
}

bool ChildProcess::running() {
    if (reaped_) return false;
    int status = 0;
    // WNOHANG returns 0 while the child runs; any result other than the pid, an error included,
    // counts as running.
    if (::waitpid(pid_, &status, WNOHANG) != pid_) return true;
    reaped_ = true;
    exit_status_ = exit_status_of(status);
    return false;
}

int run_program(const std::vector<std::string> &argv, const ChildOptions &options) {
    // The temporary is destroyed after wait(), so its destructor finds the child reaped and sends
    // no signal.
    return ChildProcess(argv, options).wait();
}
