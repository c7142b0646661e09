#pragma once
// One game owns a data folder at a time: an advisory lock (flock) on the folder's own descriptor,
// held while this object lives. The kernel drops it when the process ends in any way, kill -9
// included, so nothing stale is ever left to clean up. The lock is per open file, so a second lock
// on the same folder from the same process is refused as another process's would be.
//
// A lock on a file in the folder could be fooled: a lock file deleted, replaced by another file, a
// link or a pipe lets a second game lock a new one. The folder itself cannot be swapped under a
// game that holds it open; a folder moved away and another made at its name is seen by Held(),
// which the store asks before each save.
#include <string>

namespace hf {

class DataFolderLock {
public:
    enum class Result { Owned, InUse, Failed };

    DataFolderLock() = default;
    ~DataFolderLock();
    DataFolderLock(const DataFolderLock&) = delete;
    DataFolderLock& operator=(const DataFolderLock&) = delete;

    // Takes the lock of `dir` without waiting. InUse when another game holds it; Failed (with
    // `error`) when it can be neither taken nor refused (the folder cannot be opened, a file system
    // without locks). Only Owned proves that no other game writes there.
    Result Take(const std::string& dir, std::string& error);
    bool Owned() const { return fd_ >= 0; }
    // Whether the folder's name still names the folder that was locked; false with `error` when it
    // was moved, replaced or removed (or the lock was never taken).
    bool Held(std::string& error) const;

private:
    int fd_ = -1;
    std::string dir_;
    unsigned long long dev_ = 0, ino_ = 0;
};

}  // namespace hf
