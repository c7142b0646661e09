/*
 * Locks a folder through its own descriptor and remembers its device and inode, so that a later
 * look by name can tell whether the path still leads to the locked folder. Take sets the fields
 * only after every step has succeeded, so until then Held answers false. Closing the descriptor in
 * the destructor gives the lock up.
 */
#include "engine/store/DataFolderLock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace hf {

DataFolderLock::~DataFolderLock() {
    if (fd_ >= 0) ::close(fd_);
}

DataFolderLock::Result DataFolderLock::Take(const std::string& dir, std::string& error) {
    int fd = -1;
    do fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NONBLOCK);
    while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        error = dir + ": " + std::strerror(errno);
        return Result::Failed;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        error = dir + ": " + std::strerror(errno);
        ::close(fd);
        return Result::Failed;
    }
    int rc;
    do rc = ::flock(fd, LOCK_EX | LOCK_NB);
    while (rc != 0 && errno == EINTR);
    if (rc != 0) {
        // Saved first, since close may overwrite errno.
        int e = errno;
        ::close(fd);
        if (e == EWOULDBLOCK) return Result::InUse;
        error = dir + ": " + std::strerror(e);
        return Result::Failed;
    }
    fd_ = fd;
    dir_ = dir;
    dev_ = st.st_dev;
    ino_ = st.st_ino;
    return Result::Owned;
}

bool DataFolderLock::Held(std::string& error) const {
    if (fd_ < 0) {
        error = "the data folder is not locked";
        return false;
    }
    struct stat st {};
    if (::stat(dir_.c_str(), &st) != 0) {
        error = "the data folder " + dir_ + " is gone (" + std::strerror(errno) + ")";
        return false;
    }
    // Both are compared because an inode number is unique only within one device.
    if (st.st_dev != dev_ || st.st_ino != ino_) {
        error = "the data folder " + dir_ + " was moved or replaced while the game ran";
        return false;
    }
    return true;
}

}  // namespace hf
