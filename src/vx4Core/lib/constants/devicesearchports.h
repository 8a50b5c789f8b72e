#pragma once

#include <QList>

// Ports the network device search probes, by kind of device. A port that
// answers is named by the first list (in this order) that holds it.
namespace DeviceSearchPorts {
extern const QList<int> KKT;
extern const QList<int> PRINTER;
extern const QList<int> SCALES; // no port is known to identify scales
extern const QList<int> ACQUIRING;
}
