/*
 * Holds one element of a tree in which parents own their children. The link back is a plain
 * pointer that setNodeString() sets and addChild() leaves alone, so the caller makes both agree.
 */
#include "geometry/svg/RZXMLData.h"

#include <QStringDecoder>

RZXMLData *RZXMLData::setNodeString(const QString &name, RZXMLData *parent)
{
    m_nodeString = name;
    m_parent = parent;
    return this;
}

QString RZXMLData::textDataString() const
{
    // Stateless makes a sequence cut off at the end count as an error, so such text falls to
    // Latin-1 too.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = utf8(m_textData);
    if (!utf8.hasError())
        return text;
    return QString::fromLatin1(m_textData);
}

void RZXMLData::addChild(std::unique_ptr<RZXMLData> child)
{
    m_children.push_back(std::move(child));
}

RZXMLData *RZXMLData::childAtIndex(int index) const
{
    if (index < 0 || index >= childCount())
        return nullptr;
    return m_children[size_t(index)].get();
}

QString RZXMLData::description() const
{
    QStringList pairs;
    for (auto it = m_attributes.cbegin(); it != m_attributes.cend(); ++it)
        pairs << QStringLiteral("%1 = %2").arg(it.key(), it.value());
    return QStringLiteral("RZXMLData %1; #%2 children; attributes: {%3}")
        .arg(m_nodeString)
        .arg(childCount())
        .arg(pairs.join(QStringLiteral("; ")));
}
