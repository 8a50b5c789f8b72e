#include "changestoplistmenuflow.h"

#include "appcore/appenv.h"
#include "entities/menu.h"
#include "flows/boundinsert.h"
#include "flows/flowfactory.h"
#include "flows/flowresult.h"
#include "logic/logicservice.h"
#include "shared/logging.h"

#include <QDateTime>
#include <QJsonArray>
#include <QtConcurrent/QtConcurrentRun>

VX_REGISTER_FLOW("change_stop_list_menu_flow", ChangeStoplistMenuFlow)

ChangeStoplistMenuFlow::ChangeStoplistMenuFlow(AppEnv *env, const AppServices &services,
                                               QJsonObject args)
    : IFlow(env, services, std::move(args), QString()),
      m_comment(m_args.text(QStringLiteral("comment")))
{
    const QJsonArray ids = m_args.array(QStringLiteral("menu_ids"));
    for (const QJsonValue &id : ids)
        m_menuIds.append(id.toInt(0));
}

QFuture<QList<QJSValue>> ChangeStoplistMenuFlow::run()
{
    const FlowSite site = VX_FLOW_SITE();
    return QtConcurrent::run(QThreadPool::globalInstance(), [this, site] {
        const qint64 now = QDateTime::currentSecsSinceEpoch();
        const int userId = m_env->currentUser.get().id;
        for (const int id : std::as_const(m_menuIds)) {
            const QList<QJSValue> result = FlowFrame::execute(
                m_env, site, "[FLOW][CHANGESTOPLISTMENU]", [&](FlowFrame &frame) {
                    Menu menu = m_logic->menu(id).menu().result();
                    if (menu.id == 0) {
                        VX_WARNING("[FLOW][CHANGESTOPLISTMENU] op=toggle status=skipped menu_id="
                                   << id << " msg=unknown menu position");
                        return QList<QJSValue>();
                    }
                    if (menu.is_stopped) {
                        menu.set_is_stopped(false);
                        menu.set_stopped_comment(QStringLiteral(""));
                        menu.set_stopped_at(0);
                        menu.set_stopped_by(0);
                    } else {
                        menu.set_is_stopped(true);
                        menu.set_stopped_comment(m_comment);
                        menu.set_stopped_at(now);
                        menu.set_stopped_by(userId);
                    }
                    menu.set_updated_at(now);
                    BoundInsert::insert(frame, menu);
                    frame.journal(menu);
                    frame.changed(Menu::TABLE_NAME);
                    MenuModel *model = &m_env->menuModel;
                    frame.afterCommitOn(model, [model, menu] { model->showRow(menu); });
                    return QList<QJSValue>();
                });
            if (FlowResult(result).isFailure())
                return result;
        }
        return QList<QJSValue>();
    });
}
