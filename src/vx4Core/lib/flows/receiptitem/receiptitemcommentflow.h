#pragma once

#include "flows/iflow.h"

#include <QJsonArray>
#include <QString>

// Sets one comment on the receipt items named by uuid, deleted ones too,
// once the current order may be changed. Writes only that column and its
// time; nothing is recalculated.
class ReceiptItemCommentFlow : public IFlow
{
public:
    ReceiptItemCommentFlow(AppEnv *env, const AppServices &services, QJsonObject args);

    QFuture<QList<QJSValue>> run() override;

private:
    QString m_comment;
    QJsonArray m_uuids;
};
