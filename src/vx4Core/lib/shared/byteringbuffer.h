#pragma once

#include <QByteArray>
#include <QtGlobal>

// Keeps the newest `capacity` bytes of a stream in fixed memory, for readers
// that look for a marker in what a device sent last. Offsets count from the
// oldest byte held. Used by one thread at a time.
class ByteRingBuffer
{
public:
    explicit ByteRingBuffer(int capacity);

    // Adds a byte; when full the oldest byte is dropped.
    void append(char byte);
    qint64 append(const QByteArray &bytes);

    bool isEmpty() const;
    int count() const;

    // Offset of the first occurrence of `pattern`, or -1.
    int indexOf(const QByteArray &pattern) const;
    // The newest `n` bytes held (all when fewer are held), oldest first.
    QByteArray last(int n) const;
    // `len` bytes from offset `from`; a negative `from` counts back from the
    // newest byte, a negative `len` takes everything up to the newest byte.
    // Never reads past the newest byte.
    QByteArray mid(int from, int len) const;

    // Releases the storage and empties the buffer; the next append takes the
    // memory back.
    void clear();

private:
    char at(int offset) const { return storage.at((head + offset) % capacity); }

    int capacity;
    int head = 0;
    int tail = 0;
    bool full = false;
    QByteArray storage;
};
