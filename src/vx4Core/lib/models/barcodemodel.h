#pragma once

#include "entities/barcode.h"
#include "models/entitylistmodel.h"

#include <functional>

// The barcodes of menu positions not marked deleted, for finding the
// position of a scanned code.
class BarcodeModel : public EntityListModel<Barcode>
{
    Q_OBJECT
public:
    explicit BarcodeModel(QObject *parent = nullptr);

    // The first barcode that the parsed code matches, by the code type's own
    // rule `Code::sameCode(code, storedBytes)`; an invalid Barcode when none.
    template<typename Code>
    Barcode getByBarcode(const Code &code) const
    {
        return firstMatching(
            [&code](const QByteArray &stored) { return Code::sameCode(code, stored); });
    }
    Barcode firstMatching(const std::function<bool(const QByteArray &)> &matches) const;
    Barcode getById(int id) const;
};
