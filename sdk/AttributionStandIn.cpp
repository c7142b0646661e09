/*
 * Logs each call and appends it to the current table; a new table first gets the rows of the old
 * one, so the sequence carries on.
 */
#include "sdk/AttributionStandIn.h"

#include "engine/core/Log.h"

namespace hf {

void AttributionStandIn::UseTable(std::unique_ptr<AttributionTable> table) {
    if (!table) return;
    for (const AttributionTable::Row& r : table_->All()) table->Append(r.call, r.value);
    table_ = std::move(table);
}

void AttributionStandIn::Record(const std::string& call, const std::string& value) {
    log::Write("Attribution: " + call + (value.empty() ? "" : " " + value));
    table_->Append(call, value);
}

}  // namespace hf
