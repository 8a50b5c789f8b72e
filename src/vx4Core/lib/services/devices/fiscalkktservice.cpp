#include "fiscalkktservice.h"

FiscalKktService::FiscalKktService(QObject *parent) : IFiscalKktService(parent) {}

void FiscalKktService::run() {}

void FiscalKktService::stop() {}
