#pragma once

#include <QByteArray>
#include <QtGlobal>

// Sets what ctest sets for every test where it is missing, so that a test
// program run by hand keeps to loopback too: no beacon announcing itself on
// a real network, peer servers listening on 127.0.0.1 only, no update check
// going to the real host. A test that wants discovery lifts the first and
// names the loopback broadcast address as the beacon's target, which keeps
// the beacon on; programs a test starts inherit all three.
inline void keepTestsOnLoopback()
{
    const auto setIfMissing = [](const char *name, const QByteArray &value) {
        if (!qEnvironmentVariableIsSet(name))
            qputenv(name, value);
    };
    if (!qEnvironmentVariableIsSet("VX4_BEACON_TARGETS"))
        setIfMissing("VX4_BEACON_OFF", "1");
    setIfMissing("VX4_PEER_BIND", "127.0.0.1");
    setIfMissing("VX4_UPDATE_ORIGIN", "https://127.0.0.1:9");
}
