/*
 * Takes an exclusive flock on a file in the data folder and keeps its descriptor open while the
 * object lives; closing that descriptor gives the lock up. Take stores the descriptor only once
 * the lock is held, so fd_ is also the record of ownership.
 */
#include "engine/store/DataFolderLock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

namespace hf {

DataFolderLock::~DataFolderLock() {
    if (fd_ >= 0) ::close(fd_);
}

DataFolderLock::Result DataFolderLock::Take(const std::string& dir, std::string& error) {
    const std::string path = (std::filesystem::path(dir) / kFileName).string();
    // A link at the name is not followed: the lock is this folder's own file.
    int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0644);
    // flock needs no write access, so an existing file that may only be read can still be locked.
    // Without O_CREAT, a missing file remains a failure.
    if (fd < 0 && (errno == EACCES || errno == EROFS)) fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) {
        error = path + ": " + std::strerror(errno);
        return Result::Failed;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        error = path + ": not a regular file";
        return Result::Failed;
    }
    int rc;
    do rc = ::flock(fd, LOCK_EX | LOCK_NB);
    while (rc != 0 && errno == EINTR);
    if (rc != 0) {
        // close may change errno, so the reason is saved before it.
        int e = errno;
        ::close(fd);
        if (e == EWOULDBLOCK) return Result::InUse;
        error = path + ": " + std::strerror(e);
        return Result::Failed;
    }
    fd_ = fd;
    return Result::Owned;
}

}  // namespace hf
