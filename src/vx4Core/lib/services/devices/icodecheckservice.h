#pragma once

#include "appcore/iservice.h"

#include <QFuture>

class AppEnv;
class Menu;
class MarkCodeParts;
struct TruesignGtin;

// Checks of marking codes, as the core sees them: whether a menu position
// must be sold with a scanned marking code and, at a HoReCa point, the
// marked-goods GTIN of a position. Safe to call from the flows' pool threads:
// it reads the environment only through copies and locked lookups.
class ICodeCheckService : public IService
{
    Q_OBJECT
public:
    explicit ICodeCheckService(AppEnv *env, QObject *parent = nullptr)
        : IService(parent), env(env)
    {
    }

    // A payment object of marked goods, outside a HoReCa point (where no
    // position asks for a marking code at sale).
    bool isMarkedPaymentObject(int paymentObjectId) const;
    // A plain barcode (no serial) scanned for a marked position: the
    // DataMatrix code is needed instead.
    bool requiresMarkCode(const Menu &menu, const MarkCodeParts &parts) const;
    // HoReCa points only: the position's marked GTIN and the stock left under
    // it; an empty answer elsewhere or for unmarked positions.
    QFuture<TruesignGtin> truesignGtin(const Menu &menu) const;

protected:
    AppEnv *env; // not owned
};
