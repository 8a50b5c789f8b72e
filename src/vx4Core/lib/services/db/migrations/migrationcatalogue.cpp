#include "migrationcatalogue.h"

#include "cumulativemigration/cumulativemigration.h"
#include "initmigration.h"
#include "acquiringmigration.h"
#include "dxbxmigration.h"
#include "mqttsyncmigration.h"
#include "menufavoritemigration.h"
#include "dxbxmarkingmigration.h"
#include "menustoppedfavoritefields.h"
#include "orderdeliverymigration.h"
#include "paymenttransactionmigration.h"
#include "updatedbysyncmigration.h"
#include "orderscreenappmigration.h"
#include "writeoffreceiptitemmigration.h"
#include "promoimagemigration.h"
#include "recipechangeaddmigration.h"
#include "receiptitemnomenclatureuuid.h"
#include "kkttaskmigration.h"
#include "clienttotalspentmigration.h"
#include "kktbyuseridmigration.h"
#include "warehousemigration.h"
#include "barcodenomenclaturemigration.h"
#include "warehousesuppliermigration.h"
#include "sortmenucategoriesmigration.h"
#include "discountbirhdaymigration.h"
#include "maxbonusmenumigration.h"
#include "receiptsmanualmigration.h"
#include "legalentityuuidmenumigration.h"
#include "nomenclaturescalemigration.h"
#include "tspiotmigration.h"
#include "discountordermigration.h"
#include "writeoffreasonmigration.h"
#include "discountreplenishmenwithexpensemigration.h"
#include "departmentscolormigration.h"
#include "receiptitemstatusatmigration.h"
#include "bookingtablemigration.h"
#include "flowcommandshashmigration.h"
#include "barcoderecipeuuidmigration.h"
#include "printtaskmigration.h"
#include "receiptitemminpricemigration.h"
#include "nplusdiscountmigration.h"
#include "discountparentitemmigration.h"
#include "schemacleanupmigration.h"
#include "receiptshiftuuidmigration.h"
#include "remotetaskmigration.h"
#include "remoteprintertaskmigration.h"
#include "maxlogsmigration.h"
#include "recipechangesortpositionmigration.h"
#include "menuisagerestrictedmigration.h"
#include "barcodetruesignmigration.h"
#include "recipechangesizestepqtymigration.h"
#include "queueindexesmigration.h"

namespace {
template<typename... Migrations>
std::vector<std::unique_ptr<IMigration>> makeAll()
{
    std::vector<std::unique_ptr<IMigration>> list;
    list.reserve(sizeof...(Migrations));
    (list.push_back(std::make_unique<Migrations>()), ...);
    return list;
}
}

std::vector<std::unique_ptr<IMigration>> pointMigrations()
{
    return makeAll<InitMigration,
                   AcquiringMigration,
                   DxbxMigration,
                   MqttSyncMigration,
                   MenuFavoriteMigration,
                   DxbxMarkingMigration,
                   MenuStoppedFavoriteFields,
                   OrderDeliveryMigration,
                   PaymentTransactionMigration,
                   UpdatedBySyncMigration,
                   OrderScreenAppMigration,
                   WriteOffReceiptItemMigration,
                   PromoImageMigration,
                   RecipeChangeAddMigration,
                   ReceiptItemNomenclatureUuid,
                   KktTaskMigration,
                   ClientTotalSpentMigration,
                   KktByUserIdMigration,
                   WarehouseMigration,
                   BarcodeNomenclatureMigration,
                   WarehouseSupplierMigration,
                   SortMenuCategoriesMigration,
                   DiscountBirhdayMigration,
                   MaxBonusMenuMigration,
                   ReceiptsManualMigration,
                   LegalEntityUuidMenuMigration,
                   NomenclatureScaleMigration,
                   TsPiotMigration,
                   DiscountOrderMigration,
                   WriteoffReasonMigration,
                   DiscountReplenishmenWithExpenseMigration,
                   DepartmentsColorMigration,
                   ReceiptItemStatusAtMigration,
                   BookingTableMigration,
                   FlowCommandsHashMigration,
                   BarcodeRecipeUuidMigration,
                   PrintTaskMigration,
                   ReceiptItemMinPriceMigration,
                   NPlusDiscountMigration,
                   DiscountParentItemMigration,
                   SchemaCleanupMigration,
                   ReceiptShiftUuidMigration,
                   RemoteTaskMigration,
                   RemotePrinterTaskMigration,
                   MaxLogsMigration,
                   RecipeChangeSortPositionMigration,
                   MenuIsAgeRestrictedMigration,
                   BarcodeTruesignMigration,
                   RecipeChangeSizeStepQtyMigration,
                   QueueIndexesMigration>();
}

std::unique_ptr<IMigration> cumulativeMigration()
{
    return std::make_unique<CumulativeMigration>();
}
