#pragma once

#include <QString>

#include <ostream>

// Readable QString values (and lists of them) in failure messages.
inline void PrintTo(const QString &s, std::ostream *os)
{
    *os << '"' << s.toStdString() << '"';
}
