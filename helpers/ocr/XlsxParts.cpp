#include "XlsxParts.h"

#include <QXmlStreamWriter>

namespace XlsxParts {

namespace {

const QString MainNamespace = QStringLiteral("http://schemas.openxmlformats.org/spreadsheetml/2006/main");
const QString RelationshipsNamespace = QStringLiteral("http://schemas.openxmlformats.org/package/2006/relationships");
const QString DocumentRelationships =
    QStringLiteral("http://schemas.openxmlformats.org/officeDocument/2006/relationships");

// A cell holds at most this many characters.
constexpr qsizetype MaxCellLength = 32767;

// What XML 1.0 allows of the text: page text may carry control characters.
QString xmlText(const QString &text)
{
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c.isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
            out += c;
            out += text[++i];
        } else if (!c.isSurrogate() && (c.unicode() >= 0x20 || c == u'\t' || c == u'\n' || c == u'\r')
                   && c.unicode() != 0xFFFE && c.unicode() != 0xFFFF) {
            out += c;
        }
    }
    if (out.size() > MaxCellLength)
        out.truncate(out[MaxCellLength - 1].isHighSurrogate() ? MaxCellLength - 1 : MaxCellLength);
    return out;
}

template <class Body>
QByteArray document(Body body)
{
    QByteArray bytes;
    QXmlStreamWriter xml(&bytes);
    xml.writeStartDocument(QStringLiteral("1.0"), true);
    body(xml);
    xml.writeEndDocument();
    return bytes;
}

QByteArray sheetXml(const Sheet &sheet)
{
    return document([&](QXmlStreamWriter &xml) {
        xml.writeStartElement(QStringLiteral("worksheet"));
        xml.writeDefaultNamespace(MainNamespace);
        xml.writeStartElement(QStringLiteral("sheetData"));
        for (qsizetype r = 0; r < sheet.size(); ++r) {
            const QString row = QString::number(r + 1);
            xml.writeStartElement(QStringLiteral("row"));
            xml.writeAttribute(QStringLiteral("r"), row);
            for (qsizetype c = 0; c < sheet[r].size(); ++c) {
                const QString text = xmlText(sheet[r][c]);
                if (text.isEmpty())
                    continue;
                xml.writeStartElement(QStringLiteral("c"));
                xml.writeAttribute(QStringLiteral("r"), columnName(int(c)) + row);
                xml.writeAttribute(QStringLiteral("t"), QStringLiteral("inlineStr"));
                xml.writeStartElement(QStringLiteral("is"));
                xml.writeStartElement(QStringLiteral("t"));
                xml.writeAttribute(QStringLiteral("xml:space"), QStringLiteral("preserve"));
                xml.writeCharacters(text);
                xml.writeEndElement(); // t
                xml.writeEndElement(); // is
                xml.writeEndElement(); // c
            }
            xml.writeEndElement(); // row
        }
        xml.writeEndElement(); // sheetData
        xml.writeEndElement(); // worksheet
    });
}

} // namespace

QString columnName(int column)
{
    QString name;
    for (int n = column + 1; n > 0; n = (n - 1) / 26)
        name.prepend(QChar(u'A' + (n - 1) % 26));
    return name;
}

QList<std::pair<QString, QByteArray>> workbook(const QList<Sheet> &sheets)
{
    // A workbook has at least one sheet.
    const QList<Sheet> pages = sheets.isEmpty() ? QList<Sheet>{Sheet{}} : sheets;
    QList<std::pair<QString, QByteArray>> parts;
    parts.append({QStringLiteral("[Content_Types].xml"), document([&](QXmlStreamWriter &xml) {
                      xml.writeStartElement(QStringLiteral("Types"));
                      xml.writeDefaultNamespace(
                          QStringLiteral("http://schemas.openxmlformats.org/package/2006/content-types"));
                      const auto fallback = [&](const QString &extension, const QString &type) {
                          xml.writeEmptyElement(QStringLiteral("Default"));
                          xml.writeAttribute(QStringLiteral("Extension"), extension);
                          xml.writeAttribute(QStringLiteral("ContentType"), type);
                      };
                      fallback(QStringLiteral("rels"),
                               QStringLiteral("application/vnd.openxmlformats-package.relationships+xml"));
                      fallback(QStringLiteral("xml"), QStringLiteral("application/xml"));
                      const auto part = [&](const QString &name, const QString &type) {
                          xml.writeEmptyElement(QStringLiteral("Override"));
                          xml.writeAttribute(QStringLiteral("PartName"), name);
                          xml.writeAttribute(QStringLiteral("ContentType"), type);
                      };
                      part(QStringLiteral("/xl/workbook.xml"),
                           QStringLiteral("application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml"));
                      for (qsizetype i = 0; i < pages.size(); ++i)
                          part(QStringLiteral("/xl/worksheets/sheet%1.xml").arg(i + 1),
                               QStringLiteral("application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml"));
                      xml.writeEndElement();
                  })});
    parts.append({QStringLiteral("_rels/.rels"), document([&](QXmlStreamWriter &xml) {
                      xml.writeStartElement(QStringLiteral("Relationships"));
                      xml.writeDefaultNamespace(RelationshipsNamespace);
                      xml.writeEmptyElement(QStringLiteral("Relationship"));
                      xml.writeAttribute(QStringLiteral("Id"), QStringLiteral("rId1"));
                      xml.writeAttribute(QStringLiteral("Type"), DocumentRelationships + QStringLiteral("/officeDocument"));
                      xml.writeAttribute(QStringLiteral("Target"), QStringLiteral("xl/workbook.xml"));
                      xml.writeEndElement();
                  })});
    parts.append({QStringLiteral("xl/workbook.xml"), document([&](QXmlStreamWriter &xml) {
                      xml.writeStartElement(QStringLiteral("workbook"));
                      xml.writeDefaultNamespace(MainNamespace);
                      xml.writeNamespace(DocumentRelationships, QStringLiteral("r"));
                      xml.writeStartElement(QStringLiteral("sheets"));
                      for (qsizetype i = 0; i < pages.size(); ++i) {
                          xml.writeEmptyElement(QStringLiteral("sheet"));
                          xml.writeAttribute(QStringLiteral("name"), QStringLiteral("Page %1").arg(i + 1));
                          xml.writeAttribute(QStringLiteral("sheetId"), QString::number(i + 1));
                          xml.writeAttribute(DocumentRelationships, QStringLiteral("id"),
                                             QStringLiteral("rId%1").arg(i + 1));
                      }
                      xml.writeEndElement(); // sheets
                      xml.writeEndElement(); // workbook
                  })});
    parts.append({QStringLiteral("xl/_rels/workbook.xml.rels"), document([&](QXmlStreamWriter &xml) {
                      xml.writeStartElement(QStringLiteral("Relationships"));
                      xml.writeDefaultNamespace(RelationshipsNamespace);
                      for (qsizetype i = 0; i < pages.size(); ++i) {
                          xml.writeEmptyElement(QStringLiteral("Relationship"));
                          xml.writeAttribute(QStringLiteral("Id"), QStringLiteral("rId%1").arg(i + 1));
                          xml.writeAttribute(QStringLiteral("Type"), DocumentRelationships + QStringLiteral("/worksheet"));
                          xml.writeAttribute(QStringLiteral("Target"), QStringLiteral("worksheets/sheet%1.xml").arg(i + 1));
                      }
                      xml.writeEndElement();
                  })});
    for (qsizetype i = 0; i < pages.size(); ++i)
        parts.append({QStringLiteral("xl/worksheets/sheet%1.xml").arg(i + 1), sheetXml(pages[i])});
    return parts;
}

} // namespace XlsxParts
