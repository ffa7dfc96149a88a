#pragma once
// A module's plug by name, and a wire between two plugs, for tests that
// build patches through the document API; both fail the test when the
// plug or the wire is not there.
#include <gtest/gtest.h>

#include <string>

#include "document/modules/cug.h"
#include "document/modules/plug2.h"

namespace kv::test {

// The plug of a module by name; fails the test when there is none.
inline CPlug2* PlugOf(CUG* module, const std::string& name) {
    CPlug2* plug = module->FindPlugByName(name);
    EXPECT_NE(plug, nullptr) << "no plug " << name;
    return plug;
}

// Connects the two plugs; fails the test when no wire is made.
inline void Wire(CPlug2* from, CPlug2* to) { ASSERT_NE(from->ConnectTo(to), nullptr); }

}  // namespace kv::test
