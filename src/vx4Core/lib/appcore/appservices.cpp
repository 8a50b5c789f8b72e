#include "appservices.h"

#include "appcore/iservice.h"

namespace {
template<typename T>
void append(QList<IService *> &list, T *service)
{
    if (service)
        list.append(service);
}
}

QList<IService *> AppServices::toList() const
{
    QList<IService *> list;
    return list;
}
