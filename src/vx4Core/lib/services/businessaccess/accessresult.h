#pragma once

#include <QString>

// The answer of a business rule: allowed, or refused with the text the user
// is shown.
struct AccessResult
{
    QString message; // empty when allowed
    bool allowed = false;
};
