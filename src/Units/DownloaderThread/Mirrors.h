#pragma once
// The servers one run may fetch from: the base address first, then the
// mirrors, in the order stamped. A server that failed (no connection, a
// time-out, a 5xx, a damaged or old list) is not asked again in the run; the
// reasons are kept for the player, who hears of them only when every server
// failed. Shared by the run's workers.
#include "Engine/Notice.h"

#include <curl/curl.h>

#include <cstddef>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace engine {

class MirrorSet {
public:
    // UTF-8 addresses, each ending in "/".
    explicit MirrorSet(std::vector<std::string> addresses);

    std::size_t size() const { return addresses_.size(); }
    const std::string &address(std::size_t server) const { return addresses_[server]; }
    // The first server from `from` on that has not failed.
    std::optional<std::size_t> usable_from(std::size_t from) const;
    // Whether a server after `server` is still there to turn to: a request to
    // `server` then gives up sooner.
    bool has_next(std::size_t server) const { return usable_from(server + 1).has_value(); }
    // `server` failed the run: it is not asked again. The first reason is kept.
    void failed(std::size_t server, Cause why);
    // Every server that failed, and why, in the order they are asked.
    std::vector<ServerFailure> failures() const;

private:
    std::vector<std::string> addresses_;
    mutable std::mutex mutex_;
    std::vector<std::optional<Cause>> failed_;
};

// Whether a request that ended with `result` and `status` shows its server
// down or unfit, rather than one object missing or this computer failing.
bool server_failed(CURLcode result, long status);

// A request's cause as one line of a server's failure: the server's address
// is said once, beside it.
Cause server_cause(Cause cause);

}  // namespace engine
