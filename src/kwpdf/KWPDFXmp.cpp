/*
 * Rewrites XMP packets by streaming them token by token from a bounded reader to a writer, so that
 * what is not replaced passes through in its order. One table ties XMP properties to Info keys and
 * drives removing, writing and the recognition of dates. Output gathers in a separate buffer and
 * is returned only when the whole packet was read without error; otherwise the caller gets its own
 * bytes back. The text comparison uses the same reader but writes nothing.
 */
#include "kwpdf/KWPDFXmp.h"

#include "kwpdf/KWPDFObjectDate.h"

#include <QDateTime>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>

#include <vector>

namespace {

const QString rdfNs = QStringLiteral("http://www.w3.org/1999/02/22-rdf-syntax-ns#");
const QString dcNs = QStringLiteral("http://purl.org/dc/elements/1.1/");
const QString pdfNs = QStringLiteral("http://ns.adobe.com/pdf/1.3/");
const QString xmpNs = QStringLiteral("http://ns.adobe.com/xap/1.0/");

// How a value is laid out in the packet: bare text, an rdf:Alt with a default-language item, an
// rdf:Seq with one item, or bare text converted from a PDF date.
enum class Form { Simple, Alt, Seq, Date };

struct Property {
    QString ns;
    QString prefix;
    QString name;
    // The Info entry the value comes from. It is not unique: ModDate feeds both ModifyDate and
    // MetadataDate, so leaving that key alone leaves both properties alone.
    QString infoKey;
    Form form;
};

// The order here is the order in which writeProperties writes. A row added here is also removed
// from packets by packetInStepWithInfo, and a Date row is also ignored by keepsTexts.
const std::vector<Property> &properties()
{
    static const std::vector<Property> list = {
        {dcNs, QStringLiteral("dc"), QStringLiteral("title"), QStringLiteral("Title"), Form::Alt},
        {dcNs, QStringLiteral("dc"), QStringLiteral("creator"), QStringLiteral("Author"), Form::Seq},
        {dcNs, QStringLiteral("dc"), QStringLiteral("description"), QStringLiteral("Subject"), Form::Alt},
        {pdfNs, QStringLiteral("pdf"), QStringLiteral("Keywords"), QStringLiteral("Keywords"), Form::Simple},
        {xmpNs, QStringLiteral("xmp"), QStringLiteral("CreatorTool"), QStringLiteral("Creator"), Form::Simple},
        {pdfNs, QStringLiteral("pdf"), QStringLiteral("Producer"), QStringLiteral("Producer"), Form::Simple},
        {xmpNs, QStringLiteral("xmp"), QStringLiteral("CreateDate"), QStringLiteral("CreationDate"), Form::Date},
        {xmpNs, QStringLiteral("xmp"), QStringLiteral("ModifyDate"), QStringLiteral("ModDate"), Form::Date},
        {xmpNs, QStringLiteral("xmp"), QStringLiteral("MetadataDate"), QStringLiteral("ModDate"), Form::Date},
    };
    return list;
}

// Matches by namespace and local name, so a packet may use any prefix for these namespaces. Null
// for a property that is not in the table.
const Property *propertyNamed(QStringView ns, QStringView name)
{
    for (const Property &p : properties())
        if (p.ns == ns && p.name == name)
            return &p;
    return nullptr;
}

// A date that does not parse becomes empty, and writeProperties then leaves the property out
// instead of writing a malformed one.
QString xmpDate(const QString &pdfDate)
{
    const QDateTime date = KWPDFObjectDate::dateFromPDFString(pdfDate);
    return date.isValid() ? date.toString(Qt::ISODate) : QString();
}

// Must be called while the writer is inside an rdf:Description, with the namespaces of the table
// declared. An entry that is missing or empty writes nothing; as the old property is dropped by
// the caller, this is how a property gets removed.
void writeProperties(QXmlStreamWriter &out, const QMap<QString, QString> &info, const QStringList &leftAlone)
{
    for (const Property &p : properties()) {
        if (leftAlone.contains(p.infoKey))
            continue;
        QString value = info.value(p.infoKey);
        if (p.form == Form::Date)
            value = xmpDate(value);
        if (value.isEmpty())
            continue;
        out.writeStartElement(p.ns, p.name);
        if (p.form == Form::Alt || p.form == Form::Seq) {
            // The writer finds the packet's own prefix for this namespace, since copyStartElement
            // handed it the declarations.
            out.writeStartElement(rdfNs, p.form == Form::Alt ? QStringLiteral("Alt") : QStringLiteral("Seq"));
            out.writeStartElement(rdfNs, QStringLiteral("li"));
            if (p.form == Form::Alt)
                out.writeAttribute(QStringLiteral("http://www.w3.org/XML/1998/namespace"), QStringLiteral("lang"),
                                   QStringLiteral("x-default"));
            out.writeCharacters(value);
            out.writeEndElement();
            out.writeEndElement();
        } else {
            out.writeCharacters(value);
        }
        out.writeEndElement();
    }
}

// The packet comes from the document: it is read under the rule of the
// application's KWXmlReading (which the engine cannot include). A document
// type declaration or an entity reference ends the read, as do nesting and
// size beyond the bounds.
class PacketReader
{
public:
    explicit PacketReader(const QByteArray &packet)
        : m_in(packet)
    {
        // The error is raised before the first read, so the loops over atEnd() do not run and the
        // callers see hasError().
        if (packet.size() > 64 * 1024 * 1024)
            m_in.raiseError(QStringLiteral("The packet is too large to read."));
    }

    // Every advance must go through here, or the depth count and the entity check are bypassed;
    // in() is const for that reason. Once an error is raised the token is Invalid and atEnd() is
    // true, which ends the callers' loops.
    QXmlStreamReader::TokenType readNext()
    {
        const QXmlStreamReader::TokenType token = m_in.readNext();
        // The predefined entities such as &amp; arrive as ordinary characters and do not end the
        // read.
        if (token == QXmlStreamReader::DTD || token == QXmlStreamReader::EntityReference)
            m_in.raiseError(QStringLiteral("The packet declares or refers to entities."));
        else if (token == QXmlStreamReader::StartElement && ++m_depth > 256)
            m_in.raiseError(QStringLiteral("The packet nests too deeply."));
        else if (token == QXmlStreamReader::EndElement)
            --m_depth;
        return m_in.hasError() ? QXmlStreamReader::Invalid : token;
    }

    // Call it standing on a start element; it stops on the matching end element, which the caller
    // must not copy. `open` counts the elements still open: for a title holding Alt and li it goes
    // 1, 2, 3, 2, 1, 0. A read error ends the loop as well.
    void skipCurrentElement()
    {
        for (int open = 1; open > 0 && readNext() != QXmlStreamReader::Invalid;)
            open += m_in.isStartElement() ? 1 : (m_in.isEndElement() ? -1 : 0);
    }

    const QXmlStreamReader &in() const { return m_in; }

private:
    QXmlStreamReader m_in;
    int m_depth = 0;
};

// Copies the reader's start element under its own prefix, with its
// namespace declarations. Named by its namespace, it took a made-up prefix
// declared beside the packet's own, twice after two copies: no longer XML.
void copyStartElement(QXmlStreamWriter &out, const QXmlStreamReader &in)
{
    out.writeStartElement(in.qualifiedName().toString());
    for (const QXmlStreamNamespaceDeclaration &ns : in.namespaceDeclarations()) {
        if (ns.prefix().isEmpty())
            out.writeDefaultNamespace(ns.namespaceUri().toString());
        else
            out.writeNamespace(ns.namespaceUri().toString(), ns.prefix().toString());
    }
}

// Copies what the reader stands on when it is an end, a text, a comment or
// a processing instruction; texts and comments pass through `change` when
// there is one.
void copyOther(QXmlStreamWriter &out, const QXmlStreamReader &in, const std::function<QString(const QString &)> &change)
{
    // Evaluated only in the cases that use it, so `change` is not called for end elements or
    // processing instructions.
    const auto text = [&] { return change ? change(in.text().toString()) : in.text().toString(); };
    switch (in.tokenType()) {
    case QXmlStreamReader::EndElement:
        out.writeEndElement();
        break;
    case QXmlStreamReader::Characters:
        if (in.isCDATA())
            out.writeCDATA(text());
        else
            out.writeCharacters(text());
        break;
    case QXmlStreamReader::Comment:
        out.writeComment(text());
        break;
    case QXmlStreamReader::ProcessingInstruction:
        out.writeProcessingInstruction(in.processingInstructionTarget().toString(),
                                       in.processingInstructionData().toString());
        break;
    default:
        break;
    }
}

} // namespace

QByteArray KWPDFXmp::packetInStepWithInfo(const QByteArray &packet, const QMap<QString, QString> &info,
                                          const QStringList &leftAlone)
{
    PacketReader reader(packet);
    const QXmlStreamReader &in = reader.in();
    QByteArray result;
    QXmlStreamWriter out(&result);
    bool written = false;
    // The number of rdf:Description elements now open. Managed elements are dropped only inside
    // one; the same name elsewhere is copied.
    int descriptions = 0;
    // The properties taken from the information; the others stay as they are.
    const auto isManaged = [&](QStringView ns, QStringView name) {
        const Property *p = propertyNamed(ns, name);
        return p && !leftAlone.contains(p->infoKey);
    };
    while (!in.atEnd()) {
        switch (reader.readNext()) {
        case QXmlStreamReader::StartElement: {
            const bool description = in.namespaceUri() == rdfNs && in.name() == QLatin1String("Description");
            // Dropped in every Description, not just the first, so that no stale duplicate
            // survives beside the value written below.
            if (descriptions > 0 && !description && isManaged(in.namespaceUri(), in.name())) {
                reader.skipCurrentElement();
                break;
            }
            copyStartElement(out, in);
            // RDF also allows simple properties as attributes of the Description. Those are
            // removed here, or they would stand beside the new elements; rdf:about and unmanaged
            // attributes are kept.
            for (const QXmlStreamAttribute &attribute : in.attributes())
                if (!(description && isManaged(attribute.namespaceUri(), attribute.name())))
                    out.writeAttribute(attribute);
            if (description) {
                ++descriptions;
                // The properties go once, at the start of the first Description. Namespace
                // declarations and attributes belong to the start tag, so both must be written
                // before writeProperties opens a child element.
                if (!written) {
                    // Declared here, so the properties need nothing above.
                    for (const auto &[ns, prefix] : {std::pair(dcNs, QStringLiteral("dc")),
                                                     std::pair(pdfNs, QStringLiteral("pdf")),
                                                     std::pair(xmpNs, QStringLiteral("xmp"))}) {
                        // A prefix the element itself declares was already copied, and declaring
                        // it twice would not be XML. Declarations on ancestors are not looked at;
                        // repeating one of those is allowed.
                        bool declared = false;
                        for (const QXmlStreamNamespaceDeclaration &d : in.namespaceDeclarations())
                            declared = declared || d.namespaceUri() == ns;
                        if (!declared)
                            out.writeNamespace(ns, prefix);
                    }
                    writeProperties(out, info, leftAlone);
                    written = true;
                }
            }
            break;
        }
        case QXmlStreamReader::EndElement:
            if (in.namespaceUri() == rdfNs && in.name() == QLatin1String("Description"))
                --descriptions;
            copyOther(out, in, {});
            break;
        default:
            copyOther(out, in, {});
            break;
        }
    }
    // Without a Description there was no place for the properties, so the packet stays as it was.
    if (in.hasError() || !written)
        return packet;
    return result;
}

QByteArray KWPDFXmp::packetWithTexts(const QByteArray &packet, const std::function<QString(const QString &)> &change)
{
    PacketReader reader(packet);
    const QXmlStreamReader &in = reader.in();
    QByteArray result;
    QXmlStreamWriter out(&result);
    while (!in.atEnd()) {
        if (reader.readNext() != QXmlStreamReader::StartElement) {
            copyOther(out, in, change);
            continue;
        }
        copyStartElement(out, in);
        // Written by qualified name, which keeps the packet's prefixes. Namespace declarations are
        // not among attributes(), so `change` never sees them.
        for (const QXmlStreamAttribute &attribute : in.attributes())
            out.writeAttribute(attribute.qualifiedName().toString(), change(attribute.value().toString()));
    }
    return in.hasError() ? packet : result;
}

namespace {
// The texts of a packet, those of its date properties aside; false when it
// does not read as XML.
bool packetTexts(const QByteArray &packet, QStringList *texts)
{
    PacketReader reader(packet);
    const QXmlStreamReader &in = reader.in();
    const auto isDate = [](QStringView ns, QStringView name) {
        const Property *p = propertyNamed(ns, name);
        return p && p->form == Form::Date;
    };
    // Depth inside a date property: 0 outside, 1 on the property, more for elements nested in it.
    // Texts and attributes count only at 0.
    int inDate = 0;
    while (!in.atEnd()) {
        switch (reader.readNext()) {
        case QXmlStreamReader::StartElement:
            if (inDate > 0 || isDate(in.namespaceUri(), in.name())) {
                ++inDate;
                break;
            }
            // Texts are trimmed and blank ones skipped, so that a change of indentation does not
            // look like a lost text.
            for (const QXmlStreamAttribute &attribute : in.attributes())
                if (!isDate(attribute.namespaceUri(), attribute.name()) && !attribute.value().trimmed().isEmpty())
                    *texts << attribute.value().trimmed().toString();
            break;
        case QXmlStreamReader::EndElement:
            if (inDate > 0)
                --inDate;
            break;
        case QXmlStreamReader::Characters:
        case QXmlStreamReader::Comment:
            if (inDate == 0 && !in.text().trimmed().isEmpty())
                *texts << in.text().trimmed().toString();
            break;
        default:
            break;
        }
    }
    return !in.hasError();
}
} // namespace

bool KWPDFXmp::keepsTexts(const QByteArray &before, const QByteArray &after)
{
    if (before == after)
        return true;
    QStringList was, now;
    if (!packetTexts(before, &was) || !packetTexts(after, &now))
        return false;
    // Whole texts are compared, wherever they stand: "Report" turned into "Report 2" counts as
    // lost, while a text held twice before and once after counts as kept.
    for (const QString &text : was)
        if (!now.contains(text))
            return false;
    return true;
}
