#include "convert/DCSXmlElement.h"

#include <QXmlStreamReader>

std::optional<DCSXmlElement> DCSXmlElement::parse(const QByteArray &document, QString *error)
{
    QXmlStreamReader reader(document);
    // Replies are small; a deeper document is no reply of the service.
    constexpr qsizetype MaximumDepth = 64;
    QList<DCSXmlElement> open;
    std::optional<DCSXmlElement> root;
    while (!reader.atEnd()) {
        switch (reader.readNext()) {
        case QXmlStreamReader::StartElement:
            if (open.size() == MaximumDepth) {
                reader.raiseError(QStringLiteral("The reply is nested too deeply."));
                break;
            }
            open.append(DCSXmlElement{reader.name().toString(), {}, {}});
            break;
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
    if (reader.hasError() || !root) {
        if (error)
            *error = reader.hasError() ? reader.errorString() : QStringLiteral("The reply holds no XML element.");
        return std::nullopt;
    }
    return root;
}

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
