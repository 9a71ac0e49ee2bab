#pragma once

// Files for the transfer tests: random contents that do not end in the pad
// byte, so that stripping the receiver's padding gives the file back.

#include <QByteArray>
#include <QFile>
#include <QRandomGenerator>
#include <QString>

namespace transfertest {

constexpr char Pad = 0x1A;
constexpr char Can = 0x18;

inline QByteArray randomImage(int size, quint32 seed)
{
    QRandomGenerator generator(seed);
    QByteArray data(size, Qt::Uninitialized);
    for (char& c : data)
        c = char(generator.bounded(256));
    if (!data.isEmpty() && data.back() == Pad)
        data.back() = 'x';
    return data;
}

inline bool writeFile(const QString& path, const QByteArray& contents)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(contents) == contents.size();
}

inline QByteArray withoutPadding(QByteArray image)
{
    while (!image.isEmpty() && image.back() == Pad)
        image.chop(1);
    return image;
}

} // namespace transfertest
