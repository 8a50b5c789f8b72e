#pragma once

#include "shared/exceptions.h"

// A failed update step; the code says which kind:
// -2 damaged archives, -3 no connection, -4 a file that cannot be written.
class UpdaterException : public AppException
{
public:
    explicit UpdaterException(int code) : code(code) {}
    void raise() const override { throw *this; }
    UpdaterException *clone() const override { return new UpdaterException(*this); }
    QString message() const override;
    QString description() const override;

    int code = 0;
};
