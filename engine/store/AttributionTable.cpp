/*
 * Adds a row to memory first, then to the database when one is open.
 */
#include "engine/store/AttributionTable.h"

namespace hf {

void AttributionTable::Append(const std::string& call, const std::string& value) {
    rows_.push_back({call, value});
    if (db_) Persist(call, value);
}

}  // namespace hf
