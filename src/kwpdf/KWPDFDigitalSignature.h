#pragma once

#include <QDateTime>
#include <QString>

#include <memory>

class KWPDFAnnotationWidgetSignature;

// A signature field of a document and what its signature value says. An
// unsigned field gives an empty signature.
class KWPDFDigitalSignature
{
public:
    using Ptr = std::shared_ptr<KWPDFDigitalSignature>;

    QString fieldName;
    bool isSigned = false;
    QString signerName;       // /Name
    QDateTime signingTime;    // /M
    QString reason;
    QString location;
    QString contactInfo;
    QString filter;           // /Filter and /SubFilter
    QString subFilter;
    std::weak_ptr<KWPDFAnnotationWidgetSignature> widget;
};
