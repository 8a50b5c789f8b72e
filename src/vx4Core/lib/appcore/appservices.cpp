#include "appservices.h"

#include "logic/logicservice.h"
#include "services/businessaccess/businessaccessservice.h"
#include "services/db/dbservice.h"
#include "services/devices/acquiringservice.h"
#include "services/devices/cashdrawservice.h"
#include "services/devices/codecheckservice.h"
#include "services/devices/docsinboxegaisservice.h"
#include "services/devices/docsinboxmarkingservice.h"
#include "services/devices/fiscalkktservice.h"
#include "services/devices/kktservice.h"
#include "services/devices/orderscreenappservice.h"
#include "services/devices/printservice.h"
#include "services/devices/scaleservice.h"
#include "services/devices/scanservice.h"
#include "services/env/envservice.h"
#include "services/logs/logservice.h"
#include "services/mathcore/mathcoreservice.h"
#include "services/maxagecheck/maxagecheckservice.h"
#include "services/rotationdb/rotationdbservice.h"
#include "services/syncdb/backsyncdbservice.h"
#include "services/useraccess/useraccessservice.h"
#include "services/vxapi/vxapiservice.h"

namespace {
void append(QList<IService *> &list, IService *service)
{
    if (service)
        list.append(service);
}
}

QList<IService *> AppServices::toList() const
{
    QList<IService *> list;
    append(list, dbService);
    append(list, envService);
    append(list, backSyncDBService);
    append(list, kktService);
    append(list, printService);
    append(list, cashdrawService);
    append(list, fiscalKktService);
    append(list, codeCheckService);
    append(list, rotationDBService);
    append(list, logService);
    append(list, apiService);
    append(list, mathCoreService);
    append(list, scanService);
    append(list, scaleService);
    append(list, acquiringService);
    append(list, businessAccessService);
    append(list, userAccessService);
    append(list, logicService);
    append(list, docsInBoxEgaisService);
    append(list, docsInBoxMarkingService);
    append(list, orderScreenAppService);
    append(list, maxAgeCheckService);
    return list;
}
