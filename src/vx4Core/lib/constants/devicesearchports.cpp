#include "constants/devicesearchports.h"

namespace DeviceSearchPorts {
const QList<int> KKT = {5555, 555, 4778};
const QList<int> PRINTER = {9100, 6001};
const QList<int> SCALES;
const QList<int> ACQUIRING = {8888, 4001};
}
