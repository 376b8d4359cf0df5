#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <optional>

// An element of a conversion service reply: its local name (namespaces set
// aside), its text content and its child elements.
struct DCSXmlElement {
    QString name;
    QString text;
    QList<DCSXmlElement> children;

    // The root element of `document`; nothing when it is not well-formed XML
    // (`*error` then says why).
    static std::optional<DCSXmlElement> parse(const QByteArray &document, QString *error = nullptr);
    // The first child named `childName`, or null.
    const DCSXmlElement *child(const QString &childName) const;
    qsizetype childCount(const QString &childName) const;
    // The text of the first child named `childName`; empty when there is none.
    QString childText(const QString &childName) const;
};
