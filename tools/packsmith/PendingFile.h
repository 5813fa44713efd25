#pragma once
// A file written under a temporary name beside its real one, which takes the
// real name only when committed: several files prepared this way can be put in
// place together, each by one rename, after the slow part of the work.
#include <filesystem>

namespace packsmith {

class PendingFile {
public:
    // `temporary` must exist; it is removed unless committed.
    PendingFile(std::filesystem::path temporary, std::filesystem::path target);
    ~PendingFile();
    PendingFile(PendingFile &&other) noexcept;
    PendingFile(const PendingFile &) = delete;
    PendingFile &operator=(const PendingFile &) = delete;
    PendingFile &operator=(PendingFile &&) = delete;

    void commit();
    // Gives this file the modification time of `other` (both still pending).
    void take_time_of(const PendingFile &other);

private:
    std::filesystem::path temporary_, target_;
};

}  // namespace packsmith
