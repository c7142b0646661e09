#pragma once
// Stand-in for the attribution SDK: every call is one log line and one row of its table
// (AttributionTable, in the preference database once the app hands it one; in memory before).
#include <memory>
#include <string>

#include "engine/platform/Attribution.h"
#include "engine/store/AttributionTable.h"

namespace hf {

class AttributionStandIn : public Attribution {
public:
    AttributionStandIn() : table_(AttributionTable::Open("")) {}

    // The rows recorded so far in memory go into `table` first.
    void UseTable(std::unique_ptr<AttributionTable> table);
    const AttributionTable& Table() const { return *table_; }

    void InitPlugin() override { Record("initPlugin", ""); }
    void SetLogLevel(int level) override { Record("setLogLevel", std::to_string(level)); }
    void EnableDeferredDeeplink() override { Record("enableDeferredDeeplink", ""); }
    void SetCallbackHandler(const std::string& objectName) override { Record("setCallbackHandler", objectName); }
    void SetEventUploadCountInterval(int count) override { Record("setEventUploadCountInterval", std::to_string(count)); }
    void SetEventUploadTimeInterval(int seconds) override { Record("setEventUploadTimeInterval", std::to_string(seconds)); }
    void CustomEvent(const std::string& name) override { Record("customEvent", name); }
    void StartSession() override { Record("startSession", ""); }
    void EndSession() override { Record("endSession", ""); }

private:
    void Record(const std::string& call, const std::string& value);
    std::unique_ptr<AttributionTable> table_;
};

}  // namespace hf
