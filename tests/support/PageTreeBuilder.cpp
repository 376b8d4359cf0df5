/*
 * Writes PDF page trees by turning nodes and pages into object text for a RawPdfBuilder. A node
 * reserves its number, lets a callback make its kids under that number, and is written last, when
 * they are known. m_next counts the pages made, which sets a page's width and gives a node its
 * count.
 */
#include "support/PageTreeBuilder.h"

namespace ledrintest {
namespace {
QByteArray objectRef(int n)
{
    return QByteArray::number(n) + " 0 R";
}
} // namespace

int PageTreeBuilder::page(int parent)
{
    const int at = m_next++;
    return m_builder.add("<< /Type /Page /Parent " + objectRef(parent) + " /MediaBox [0 0 "
                         + QByteArray::number(widthOf(at)) + " 500] >>");
}

QList<int> PageTreeBuilder::pages(int parent, int n)
{
    QList<int> out;
    for (int i = 0; i < n; ++i)
        out << page(parent);
    return out;
}

int PageTreeBuilder::node(int parent, const std::function<QList<int>(int)> &fill, int count)
{
    const int self = m_builder.reserve();
    const int first = m_next;
    const QList<int> kids = fill(self);
    QByteArray list;
    for (int kid : kids)
        list += objectRef(kid) + " ";
    // Nested pages count too: m_next going from 3 to 7 inside fill gives /Count 4.
    m_builder.set(self, "<< /Type /Pages " + (parent ? "/Parent " + objectRef(parent) + " " : QByteArray()) + "/Count "
                            + QByteArray::number(count >= 0 ? count : m_next - first) + " /Kids [" + list + "] >>");
    return self;
}

QByteArray PageTreeBuilder::data(int root, bool information)
{
    m_builder.setRoot(m_builder.add("<< /Type /Catalog /Pages " + objectRef(root) + " >>"));
    if (information)
        m_builder.addTrailerEntries("/Info " + objectRef(m_builder.add("<< /Title (Pages) >>")));
    return m_builder.data();
}

QByteArray PageTreeBuilder::nodeCountedAsAPage(int listed, int at, bool information)
{
    PageTreeBuilder t;
    return t.data(t.node(
        0,
        [&](int root) {
            // With listed 5 and at 2: two pages, the node, two more pages, so the root counts 5
            // but holds 6.
            QList<int> kids = t.pages(root, at);
            kids << t.node(root, [&](int self) { return t.pages(self, 2); }, 1);
            return kids + t.pages(root, listed - at - 1);
        },
        listed),
        information);
}

} // namespace ledrintest
