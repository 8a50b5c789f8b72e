#include "cashdrawservice.h"

CashdrawService::CashdrawService(QObject *parent) : ICashdrawService(parent) {}

void CashdrawService::run() {}

void CashdrawService::stop() {}
