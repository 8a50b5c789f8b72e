#include "bluetoothmenusearch.h"

#include "settings/settingstree.h"
#include "settings/vxrecursivesettingsmodel.h"

BluetoothMenuSearch::BluetoothMenuSearch(VXRecursiveSettingsModel *model, const QString &menuName,
                                         Mapper mapper, QObject *parent)
    : QObject(parent), m_model(model), m_menuName(menuName), mapper(std::move(mapper))
{
    connect(&m_scanner, &VxBluetoothScanner::deviceDiscovered, this,
            &BluetoothMenuSearch::onDeviceDiscovered);
    connect(&m_scanner, &VxBluetoothScanner::finished, this, &BluetoothMenuSearch::onFinished);
    connect(&m_scanner, &VxBluetoothScanner::errorOccurred, this, &BluetoothMenuSearch::onError);
}

ASetting *BluetoothMenuSearch::item() const
{
    return m_model ? m_model->root().findSetting(m_menuName) : nullptr;
}

void BluetoothMenuSearch::start()
{
    if (ASetting *setting = item()) {
        setting->clearOptions();
        setting->setIsLoading(true);
    }
    m_keysSeen.clear();
    m_scanner.start();
}

void BluetoothMenuSearch::stop()
{
    m_scanner.stop();
    endLoading();
}

void BluetoothMenuSearch::onDeviceDiscovered(const BluetoothDevice &device)
{
    ASetting *setting = item();
    if (!setting || device.name.isEmpty())
        return;
    const QString key = device.key();
    if (m_keysSeen.contains(key))
        return;
    m_keysSeen.insert(key);
    setting->addOptionMenu(device.name, mapper ? mapper(device) : QVariant(device.name));
    m_model->refreshOnlyVariantsRows();
}

void BluetoothMenuSearch::onFinished()
{
    endLoading();
}

void BluetoothMenuSearch::onError()
{
    if (ASetting *setting = item())
        setting->setErrorText(tr("Не удалось просканировать устройства"));
    endLoading();
}

void BluetoothMenuSearch::endLoading()
{
    if (ASetting *setting = item()) {
        setting->setIsLoading(false);
        m_model->refreshOnlyVariantsRows();
    }
}
