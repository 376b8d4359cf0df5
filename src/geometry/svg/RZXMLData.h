#pragma once

#include <QByteArray>
#include <QMap>
#include <QString>

#include <memory>
#include <vector>

// One element of a read XML document: its name (a name in a namespace is
// the namespace URI, "|" and the local name), its attributes, its text and
// its child elements, which it owns.
class RZXMLData {
public:
    RZXMLData() = default;
    RZXMLData(const RZXMLData &) = delete;
    RZXMLData &operator=(const RZXMLData &) = delete;

    RZXMLData *setNodeString(const QString &name, RZXMLData *parent);
    const QString &nodeString() const { return m_nodeString; }
    void setTextData(const QByteArray &text) { m_textData = text; }
    const QByteArray &textData() const { return m_textData; }
    // The text as UTF-8, or as ISO Latin-1 when it is not valid UTF-8.
    QString textDataString() const;
    RZXMLData *parentData() const { return m_parent; }

    void addChild(std::unique_ptr<RZXMLData> child);
    int childCount() const { return int(m_children.size()); }
    // Null outside 0..childCount()-1.
    RZXMLData *childAtIndex(int index) const;

    const QMap<QString, QString> &attributes() const { return m_attributes; }
    // A null string when absent.
    QString objectForKey(const QString &key) const { return m_attributes.value(key); }
    bool hasKey(const QString &key) const { return m_attributes.contains(key); }
    void setObject(const QString &value, const QString &key) { m_attributes.insert(key, value); }

    QString description() const;

private:
    QString m_nodeString;
    QByteArray m_textData;
    RZXMLData *m_parent = nullptr;
    std::vector<std::unique_ptr<RZXMLData>> m_children;
    QMap<QString, QString> m_attributes;
};
