#pragma once
// The headless backend behind the common contract: no window, no player, no clock. Each frame
// steps the World once at the fixed frame time with whatever the script schedules, as fast as it
// goes; the run lasts the frames it is given.
#include "backend/Backend.h"

namespace hf {

class HeadlessBackend : public Backend {
public:
    const char* Name() const override { return "headless"; }

protected:
    bool OpenPlatform(const BackendOptions&, std::string&) override { return true; }
    void AttachPlatform(World&) override {}
    bool PollInput(std::vector<InputEvent>&) override { return true; }
    void Present() override {}
    void ClosePlatform() override {}
};

}  // namespace hf
