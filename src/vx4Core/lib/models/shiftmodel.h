#pragma once

#include "entities/shift.h"
#include "models/entitylistmodel.h"

// Every shift of the point, highest number first as loaded, and the path by
// which the shift flows store a shift: insert() writes it and merges it into
// the rows in one call.
class ShiftModel : public EntityListModel<Shift>
{
    Q_OBJECT
public:
    explicit ShiftModel(QObject *parent = nullptr);

    // The first general shift in row order; a Shift with an empty uuid when
    // there is none.
    Shift lastGeneralShift() const;
    Shift getByUuid(const QString &uuid) const;
    int indexOfUuid(const QString &uuid) const;
    // Merges shifts that are stored already into the rows, as insert() does
    // once its statement has run: for a flow that stores them in its own
    // transaction and shows them only after the commit. GUI thread only.
    void merge(const QList<Shift> &shifts);

public Q_SLOTS:
    // Store the shifts (one statement for a list), then merge them into the
    // rows on the GUI thread: a row with the same uuid is overwritten, a new
    // shift goes to row 0. Called off the GUI thread the statement runs at
    // once in the caller's transaction; the future finishes once the rows
    // hold the shifts. A failed store is logged, leaves the rows as they
    // were and fails the future.
    VoidFuture insert(const QList<Shift> &shiftList);
    VoidFuture insert(const Shift &shift);

private:
    VoidFuture mergeWhenStored(QFuture<void> stored, const QList<Shift> &shifts);
};
