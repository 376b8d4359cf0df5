#pragma once

#include <QString>
#include <QStringList>

#include <ostream>

// Readable QString values in failure messages of this test program.
inline void PrintTo(const QString &s, std::ostream *os)
{
    *os << '"' << s.toStdString() << '"';
}
