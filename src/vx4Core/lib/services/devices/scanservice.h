#pragma once

#include "appcore/iservice.h"

// The barcode scanner. The queue display has none, so the service does
// nothing; it exists so flows find a service behind every field.
class ScanService : public IService
{
    Q_OBJECT
public:
    explicit ScanService(QObject *parent = nullptr);

public Q_SLOTS:
    void run() override;
    void stop() override;
};
