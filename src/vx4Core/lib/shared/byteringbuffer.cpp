#include "byteringbuffer.h"

#include <algorithm>

ByteRingBuffer::ByteRingBuffer(int capacity) : capacity(std::max(capacity, 0))
{
    storage.resize(this->capacity);
}

void ByteRingBuffer::append(char byte)
{
    if (capacity == 0)
        return; // holds nothing by construction
    if (storage.size() != capacity)
        storage.resize(capacity); // after clear()
    storage[tail] = byte;
    tail = (tail + 1) % capacity;
    if (full)
        head = (head + 1) % capacity;
    full = tail == head;
}

qint64 ByteRingBuffer::append(const QByteArray &bytes)
{
    for (char byte : bytes)
        append(byte);
    return bytes.size();
}

bool ByteRingBuffer::isEmpty() const
{
    return !full && head == tail;
}

int ByteRingBuffer::count() const
{
    if (full)
        return capacity;
    return tail >= head ? tail - head : tail - head + capacity;
}

int ByteRingBuffer::indexOf(const QByteArray &pattern) const
{
    const int held = count();
    const int length = int(pattern.size());
    if (length == 0 || held < length)
        return -1;
    for (int j = 0; j <= held - length; ++j) {
        int i = 0;
        while (i < length && at(j + i) == pattern.at(i))
            ++i;
        if (i == length)
            return j;
    }
    return -1;
}

QByteArray ByteRingBuffer::last(int n) const
{
    const int held = count();
    const int c = std::clamp(n, 0, held);
    return mid(held - c, c);
}

QByteArray ByteRingBuffer::mid(int from, int len) const
{
    const int held = count();
    if (held == 0 || len == 0)
        return {};
    if (from < 0)
        from = std::max(from + held, 0);
    const int r = from % held;
    // Bytes past the newest one are stale storage, not stream data.
    len = len < 0 ? held - r : std::min(len, held - r);
    QByteArray result;
    result.reserve(len);
    for (int i = 0; i < len; ++i)
        result.append(at(r + i));
    return result;
}

void ByteRingBuffer::clear()
{
    storage = QByteArray();
    head = tail = 0;
    full = false;
}
