/*
 * Converts between XML property lists and QVariant trees with one recursive function for each
 * direction. Reading goes through KWXmlReading, so its limits hold here as well, and reports
 * trouble in two ways: the `ok` flag for content that is no property list, and the reader's own
 * error for broken XML. Both must be checked before a value is used. Writing gives up at the first
 * value it cannot store.
 */
#include "foundation/RZPropertyList.h"

#include "foundation/KWXmlReading.h"

#include <QDateTime>
#include <QTimeZone>
#include <QXmlStreamWriter>

namespace RZPropertyList {

namespace {

// Deeper nesting is refused rather than followed (hostile files).
constexpr int MaxDepth = 64;

const QString DateFormat = QStringLiteral("yyyy-MM-dd'T'HH:mm:ss'Z'");

// Reads the value whose start element the reader stands on; leaves it on
// that element's end.
QVariant readValue(KWXmlReading &xml, int depth, bool &ok)
{
    // The root value has depth 0, so a value at depth 64 is still read and one at 65 fails the
    // whole list.
    if (depth > MaxDepth) {
        ok = false;
        return {};
    }
    const QString name = xml.stream().name().toString();
    if (name == u"array") {
        QVariantList list;
        // Ends at the array's end element, or on a read error. The error leaves `ok` true here and
        // is caught by read().
        while (ok && xml.readNextStartElement())
            list.append(readValue(xml, depth + 1, ok));
        return list;
    }
    if (name == u"dict") {
        QVariantMap map;
        while (ok && xml.readNextStartElement()) {
            // Keys and values must alternate, beginning with a key; a key with no value after it
            // fails below.
            if (xml.stream().name() != u"key") {
                ok = false;
                break;
            }
            const QString key = xml.readElementText();
            if (!xml.readNextStartElement()) {
                ok = false;
                break;
            }
            // A repeated key keeps its last value.
            map.insert(key, readValue(xml, depth + 1, ok));
        }
        return map;
    }
    if (name == u"true" || name == u"false") {
        const bool value = name == u"true";
        // Moves to the element's end, where the caller's loop expects the reader to be.
        xml.skipCurrentElement();
        return value;
    }
    const QString text = xml.readElementText();
    if (name == u"string")
        return text;
    if (name == u"integer") {
        // Sets `ok` to false for empty text, for anything but a decimal number and for values
        // outside 64 bits.
        const qint64 value = text.trimmed().toLongLong(&ok);
        return value;
    }
    if (name == u"real") {
        const double value = text.trimmed().toDouble(&ok);
        return value;
    }
    if (name == u"date") {
        QDateTime date = QDateTime::fromString(text.trimmed(), DateFormat);
        // The Z is matched as a plain letter, so the parsed time carries no zone yet. Setting UTC
        // keeps the clock reading and does not convert it.
        date.setTimeZone(QTimeZone::utc());
        ok = date.isValid();
        return date;
    }
    if (name == u"data")
        return QByteArray::fromBase64(text.toLatin1());
    ok = false;
    return {};
}

bool writeValue(QXmlStreamWriter &xml, const QVariant &value)
{
    switch (value.typeId()) {
    case QMetaType::QVariantList:
    case QMetaType::QStringList:
        xml.writeStartElement(QStringLiteral("array"));
        for (const QVariant &item : value.toList())
            if (!writeValue(xml, item))
                return false;
        xml.writeEndElement();
        return true;
    case QMetaType::QVariantMap: {
        xml.writeStartElement(QStringLiteral("dict"));
        const QVariantMap map = value.toMap();
        // A QVariantMap iterates in key order, so equal maps give the same text.
        for (auto it = map.begin(); it != map.end(); ++it) {
            xml.writeTextElement(QStringLiteral("key"), it.key());
            if (!writeValue(xml, it.value()))
                return false;
        }
        xml.writeEndElement();
        return true;
    }
    case QMetaType::QString:
        xml.writeTextElement(QStringLiteral("string"), value.toString());
        return true;
    case QMetaType::QDateTime:
        // Converted to UTC first because the format always ends in Z. Fractions of a second are
        // dropped.
        xml.writeTextElement(QStringLiteral("date"), value.toDateTime().toUTC().toString(DateFormat));
        return true;
    case QMetaType::Bool:
        xml.writeEmptyElement(value.toBool() ? QStringLiteral("true") : QStringLiteral("false"));
        return true;
    // All these types share one element, so an int written here is read back as a qint64.
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
        xml.writeTextElement(QStringLiteral("integer"), QString::number(value.toLongLong()));
        return true;
    case QMetaType::Double:
    case QMetaType::Float:
        // Seventeen significant digits are enough for a double to read back as exactly the same
        // value.
        xml.writeTextElement(QStringLiteral("real"), QString::number(value.toDouble(), 'g', 17));
        return true;
    case QMetaType::QByteArray:
        xml.writeTextElement(QStringLiteral("data"), QString::fromLatin1(value.toByteArray().toBase64()));
        return true;
    default:
        return false;
    }
}

} // namespace

QVariant read(const QByteArray &data)
{
    KWXmlReading xml(data);
    // The first call must find the plist root, the second the start of its value; an empty plist
    // fails at the second.
    if (!xml.readNextStartElement() || xml.stream().name() != u"plist" || !xml.readNextStartElement())
        return {};
    bool ok = true;
    QVariant value = readValue(xml, 0, ok);
    if (!ok || xml.hasError())
        return {};
    // Only the closing </plist> may follow the one value.
    if (xml.readNextStartElement() || xml.hasError() || xml.stream().name() != u"plist")
        return {};
    // Reads on to the end of the document so that malformed content after the root still raises an
    // error.
    while (!xml.atEnd())
        xml.readNext();
    if (xml.hasError())
        return {};
    return value;
}

QByteArray write(const QVariant &value)
{
    QByteArray out;
    QXmlStreamWriter xml(&out);
    xml.setAutoFormatting(true);
    // A negative indent means tabs, here one for each level.
    xml.setAutoFormattingIndent(-1);
    xml.writeStartDocument();
    xml.writeStartElement(QStringLiteral("plist"));
    xml.writeAttribute(QStringLiteral("version"), QStringLiteral("1.0"));
    // Returns a fresh empty array, so the part already written to `out` never reaches the caller.
    if (!writeValue(xml, value))
        return {};
    xml.writeEndElement();
    xml.writeEndDocument();
    return out;
}

} // namespace RZPropertyList
