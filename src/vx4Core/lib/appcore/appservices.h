#pragma once

#include <QList>

class IService;
class DBService;
class ENVService;
class BackSyncDBService;
namespace Kkt { class Service; }
namespace Printing { class PrintService; }
class CashdrawService;
class FiscalKktService;
class CodeCheckService;
class RotationDBService;
class LogService;
class VXApiService;
class MathCoreService;
class ScanService;
class ScaleService;
class AcquiringService;
class BusinessAccessService;
class UserAccessService;
class CrashDumpService;
class LogicService;
class DocsInBoxEgaisService;
class DocsInBoxMarkingService;
class OrderScreenAppService;
class UpdateTerminalService;
class LocalSyncDBService;
class MaxAgeCheckService;

// The services AppCore owns, handed to every flow and command. Filled once by
// AppCore's constructor; the pointers are not owned and never change.
// A field stays null until its service is part of the core.
struct AppServices
{
    DBService *dbService = nullptr;
    ENVService *envService = nullptr;
    BackSyncDBService *backSyncDBService = nullptr;
    Kkt::Service *kktService = nullptr;
    Printing::PrintService *printService = nullptr;
    CashdrawService *cashdrawService = nullptr;
    FiscalKktService *fiscalKktService = nullptr;
    CodeCheckService *codeCheckService = nullptr;
    RotationDBService *rotationDBService = nullptr;
    LogService *logService = nullptr;
    VXApiService *apiService = nullptr;
    MathCoreService *mathCoreService = nullptr;
    ScanService *scanService = nullptr;
    ScaleService *scaleService = nullptr;
    AcquiringService *acquiringService = nullptr;
    BusinessAccessService *businessAccessService = nullptr;
    UserAccessService *userAccessService = nullptr;
    CrashDumpService *crashDumpService = nullptr;
    LogicService *logicService = nullptr;
    DocsInBoxEgaisService *docsInBoxEgaisService = nullptr;
    DocsInBoxMarkingService *docsInBoxMarkingService = nullptr;
    OrderScreenAppService *orderScreenAppService = nullptr;
    UpdateTerminalService *updateTerminalService = nullptr;
    LocalSyncDBService *localSyncDBService = nullptr;
    MaxAgeCheckService *maxAgeCheckService = nullptr;

    // The services of the record as IService, in field order (null fields
    // are left out).
    QList<IService *> toList() const;
};
