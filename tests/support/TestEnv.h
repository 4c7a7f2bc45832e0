#pragma once

#include <QString>
#include <QtGlobal>

// Where things are during a test run (set by tests/support/run_isolated.sh
// and the test registration).
namespace TestEnv {
// The built program folder (executable, trx, Profiles, framework.ini).
QString appDir();
// The project's source tree (fixtures under tests/).
QString sourceDir();
// A folder kept after the run for screenshots and other artefacts.
QString artifactDir();
// Puts a fresh preference store and edition in place for the current HOME.
void resetFramework();
// Sends all of the program's web traffic through the HTTP proxy on
// 127.0.0.1 at port, through the program's own proxy setting, and tells
// the network managers.
void useLocalProxy(quint16 port);
}
