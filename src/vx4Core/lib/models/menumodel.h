#pragma once

#include "entities/menu.h"
#include "models/entitylistmodel.h"

// The active menu positions not marked deleted, in display order, with an
// index from id to row. The stop-list and favourite flows store a changed
// position through insert(). Roles are reached by number only.
class MenuModel : public EntityListModel<Menu>
{
    Q_OBJECT
public:
    explicit MenuModel(QObject *parent = nullptr);

    // The position with that id, or a default Menu (empty uuid).
    Menu getById(int id) const;

public Q_SLOTS:
    // Stores the position, then on the GUI thread overwrites its row (drops
    // it when deleted_at is set) or appends it. Called off the GUI thread
    // the statement runs at once in the caller's transaction; the future
    // finishes once the rows hold the change. A failed store is logged,
    // leaves the rows as they were and fails the future.
    VoidFuture insert(const Menu &menu);
    // The rows' part of insert() for a position already stored: overwrites
    // its row (drops it when deleted_at is set) or appends it. GUI thread
    // only.
    void showRow(const Menu &menu);

private:
    // Forgets the id and moves the rows after its row up by one.
    static void removeFromIndex(EntityRows<Menu> &rows, int id);
};
