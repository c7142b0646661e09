#include "engine/core/FileWrite.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>

namespace hf {

namespace fs = std::filesystem;

namespace {
std::string Why(const std::string& path, int e) { return path + ": " + std::strerror(e); }

// A new temporary file in `dir` holding `bytes`; its path, or "" with `error`.
std::string WriteTemporary(const std::string& dir, std::string_view bytes, std::string& error) {
    std::string tmpl = (fs::path(dir.empty() ? "." : dir) / ".holdfire-XXXXXX").string();
    int fd = ::mkstemp(tmpl.data());  // O_EXCL: a name that exists, link or not, is never opened
    if (fd < 0) {
        error = Why(tmpl, errno);
        return {};
    }
    ::fchmod(fd, 0644);
    const char* p = bytes.data();
    size_t left = bytes.size();
    while (left > 0) {
        ssize_t n = ::write(fd, p, left);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            error = Why(tmpl, n < 0 ? errno : ENOSPC);
            ::close(fd);
            ::unlink(tmpl.c_str());
            return {};
        }
        p += n;
        left -= static_cast<size_t>(n);
    }
    if (::close(fd) != 0) {
        error = Why(tmpl, errno);
        ::unlink(tmpl.c_str());
        return {};
    }
    return tmpl;
}
}  // namespace

bool ReplaceFile(const std::string& path, std::string_view bytes, std::string& error) {
    const std::string tmp = WriteTemporary(fs::path(path).parent_path().string(), bytes, error);
    if (tmp.empty()) return false;
    // rename() replaces a link at `path` by the file itself; it does not write where the link points.
    if (::rename(tmp.c_str(), path.c_str()) != 0) {
        error = Why(path, errno);
        ::unlink(tmp.c_str());
        return false;
    }
    return true;
}

std::string WriteNumberedFile(const std::string& dir, const std::string& stem, const std::string& ext,
                              std::string_view bytes, std::string& error) {
    const std::string tmp = WriteTemporary(dir, bytes, error);
    if (tmp.empty()) return {};
    for (int n = 1; n < 100000; ++n) {
        const std::string to = (fs::path(dir) / (stem + std::to_string(n) + ext)).string();
        struct stat st {};
        if (::lstat(to.c_str(), &st) == 0) continue;  // taken, also by a link that leads nowhere
        // link() never replaces: a name taken since the look above is passed over too.
        if (::link(tmp.c_str(), to.c_str()) == 0) {
            ::unlink(tmp.c_str());
            return to;
        }
        if (errno == EEXIST) continue;
        // A file system without hard links: the look above is then the only guard.
        if (errno == EPERM || errno == ENOTSUP || errno == EOPNOTSUPP || errno == ENOSYS) {
            if (::rename(tmp.c_str(), to.c_str()) == 0) return to;
        }
        error = Why(to, errno);
        ::unlink(tmp.c_str());
        return {};
    }
    ::unlink(tmp.c_str());
    error = (fs::path(dir) / (stem + "N" + ext)).string() + ": every number is taken";
    return {};
}

}  // namespace hf
