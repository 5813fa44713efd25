#pragma once
// The update engine: one update run on a worker thread of its own, from the
// update list to an up-to-date client folder. Front ends use engine::Run.
#include "Engine/Run.h"
#include "File.h"

#include "Platform/Thread.h"

#include <cstddef>
#include <cstdint>

namespace engine {

inline constexpr std::int64_t big_entry_limit = protocol::big_object_limit;  // fetched by a request of its own
inline constexpr std::int64_t batch_limit = 18874368;      // 18 MiB: a batch is sent once its sum passes this
// A batch of small files is also sent once it names this many: a worker holds a
// copy of its batch's entries, and one batch of a whole list of tiny files would
// leave the other workers idle.
inline constexpr std::size_t batch_entries_limit = 2000;

class RunContext;

class TDownloaderThread : public platform::TThread {
public:
    // A base address that does not end with "/" is refused at once (result
    // BadAddress, its notice told); the thread then never runs the update.
    TDownloaderThread(bool CreateSuspended, RunContext &run);
    ~TDownloaderThread() override;

protected:
    void Execute() override;

private:
    RunContext &run_;
    bool curl_ready_ = false;
};

}  // namespace engine
