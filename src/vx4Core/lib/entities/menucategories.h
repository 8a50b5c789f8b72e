#pragma once

#include "entities/baseentity.h"

// One category of the menu tree.
class MenuCategories : public BaseEntity
{
public:
    static const QString TABLE_NAME;

    int id = 0;
    QString uuid;
    int parent_id = 0;
    QString name;
    QString image;
    QString icon;
    QString icon_color;
    QString background_color;
    int sort_position = 0;
    qint64 created_at = 0;
    qint64 updated_at = 0;
    qint64 deleted_at = 0;

    QString tableName() const override { return TABLE_NAME; }
    void fromQuery(const QSqlQuery &query) override;
    bool isValid() const override { return id != 0; }
};
