#pragma once
// The desktop's system browser: the desktop's opener (xdg-open) started directly, without a shell,
// with the address as its one argument, so nothing in the address is read as a command. The frame
// does not wait for it; finished openers are reaped at the next open and when this goes.
#include <string>
#include <sys/types.h>
#include <vector>

#include "engine/platform/Browser.h"

namespace hf {

class DesktopBrowser : public Browser {
public:
    // `opener` is the program run, looked up on PATH.
    explicit DesktopBrowser(std::string opener = "xdg-open") : opener_(std::move(opener)) {}
    ~DesktopBrowser() override;

    void OpenAddress(const std::string& address) override;

private:
    void Reap();

    std::string opener_;
    std::vector<pid_t> running_;
};

}  // namespace hf
