#pragma once

#include "viewmodelbase.h"

#include <QList>

// Holds rows of type T (with a QString `uuid`) and applies a freshly loaded
// list by single-row removals, moves and insertions plus one dataChanged per
// kept row, never a reset, so views keep their state and don't flicker.
template<typename T>
class AbstractViewModel : public ViewModelBase
{
public:
    explicit AbstractViewModel(QObject *parent = nullptr) : ViewModelBase(false, parent) {}

    int rowCount(const QModelIndex & = QModelIndex()) const override { return int(m_rows.size()); }
    const QList<T> &rows() const { return m_rows; }

protected:
    void merge(QList<T> fresh)
    {
        m_merging = true;
        removeVanished(fresh);
        for (int i = 0; i < fresh.size(); ++i)
            placeRow(i, fresh.at(i));
        m_merging = false;
    }

    QList<T> m_rows;

private:
    static bool contains(const QList<T> &list, const QString &uuid)
    {
        for (const T &row : list) {
            if (row.uuid == uuid)
                return true;
        }
        return false;
    }

    void removeVanished(const QList<T> &fresh)
    {
        for (int i = int(m_rows.size()) - 1; i >= 0; --i) {
            if (contains(fresh, m_rows.at(i).uuid))
                continue;
            beginRemoveRows({}, i, i);
            m_rows.removeAt(i);
            endRemoveRows();
        }
    }

    void placeRow(int i, const T &row)
    {
        int j = i;
        while (j < m_rows.size() && m_rows.at(j).uuid != row.uuid)
            ++j;
        if (j == m_rows.size()) {
            beginInsertRows({}, i, i);
            m_rows.insert(i, row);
            endInsertRows();
            return;
        }
        if (j != i) {
            beginMoveRows({}, j, j, {}, i);
            m_rows.move(j, i);
            endMoveRows();
        }
        m_rows[i] = row;
        const QModelIndex changed = index(i);
        Q_EMIT dataChanged(changed, changed, {});
    }
};
