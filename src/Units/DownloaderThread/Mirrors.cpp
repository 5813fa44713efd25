/*
 * Tracks which servers of one run have failed, each with an optional cause, under one mutex so
 * that concurrent workers can share the set. Also decides which request results count against a
 * server rather than against one object.
 */
#include "Mirrors.h"

namespace engine {

MirrorSet::MirrorSet(std::vector<std::string> addresses)
    : addresses_(std::move(addresses)), failed_(addresses_.size()) {}

// Taken under the lock, since other workers may mark failures meanwhile.
std::optional<std::size_t> MirrorSet::usable_from(std::size_t from) const {
    const std::lock_guard lock(mutex_);
    for (std::size_t server = from; server < addresses_.size(); ++server)
        if (!failed_[server]) return server;
    return std::nullopt;
}

void MirrorSet::failed(std::size_t server, Cause why) {
    const std::lock_guard lock(mutex_);
    if (!failed_[server]) failed_[server] = std::move(why);
}

std::vector<ServerFailure> MirrorSet::failures() const {
    const std::lock_guard lock(mutex_);
    std::vector<ServerFailure> failures;
    for (std::size_t server = 0; server < addresses_.size(); ++server)
        if (failed_[server]) failures.push_back({addresses_[server], *failed_[server]});
    return failures;
}

// A status of 500 or above counts whatever the result; a 404, or a local error such as
// CURLE_WRITE_ERROR, does not.
bool server_failed(CURLcode result, long status) {
    if (status >= 500) return true;
    switch (result) {
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY:
    case CURLE_COULDNT_CONNECT:
    case CURLE_OPERATION_TIMEDOUT:
    case CURLE_GOT_NOTHING:
    case CURLE_RECV_ERROR:
    case CURLE_SEND_ERROR:
    case CURLE_PARTIAL_FILE:
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_HTTP2:
    case CURLE_HTTP2_STREAM:
    case CURLE_WEIRD_SERVER_REPLY:
        return true;
    default:
        return false;
    }
}

Cause server_cause(Cause cause) {
    cause.address.clear();
    return cause;
}

}  // namespace engine
