// The part of the test environment that needs the framework.
#include "TestEnv.h"

#include "OxConfig.h"
#include "OxPref.h"

void TestEnv::resetFramework()
{
    OxPref::resetForTesting();
    OxConfig::reload();
}
