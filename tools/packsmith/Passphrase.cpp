/*
 * Reads a passphrase either from the terminal with echo turned off or as one line from piped
 * standard input. HiddenInput saves the terminal settings into saved_terminal, turns echo off and
 * installs SIGINT and SIGTERM handlers that restore those settings; its destructor undoes all of
 * it. ask_on_terminal prints the prompt, holds a HiddenInput only for the read, and read_line does
 * the reading in both modes. ask_new_passphrase asks twice on a terminal and refuses an empty
 * result in either mode.
 */
#include "Passphrase.h"

#include <csignal>
#include <cstdio>
#include <iostream>
#include <stdexcept>
#include <termios.h>
#include <unistd.h>

namespace packsmith {

namespace {

// Shared between HiddenInput and the signal handler, which can only reach the settings through a
// global.
termios saved_terminal;

// Ctrl-C at the prompt must not leave the operator's terminal without echo.
extern "C" void restore_terminal_and_end(int signal) {
    ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &saved_terminal);
    // Back to the default action and raised again, so the process ends with the signal's usual
    // status after the terminal is restored.
    std::signal(signal, SIG_DFL);
    std::raise(signal);
}

// The terminal's echo is off for the life of the object.
class HiddenInput {
public:
    HiddenInput() {
        // Without saved settings nothing is changed: no handlers, and active_ stays false so the
        // destructor restores nothing.
        if (::tcgetattr(STDIN_FILENO, &saved_terminal) != 0) return;
        termios quiet = saved_terminal;
        quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
        // ECHONL keeps the newline echoed, so the cursor still moves to the next line when Enter
        // is pressed.
        quiet.c_lflag |= ECHONL;
        // The handlers go in before echo goes off, so there is no moment with echo off and no way
        // back on Ctrl-C.
        previous_int_ = std::signal(SIGINT, restore_terminal_and_end);
        previous_term_ = std::signal(SIGTERM, restore_terminal_and_end);
        active_ = ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet) == 0;
    }
    ~HiddenInput() {
        if (active_) ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &saved_terminal);
        // SIG_ERR means the handler was never replaced, or std::signal failed, so there is nothing
        // to put back.
        if (previous_int_ != SIG_ERR) std::signal(SIGINT, previous_int_);
        if (previous_term_ != SIG_ERR) std::signal(SIGTERM, previous_term_);
    }
    HiddenInput(const HiddenInput &) = delete;
    HiddenInput &operator=(const HiddenInput &) = delete;

private:
    bool active_ = false;
    void (*previous_int_)(int) = SIG_ERR;
    void (*previous_term_)(int) = SIG_ERR;
};

bool on_terminal() { return ::isatty(STDIN_FILENO) == 1; }

std::string read_line() {
    std::string line;
    // getline fails only on end of input; a last line without a newline still arrives non-empty
    // and is returned.
    if (!std::getline(std::cin, line) && line.empty())
        throw std::runtime_error("no passphrase: standard input ended before a line");
    // Drops the carriage return of a CRLF line, so a passphrase piped from a Windows-style file
    // matches the typed one.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    return line;
}

std::string ask_on_terminal(const std::string &prompt) {
    // The prompt goes out on stderr while echo is still on and stdout stays free for output.
    std::fputs(prompt.c_str(), stderr);
    std::fflush(stderr);
    // Restored when the function returns or read_line throws, after the line is read.
    HiddenInput hidden;
    return read_line();
}

}  // namespace

std::string ask_passphrase(const std::string &prompt) { return on_terminal() ? ask_on_terminal(prompt) : read_line(); }

std::string ask_new_passphrase() {
    std::string passphrase;
    if (on_terminal()) {
        passphrase = ask_on_terminal("Passphrase for the new secret key: ");
        if (ask_on_terminal("The same passphrase again: ") != passphrase)
            throw std::runtime_error("the two passphrases differ");
    } else {
        // From a pipe the passphrase is read once; there is no second line to compare.
        passphrase = read_line();
    }
    // Checked after both paths, so an empty line from a pipe is refused just like one typed twice.
    if (passphrase.empty())
        throw std::runtime_error("an empty passphrase protects nothing; give --unencrypted for a key without one");
    return passphrase;
}

}  // namespace packsmith
