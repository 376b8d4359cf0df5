/*
 * Reads an XML document into a tree of names, texts and children and looks children up by name.
 * parse keeps the elements not yet closed in a stack; an element moves into its parent when it
 * ends, and the one that leaves the stack empty is the root.
 */
#include "convert/DCSXmlElement.h"

#include "foundation/KWXmlReading.h"

std::optional<DCSXmlElement> DCSXmlElement::parse(const QByteArray &document, QString *error)
{
    // Replies are small; a deeper document is no reply of the service.
    KWXmlReading xml(document, KWXmlReading::Limits{.maximumDepth = 64});
    const QXmlStreamReader &reader = xml.stream();
    QList<DCSXmlElement> open;
    std::optional<DCSXmlElement> root;
    while (!xml.atEnd()) {
        switch (xml.readNext()) {
        case QXmlStreamReader::StartElement:
            open.append(DCSXmlElement{reader.name().toString(), {}, {}});
            break;
        // An outer element holding "x" and then a child holding "y" gets the text "xy", the child
        // just "y".
        case QXmlStreamReader::Characters:
            // Text content, as the service means it: every text below the element.
            for (DCSXmlElement &element : open)
                element.text += reader.text();
            break;
        case QXmlStreamReader::EndElement: {
            DCSXmlElement done = open.takeLast();
            if (open.isEmpty())
                root = std::move(done);
            else
                open.last().children.append(std::move(done));
            break;
        }
        default:
            break;
        }
    }
    // The root may be complete when an error follows it, such as stray text after its end, so the
    // error is tested even then.
    if (xml.hasError() || !root) {
        if (error)
            *error = xml.hasError() ? xml.errorString() : QStringLiteral("The reply holds no XML element.");
        return std::nullopt;
    }
    return root;
}

// The pointer leads into children and is good only while that list is unchanged.
const DCSXmlElement *DCSXmlElement::child(const QString &childName) const
{
    for (const DCSXmlElement &c : children) {
        if (c.name == childName)
            return &c;
    }
    return nullptr;
}

qsizetype DCSXmlElement::childCount(const QString &childName) const
{
    qsizetype count = 0;
    for (const DCSXmlElement &c : children)
        count += c.name == childName ? 1 : 0;
    return count;
}

QString DCSXmlElement::childText(const QString &childName) const
{
    const DCSXmlElement *c = child(childName);
    return c ? c->text : QString();
}
