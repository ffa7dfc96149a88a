#pragma once
// One module of every built-in type a user can insert and this build can
// play, in one patch: for tests that must hold for every unit at once
// (loading a damaged document, allocation in steady state, saving and
// reloading). The module database must be attached and the built-in
// families registered.
#include <string>
#include <vector>

#include "document/modules/cug.h"
#include "engine/registry/module_info.h"
#include "tests/document/support/patch_document.h"

namespace kv::test {

// The built-in types of the patch, in type-table order: every type of the
// database that makes a unit and a plain document module (no container, no
// panel decoration), is offered to users (not hidden, not a container's IO
// module) and is not named in `left_out`.
std::vector<Module_Info*> EveryModuleTypes(const std::vector<std::string>& left_out = {});

// Adds one module of each type of EveryModuleTypes(left_out) to the patch's
// plug-in container, named after its type. Host audio input 1 feeds every
// audio input and host MIDI input every MIDI input; every audio output goes
// to host output 1 and every MIDI output to the host's MIDI out (where the
// wiring rules take it). Answers the modules added, in type order.
std::vector<CUG*> AddEveryModule(PatchDocument& patch, const std::vector<std::string>& left_out = {});

}  // namespace kv::test
