#pragma once
// Ports on 127.0.0.1 for servers that tests start.
class ChildProcess;

// A port on 127.0.0.1 that nothing listens on (at the moment of the call), for a
// server that cannot pick one itself.
int free_port();
bool accepts_connections(int port);
// Waits until something accepts connections on 127.0.0.1:port; false after about ten seconds.
bool wait_for_port(int port);
// Returns once something accepts connections on `port`; throws std::runtime_error
// naming `server` when its process ends first or nothing accepts within half a minute.
void wait_until_accepting(int port, ChildProcess &process, const char *server);
