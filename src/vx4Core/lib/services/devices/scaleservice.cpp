#include "scaleservice.h"

ScaleService::ScaleService(QObject *parent) : IScaleService(parent) {}

void ScaleService::run() {}

void ScaleService::stop() {}
