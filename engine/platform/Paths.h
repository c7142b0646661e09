#pragma once
// Where the program finds its content and keeps the player's data. A platform without a home
// directory or a source tree (a phone, a browser) registers its own, as the desktop does
// (backend/desktop); the fallback finds the content and keeps no data folder.
#include <memory>
#include <string>

#include "engine/platform/Services.h"

namespace hf {

class Paths : public Service {
public:
    // The content folder used when none is given.
    virtual std::string ContentDirectory() const = 0;
    // The folder of the preference store, created if missing; empty when the platform knows none
    // (the store then keeps values in memory for the run).
    virtual std::string DataDirectory() const = 0;

    static std::unique_ptr<Paths> Fallback(World& world);
};

}  // namespace hf
