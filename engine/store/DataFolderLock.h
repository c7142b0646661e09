#pragma once
// One game owns a data folder at a time: an advisory lock (flock) on "<dir>/holdfire.lock", held
// while this object lives. The kernel drops it when the process ends in any way, kill -9 included,
// so nothing stale is ever left to clean up. The lock is per open file, so a second lock on the same
// folder from the same process is refused as another process's would be.
#include <string>

namespace hf {

class DataFolderLock {
public:
    static constexpr const char* kFileName = "holdfire.lock";
    enum class Result { Owned, InUse, Failed };

    DataFolderLock() = default;
    ~DataFolderLock();
    DataFolderLock(const DataFolderLock&) = delete;
    DataFolderLock& operator=(const DataFolderLock&) = delete;

    // Takes the lock of `dir` without waiting. Failed (with `error`) when the lock file cannot be
    // made or opened, as in a folder that cannot be written.
    Result Take(const std::string& dir, std::string& error);
    bool Owned() const { return fd_ >= 0; }

private:
    int fd_ = -1;
};

}  // namespace hf
