#pragma once

#include "settingstree.h"

#include <QAbstractListModel>

// Shows a tree of settings as a flat list: each setting, then the settings of
// the option menu its current value chooses, recursively. Others (a device
// search) change the tree while it is shown, so rows are kept as paths into
// the tree and resolved on every access, never as references.
class VXRecursiveSettingsModel : public QAbstractListModel
{
    Q_OBJECT
    Q_PROPERTY(EUsefulTypes minUsefulLevel READ minUsefulLevel WRITE setMinUsefulLevel NOTIFY minUsefulLevelChanged)
public:
    enum Roles {
        NameRole = Qt::UserRole + 1,
        ValueRole,
        AdditionalDataRole,
        DataTypeRole,
        OptionsRole,
        LevelRole,
        IsTitleRole,
        IsRequiredRole,
        CommentRole,
        ErrorTextRole,
        IsLoadingRole,
        OnlyVariantsRole,
        WidgetTypeRole,
    };

    explicit VXRecursiveSettingsModel(const AMenu &menu = AMenu(), QObject *parent = nullptr);

    Q_INVOKABLE AMenu settings() const { return m_root; }
    Q_INVOKABLE void setSettings(const AMenu &newSettings);

    EUsefulTypes minUsefulLevel() const { return m_minUsefulLevel; }
    void setMinUsefulLevel(EUsefulTypes level);

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role) override;
    QHash<int, QByteArray> roleNames() const override;

    void clearErrors();
    void refreshOnlyVariantsRows();
    bool setSettingValue(const QString &realName, const QVariant &value);
    // The tree, for callers that change settings in place (then ask for
    // refreshOnlyVariantsRows or a rebuild).
    AMenu &root() { return m_root; }

Q_SIGNALS:
    void minUsefulLevelChanged();
    void settingValueChanged(const QString &name, const QVariant &value);

protected:
    void rebuildRows();
    EUsefulTypes m_minUsefulLevel = UsefulNormal;

private:
    // One step down the tree: the option menu entered from the previous
    // step's setting (empty at the root), and the index in that menu.
    struct Step {
        QString option;
        int index = 0;
    };
    using Path = QList<Step>;

    void collectRows(const AMenu &menu, const Path &prefix, const QString &option);
    const ASetting *resolve(int row) const;
    ASetting *resolve(int row);

    AMenu m_root;
    QList<Path> m_rows;
};
