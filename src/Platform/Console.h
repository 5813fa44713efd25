#pragma once
// The console a command-line program runs in.
#include <functional>

namespace platform {

// Sets up standard output for a command-line program: a Windows console shows
// the program's UTF-8 as UTF-8 (it reads it in its own code page otherwise);
// on POSIX a reader that went away (`| head -1`) makes writes fail instead of
// ending the process, so the run goes on to its end and its exit status.
void prepare_output();

// Whether standard output goes to a terminal rather than a file or a pipe.
bool output_is_terminal();

// The width of the terminal standard output goes to, in columns; 80 when it
// goes to a file or a pipe, or the terminal does not say.
int output_columns();

// Calls `stop` (on a thread of its own) the first time the player asks the
// program to stop: Ctrl-C, a polite kill, the console window closed. A second
// request ends the process at once with `exit_code`. Call it once, before the
// program starts other threads, so that they leave the requests to it.
void on_stop_request(std::function<void()> stop, int exit_code);

}  // namespace platform
