#include "docsinboxegaisservice.h"

DocsInBoxEgaisService::DocsInBoxEgaisService(QObject *parent) : IDocsInBoxEgaisService(parent) {}

void DocsInBoxEgaisService::run() {}

void DocsInBoxEgaisService::stop() {}
