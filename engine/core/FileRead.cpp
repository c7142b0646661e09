/*
 * Opens and reads files only after checking what kind of thing the name stands for. The check by
 * name, the opener and the whole-file reader build on each other, and each reports through a
 * FileRead whose status, reason and error text are set together. The reader bounds its memory by
 * the caller's cap, checked against the reported size first and the bytes received afterwards.
 */
#include "engine/core/FileRead.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace hf {

namespace {
const char* KindOf(mode_t m) {
    if (S_ISDIR(m)) return "is a folder, not a file";
    if (S_ISFIFO(m)) return "is a named pipe, not a regular file";
    if (S_ISCHR(m) || S_ISBLK(m)) return "is a device, not a regular file";
    if (S_ISSOCK(m)) return "is a socket, not a regular file";
    return "is not a regular file";
}

FileRead Fail(FileRead::Status s, const std::string& path, const std::string& why) {
    FileRead r;
    r.status = s;
    r.reason = why;
    r.error = path + ": " + why;
    return r;
}

FileRead Kind(const std::string& path, const struct stat& st, Links links) {
    // Only lstat can report a link here; after stat or fstat the mode is that of the file itself.
    if (S_ISLNK(st.st_mode) && links == Links::Refuse) return Fail(FileRead::Status::Refused, path, "is a symbolic link, not a regular file");
    if (!S_ISREG(st.st_mode)) return Fail(FileRead::Status::Refused, path, KindOf(st.st_mode));
    return {};
}
}  // namespace

FileRead CheckRegularOrAbsent(const std::string& path, Links links) {
    struct stat st {};
    const int rc = links == Links::Refuse ? ::lstat(path.c_str(), &st) : ::stat(path.c_str(), &st);
    if (rc != 0) {
        const int e = errno;
        // Only ENOENT counts as missing. Any other failure, such as a parent that is not a folder,
        // is a refusal, so callers don't mistake it for an absent file.
        if (e == ENOENT) return Fail(FileRead::Status::Missing, path, "no such file");
        return Fail(FileRead::Status::Refused, path, std::string("cannot be looked at (") + std::strerror(e) + ")");
    }
    return Kind(path, st, links);
}

int OpenRegularFile(const std::string& path, int flags, Links links, FileRead& result) {
    // First by the name, so that a pipe or a device is never opened at all (opening one can block or
    // act); then on the descriptor, so that a name swapped in between changes nothing.
    result = CheckRegularOrAbsent(path, links);
    if (result.status == FileRead::Status::Refused) return -1;
    // A missing file may go on when O_CREAT is set, since the open below will make it.
    if (result.status == FileRead::Status::Missing && !(flags & O_CREAT)) return -1;
    result = {};
    int fd = -1;
    // O_NONBLOCK keeps a pipe swapped in after the check from blocking a read-only open. The mode
    // 0644 matters only when the file is created.
    do fd = ::open(path.c_str(), flags | O_NONBLOCK | O_CLOEXEC | O_NOCTTY | (links == Links::Refuse ? O_NOFOLLOW : 0), 0644);
    while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        // Saved at once, because building the message strings may change errno.
        const int e = errno;
        if (e == ENOENT) result = Fail(FileRead::Status::Missing, path, "no such file");
        else if (e == ELOOP && links == Links::Refuse) result = Fail(FileRead::Status::Refused, path, "is a symbolic link, not a regular file");
        else result = Fail(FileRead::Status::Refused, path, std::string("cannot be opened (") + std::strerror(e) + ")");
        return -1;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        result = Fail(FileRead::Status::Refused, path, std::string("cannot be opened (") + std::strerror(errno) + ")");
    } else {
        // A descriptor refers to the opened file and not to a link, so Follow loses nothing:
        // O_NOFOLLOW has already refused links where asked.
        result = Kind(path, st, Links::Follow);
    }
    if (!result) {
        ::close(fd);
        return -1;
    }
    return fd;
}

FileRead ReadWholeFile(const std::string& path, size_t cap, std::string& out, Links links) {
    FileRead r;
    // Clears the output on failure, so a caller never gets part of a file.
    auto fail = [&](FileRead::Status s, const std::string& why) {
        r = Fail(s, path, why);
        out.clear();
        return r;
    };
    out.clear();
    int fd = OpenRegularFile(path, O_RDONLY, links, r);
    if (fd < 0) {
        // Rewords the opener's message for a reader: "cannot be opened (Permission denied)"
        // becomes "cannot be read (Permission denied)". It matches on that prefix, so the two
        // texts must change together.
        if (r.status == FileRead::Status::Refused && r.reason.starts_with("cannot be opened"))
            r = Fail(r.status, path, "cannot be read" + r.reason.substr(std::string("cannot be opened").size()));
        return r;
    }
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};
    struct stat st {};
    if (::fstat(fd, &st) != 0) return fail(FileRead::Status::Refused, std::string("cannot be read (") + std::strerror(errno) + ")");
    const auto tooLarge = [&](unsigned long long size) {
        return fail(FileRead::Status::Refused, std::to_string(size) + " bytes, more than the " + std::to_string(cap) +
                                                   " allowed");
    };
    if (static_cast<unsigned long long>(st.st_size) > cap) return tooLarge(static_cast<unsigned long long>(st.st_size));
    out.clear();
    // Reserved only after the size check, so the reported size can't ask for more than the cap.
    out.reserve(static_cast<size_t>(st.st_size));
    // Up to one byte past the cap: a file that grows while it is read is refused as well.
    char buf[1 << 16];
    while (out.size() <= cap) {
        ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return fail(FileRead::Status::Refused, std::string("cannot be read (") + std::strerror(errno) + ")");
        // End of file decides the length, not the size reported earlier, so a file that shrank is
        // returned as it now is.
        if (n == 0) break;
        out.append(buf, static_cast<size_t>(n));
    }
    if (out.size() > cap) return tooLarge(out.size());
    return r;
}

}  // namespace hf
