/*
 * Registers the two fields of a monster record under their stored names.
 */
#include "game/data/MonsterData.h"

#include "engine/core/GameObject.h"

namespace hf {

void MonsterData::Describe(Fields<MonsterData>& f) { f.Field("Name", &MonsterData::Name).Field("g_Main", &MonsterData::g_Main); }

}  // namespace hf
