#pragma once

#include "flows/iflow.h"

// Toggles one menu position in and out of the favourites.
class ChangeFavoriteMenuFlow : public IFlow
{
public:
    ChangeFavoriteMenuFlow(AppEnv *env, const AppServices &services, QJsonObject args);

    // [] on success, [message, description] when the position is missing or
    // the write failed.
    QFuture<QList<QJSValue>> run() override;

private:
    int m_menuId = 0;
};
