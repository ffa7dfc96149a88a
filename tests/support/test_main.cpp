// The main of every test executable: the built-in module families bind
// their classes first, the way the plug-in does when a host loads it.
#include <gtest/gtest.h>

#include "builtin/builtin_modules.h"

int main(int argc, char** argv) {
    kv::RegisterBuiltinModules();
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
