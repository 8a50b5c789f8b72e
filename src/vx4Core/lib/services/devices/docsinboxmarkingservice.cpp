#include "docsinboxmarkingservice.h"

DocsInBoxMarkingService::DocsInBoxMarkingService(QObject *parent) : IService(parent) {}

void DocsInBoxMarkingService::run() {}

void DocsInBoxMarkingService::stop() {}
