#include "changefavoritemenuflow.h"

#include "appcore/appenv.h"
#include "entities/menu.h"
#include "flows/boundinsert.h"
#include "flows/flowfactory.h"
#include "logic/logicservice.h"
#include "shared/exceptions.h"

#include <QCoreApplication>
#include <QDateTime>

VX_REGISTER_FLOW("change_favorite_menu_flow", ChangeFavoriteMenuFlow)

namespace {
QString favoriteMenuTr(const char *text)
{
    return QCoreApplication::translate("ChangeFavoriteMenuFlow", text);
}
}

ChangeFavoriteMenuFlow::ChangeFavoriteMenuFlow(AppEnv *env, const AppServices &services,
                                               QJsonObject args)
    : IFlow(env, services, std::move(args), QString()),
      m_menuId(m_args.integer(QStringLiteral("menu_id")))
{
}

QFuture<QList<QJSValue>> ChangeFavoriteMenuFlow::run()
{
    return runInFrame(VX_FLOW_SITE(), "[FLOW][CHANGEFAVORITEMENU]", [this](FlowFrame &frame) {
        Menu menu = m_logic->menu(m_menuId).menu().result();
        if (menu.id == 0)
            throw TextException(favoriteMenuTr("Позиция меню не найдена"), QString());

        const qint64 now = QDateTime::currentSecsSinceEpoch();
        if (menu.is_favorite) {
            menu.set_is_favorite(false);
            menu.set_favorite_at(0);
            menu.set_favorite_by(0);
        } else {
            menu.set_is_favorite(true);
            menu.set_favorite_at(now);
            menu.set_favorite_by(m_env->currentUser.get().id);
        }
        menu.set_updated_at(now);
        BoundInsert::insert(frame, menu);
        frame.journal(menu);
        frame.changed(Menu::TABLE_NAME);
        MenuModel *model = &m_env->menuModel;
        frame.afterCommitOn(model, [model, menu] { model->showRow(menu); });
        return QList<QJSValue>();
    });
}
