#pragma once

#include "shared/exceptions.h"

// A business-rule failure named by a small code.
class VXException : public AppException
{
public:
    explicit VXException(int code);

    void raise() const override { throw *this; }
    VXException *clone() const override { return new VXException(*this); }
    QString message() const override;
    QString description() const override;

    int code() const { return m_code; }

private:
    int m_code;
};
