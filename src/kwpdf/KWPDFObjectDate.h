#pragma once

#include <QDateTime>
#include <QString>

// PDF date strings ("D:YYYYMMDDHHmmSSOHH'mm'") to and from QDateTime.
class KWPDFObjectDate
{
public:
    // Invalid QDateTime when the text is not a PDF date.
    static QDateTime dateFromPDFString(const QString &text);
    static QString pdfStringFromDate(const QDateTime &date);
};
