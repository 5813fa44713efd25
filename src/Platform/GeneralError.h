#pragma once
// The general error of the system: bad data from the server or the settings,
// raised with its message and shown by whoever catches it at the top.
#include <stdexcept>

class EngineError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};
