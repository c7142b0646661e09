// The stand-in attribution table in the web build, which has no SQLite: the rows stay in memory for
// the visit.
#include "engine/store/AttributionTable.h"

namespace hf {

std::unique_ptr<AttributionTable> AttributionTable::Open(const std::string&, bool) {
    return std::unique_ptr<AttributionTable>(new AttributionTable());
}

AttributionTable::~AttributionTable() = default;

void AttributionTable::Persist(const std::string&, const std::string&) {}

}  // namespace hf
