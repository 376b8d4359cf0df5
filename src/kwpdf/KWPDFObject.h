#pragma once

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QString>

#include <memory>
#include <utility>
#include <vector>

class KWPDFDocument;

// A PDF value. Values made by the KWPDFMake… functions are plain data; values
// read from a document also carry their identity (object number) and can
// load stream bytes or the objects they reference. Nothing here points into
// MuPDF: a value stays valid after its document changes or goes away, and
// edits to a value reach a document only through KWPDFDocument::setObject.
class KWPDFObject
{
public:
    enum Type {
        Invalid = 0,
        Null = 1,
        Boolean = 2,
        Integer = 3,
        Real = 4,
        Name = 5,
        String = 6,
        Dictionary = 7,
        Stream = 8,
        Reference = 9,
        Array = 10,
    };
    using Entries = std::vector<std::pair<QByteArray, KWPDFObject>>;

    KWPDFObject();
    Type objectType() const;
    bool isValid() const { return objectType() != Invalid; }

    bool boolValue() const;
    qint64 integerValue() const;
    double realValue() const;                // integers too
    QByteArray nameValue() const;
    QByteArray rawStringValue() const;       // the string's bytes
    // Text of a string (PDFDocEncoding or UTF-16/UTF-8 with a mark), or of a name.
    QString stringValue() const;
    QString decodedStringValue() const { return stringValue(); }
    QList<KWPDFObject> arrayValue() const;
    // Dictionary entries (also of a stream) in their stored order.
    Entries entries() const;
    QMap<QByteArray, KWPDFObject> dictionaryValue() const;
    KWPDFObject dictionary() const;          // a stream's dictionary as a value
    KWPDFObject objectForKey(const QByteArray &key) const;
    int count() const;

    // Identity: the object a reference names, or the number a value was read from.
    int objectNumber() const;
    int generation() const;
    std::shared_ptr<KWPDFDocument> document() const;
    bool isEqual(const KWPDFObject &other) const;
    bool operator==(const KWPDFObject &other) const { return isEqual(other); }

    // The referenced object, loaded from its document (one level).
    KWPDFObject resolved() const;
    KWPDFObject objectValue() const { return resolved(); }
    // The stream this value is or refers to; invalid otherwise.
    KWPDFObject resolvedStream() const;

    // Stream bytes as stored and decoded; range in the file read (offset,
    // length), (-1, -1) when the bytes did not come from a file.
    QByteArray rawData() const;
    QByteArray decodedData() const;
    QByteArray data() const { return decodedData(); }
    std::pair<qint64, qint64> range() const;

    // Value edits (write back with KWPDFDocument::setObject).
    void setDictionary(const Entries &entries);
    void updateRawData(const QByteArray &raw);
    void addEntriesFromDictionary(const Entries &add, const QList<QByteArray> &removeKeys);
    // Writes `value` into the document under this value's identity.
    bool setObjectValue(const KWPDFObject &value) const;

    struct Data;
    explicit KWPDFObject(std::shared_ptr<Data> data) : d(std::move(data)) {}
    const Data *data_ptr() const { return d.get(); }

private:
    void detach();
    std::shared_ptr<Data> d;
};

KWPDFObject KWPDFMakeNull();
KWPDFObject KWPDFMakeBoolean(bool value);
KWPDFObject KWPDFMakeInteger(qint64 value);
KWPDFObject KWPDFMakeReal(double value);
KWPDFObject KWPDFMakeString(const QString &text);
KWPDFObject KWPDFMakeStringFromBytes(const QByteArray &bytes);
KWPDFObject KWPDFMakeName(const QString &name);
KWPDFObject KWPDFMakeArray(const QList<KWPDFObject> &items);
KWPDFObject KWPDFMakeDictionary(const KWPDFObject::Entries &entries);
KWPDFObject KWPDFMakeReference(int number, int generation = 0);
KWPDFObject KWPDFMakeStream(const KWPDFObject::Entries &dictionary, const QByteArray &raw);
// A Flate-compressed stream of `data`, to be stored under the given identity.
KWPDFObject KWPDFMakeStreamByDeflatingWithID(const QByteArray &data, const KWPDFObject::Entries &dictionary,
                                              int number, int generation = 0);
KWPDFObject KWPDFMakeNullWithID(int number, int generation = 0);
// Text of any value: strings and names as text, numbers formatted, others empty.
QString KWPDFStringValueOf(const KWPDFObject &object);
