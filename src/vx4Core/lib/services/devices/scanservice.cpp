#include "scanservice.h"

ScanService::ScanService(QObject *parent) : IService(parent) {}

void ScanService::run() {}

void ScanService::stop() {}
