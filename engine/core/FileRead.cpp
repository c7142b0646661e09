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
}  // namespace

FileRead ReadWholeFile(const std::string& path, size_t cap, std::string& out) {
    FileRead r;
    auto fail = [&](FileRead::Status s, const std::string& why) {
        r.status = s;
        r.reason = why;
        r.error = path + ": " + why;
        out.clear();
        return r;
    };
    // Non-blocking, so that opening a named pipe with no writer returns at once; the kind is then
    // read from what was opened, not from the name, so a link swapped in between changes nothing.
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) {
        int e = errno;
        if (e == ENOENT) return fail(FileRead::Status::Missing, "no such file");
        return fail(FileRead::Status::Refused, std::string("cannot be read (") + std::strerror(e) + ")");
    }
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};
    struct stat st {};
    if (::fstat(fd, &st) != 0) return fail(FileRead::Status::Refused, std::string("cannot be read (") + std::strerror(errno) + ")");
    if (!S_ISREG(st.st_mode)) return fail(FileRead::Status::Refused, KindOf(st.st_mode));
    const auto tooLarge = [&](unsigned long long size) {
        return fail(FileRead::Status::Refused, std::to_string(size) + " bytes, more than the " + std::to_string(cap) +
                                                   " allowed");
    };
    if (static_cast<unsigned long long>(st.st_size) > cap) return tooLarge(static_cast<unsigned long long>(st.st_size));
    out.clear();
    out.reserve(static_cast<size_t>(st.st_size));
    // Up to one byte past the cap: a file that grows while it is read is refused as well.
    char buf[1 << 16];
    while (out.size() <= cap) {
        ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return fail(FileRead::Status::Refused, std::string("cannot be read (") + std::strerror(errno) + ")");
        if (n == 0) break;
        out.append(buf, static_cast<size_t>(n));
    }
    if (out.size() > cap) return tooLarge(out.size());
    return r;
}

}  // namespace hf
