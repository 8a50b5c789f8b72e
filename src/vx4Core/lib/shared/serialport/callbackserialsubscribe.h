#pragma once

#include "shared/serialport/iserialsubscribe.h"

#include <functional>

// A subscriber made of two callables; either may be empty.
struct CallbackSerialSubscribe : public ISerialSubscribe {
    using ReadCallback = std::function<void(const QByteArray &)>;
    using ErrorCallback = std::function<void(const QString &)>;

    CallbackSerialSubscribe(ReadCallback read, ErrorCallback error)
        : readCallback(std::move(read)), errorCallback(std::move(error))
    {
    }

    void onRead(const QByteArray &data) override
    {
        if (readCallback)
            readCallback(data);
    }
    void onError(const QString &message) override
    {
        if (errorCallback)
            errorCallback(message);
    }

    ReadCallback readCallback;
    ErrorCallback errorCallback;
};
