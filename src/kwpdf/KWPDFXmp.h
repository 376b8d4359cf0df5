#pragma once

#include <QByteArray>
#include <QMap>
#include <QString>

#include <functional>

// The XMP metadata packet kept in step with the document information
// dictionary: readers that prefer XMP must not show a title (author, ...)
// the Info dictionary no longer has.
class KWPDFXmp
{
public:
    // The packet with dc:title, dc:creator, dc:description, pdf:Keywords,
    // xmp:CreatorTool, pdf:Producer, xmp:CreateDate, xmp:ModifyDate and
    // xmp:MetadataDate taken from `info` (keys as in the Info dictionary:
    // Title, Author, Subject, Keywords, Creator, Producer, CreationDate,
    // ModDate; dates as PDF date strings). A property whose entry is missing
    // is removed, but for those of the keys `leftAlone` (entries the Info
    // dictionary never held, whose properties the packet alone holds).
    // Everything else in the packet is kept. The packet comes back
    // unchanged when it cannot be read as XML.
    static QByteArray packetInStepWithInfo(const QByteArray &packet, const QMap<QString, QString> &info,
                                           const QStringList &leftAlone = {});
    // Whether every text `before` holds (element contents and attribute
    // values) is still in `after`, the dates every save may restate aside:
    // a change that takes text out must not be appended to a file whose
    // earlier revision would still hold it. A packet that does not read as
    // XML keeps its texts only when it is unchanged.
    static bool keepsTexts(const QByteArray &before, const QByteArray &after);
    // The packet with every text it holds (element contents, attribute
    // values, comments) passed through `change`; names and structure kept.
    // The packet comes back unchanged when it cannot be read as XML.
    static QByteArray packetWithTexts(const QByteArray &packet, const std::function<QString(const QString &)> &change);
};
