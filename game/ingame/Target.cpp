/*
 * Registers the weak-spot flag under its field name; nothing else runs.
 */
#include "game/ingame/Target.h"

namespace hf {

void Target::Describe(Fields<Target>& f) { f.Field("b_Critical", &Target::b_Critical); }

}  // namespace hf
