/*
 * Shows a PDF document's attribute map as separate fields and writes edits back into it. Every
 * write follows the same path: copy the whole map, change the copy, set it on the document, so
 * entries not touched survive. Edits made through the controller also mark the document as
 * changed, while blankDocument and prepareToSave fill in attributes of the document they are given
 * without marking it. Views learn of a new document through loaded() and of a new page in view
 * through pageInfoChanged().
 */
#include "model/KWDocInfoController.h"

#include "foundation/KWAppName.h"
#include "foundation/KWPreferencesManager.h"
#include "foundation/RZNumber.h"
#include "kwpdf/KWPDFDocument.h"
#include "kwpdf/KWPDFObjectDate.h"
#include "model/RZPDFDocument.h"
#include "model/RZPDFPage.h"
#include "platform/NotificationCenter.h"

#include <QDateTime>

namespace {

// Posted by the document view when its first page in view changes.
const QString startingPageInViewChanged = QStringLiteral("RZPDFDocDisplayStartingPageInViewChanged");

// Does nothing without a document or its engine document, so blankDocument and prepareToSave can
// pass their argument on unchecked.
void setAttributes(RZPDFDocument *document, const QVariantMap &attributes)
{
    if (document && document->pdfDocument())
        document->pdfDocument()->setDocumentAttributes(attributes);
}

QVariantMap attributesOf(const RZPDFDocument *document)
{
    if (!document || !document->pdfDocument())
        return {};
    return document->pdfDocument()->documentAttributes();
}

bool hasValue(const QVariantMap &map, const QString &key)
{
    const QVariant value = map.value(key);
    // A missing entry and an empty string both count as no value; a valid value of another type,
    // such as a date, counts as present.
    return value.isValid() && !(value.userType() == QMetaType::QString && value.toString().isEmpty());
}

} // namespace

KWDocInfoController::KWDocInfoController(QObject *parent) : QObject(parent)
{
    m_startingPageObserver = platform::NotificationCenter::defaultCenter().addObserver(
        startingPageInViewChanged, nullptr,
        [this](const platform::Notification &note) { startingPageInViewDidChange(note); });
}

KWDocInfoController::~KWDocInfoController() = default;

void KWDocInfoController::setDocument(RZPDFDocument *document)
{
    // The page in view is not reset here. It keeps the last reported number until the next report,
    // which is why pageSize checks it against the page count.
    m_document = document;
    documentLoaded();
}

void KWDocInfoController::documentLoaded()
{
    emit loaded();
}

void KWDocInfoController::startingPageInViewDidChange(const platform::Notification &note)
{
    // Any view's report counts, not only the current document's.
    if (!m_document)
        return;
    // A zero-based index, used as such by pageSize. A report without the entry converts to 0, the
    // first page.
    m_startingPageInView = note.userInfo.value(QStringLiteral("startingPageInView")).toULongLong();
    emit pageInfoChanged();
}

QVariantMap KWDocInfoController::attributes() const
{
    return attributesOf(m_document);
}

QString KWDocInfoController::stringEntry(const QString &key) const
{
    if (!m_document)
        return {};
    const QVariant value = attributes().value(key);
    return value.isValid() ? value.toString() : QString();
}

QVariant KWDocInfoController::dateEntry(const QString &key) const
{
    const QVariant value = attributes().value(key);
    // Dates can arrive as PDF date strings or already converted. A string that does not parse
    // gives an invalid QVariant, like a missing entry, and other types pass through unchanged.
    if (value.userType() == QMetaType::QString) {
        const QDateTime date = KWPDFObjectDate::dateFromPDFString(value.toString());
        return date.isValid() ? QVariant(date) : QVariant();
    }
    return value;
}

void KWDocInfoController::changeDocumentAttribute(const QString &key, const QVariant &value)
{
    if (!m_document || !m_document->pdfDocument())
        return;
    QVariantMap map = attributes();
    // Only a null QVariant removes the entry. An empty text is not one, so setTitle("") keeps the
    // key with an empty value.
    if (value.isNull())
        map.remove(key);
    else
        map.insert(key, value);
    setAttributes(m_document, map);
    // Counted on each call, even when the new value equals the old one.
    m_document->updateChangeCount(platform::Document::ChangeDone);
}

void KWDocInfoController::setTextEntries(const QString &title, const QString &author, const QString &subject,
                                         const QString &keywords, const QString &creator,
                                         const QString &producer)
{
    if (!m_document || !m_document->pdfDocument())
        return;
    // Starts from the current map so that the dates and other entries survive. All six texts are
    // stored, empty ones too, in one write that counts as one change; six single setters would
    // count six.
    QVariantMap map = attributes();
    map.insert(KWPDFDocumentTitleAttribute, title);
    map.insert(KWPDFDocumentAuthorAttribute, author);
    map.insert(KWPDFDocumentSubjectAttribute, subject);
    map.insert(KWPDFDocumentKeywordsAttribute, keywords);
    map.insert(KWPDFDocumentCreatorAttribute, creator);
    map.insert(KWPDFDocumentProducerAttribute, producer);
    setAttributes(m_document, map);
    m_document->updateChangeCount(platform::Document::ChangeDone);
}

QString KWDocInfoController::title() const { return stringEntry(KWPDFDocumentTitleAttribute); }
QString KWDocInfoController::author() const { return stringEntry(KWPDFDocumentAuthorAttribute); }
QString KWDocInfoController::subject() const { return stringEntry(KWPDFDocumentSubjectAttribute); }
QString KWDocInfoController::keywords() const { return stringEntry(KWPDFDocumentKeywordsAttribute); }
// The program that made the original document is stored under the PDF Creator key, not to be
// confused with the author.
QString KWDocInfoController::application() const { return stringEntry(KWPDFDocumentCreatorAttribute); }
QString KWDocInfoController::producer() const { return stringEntry(KWPDFDocumentProducerAttribute); }

void KWDocInfoController::setTitle(const QString &value)
{
    changeDocumentAttribute(KWPDFDocumentTitleAttribute, value);
}

void KWDocInfoController::setAuthor(const QString &value)
{
    changeDocumentAttribute(KWPDFDocumentAuthorAttribute, value);
}

void KWDocInfoController::setSubject(const QString &value)
{
    changeDocumentAttribute(KWPDFDocumentSubjectAttribute, value);
}

void KWDocInfoController::setKeywords(const QString &value)
{
    changeDocumentAttribute(KWPDFDocumentKeywordsAttribute, value);
}

QVariant KWDocInfoController::created() const
{
    return dateEntry(KWPDFDocumentCreationDateAttribute);
}

QVariant KWDocInfoController::modified() const
{
    return dateEntry(KWPDFDocumentModificationDateAttribute);
}

QString KWDocInfoController::fileSize() const
{
    if (!m_document || !m_document->pdfDocument())
        return {};
    // Counts the bytes of the document's data as returned now, not those of a file on disk, and
    // asks for that data again on every call.
    return rznumber::humanReadableBase10(std::uint64_t(m_document->pdfDocument()->dataRepresentation().size()));
}

QString KWDocInfoController::pageSize() const
{
    // Catches a page number left from a longer document. With 3 pages, 3 or more gives an empty
    // text, and with no pages every number does. Passing the test also makes the cast to int below
    // fit.
    if (!m_document || m_startingPageInView >= quint64(m_document->pageCount()))
        return {};
    const QRectF box = m_document->pageAtIndex(int(m_startingPageInView))->croppedMediaBox();
    return QStringLiteral("%1 x %2").arg(formatUnits(float(box.width())), formatUnits(float(box.height())));
}

qint64 KWDocInfoController::pageCount() const
{
    return m_document ? m_document->pageCount() : 0;
}

void KWDocInfoController::setEntries(const Entries &entries)
{
    // Goes through the joint write, so applying a whole form marks the document as changed once.
    setTextEntries(entries.title, entries.author, entries.subject, entries.keywords, entries.creator,
                   entries.producer);
}

bool KWDocInfoController::canEditFields() const
{
    return m_document && m_document->canModify();
}

QString KWDocInfoController::formatUnits(float length)
{
    // Lengths come in points, 72 to the inch. A length of 612 reads "612.0 pts", 612 / 72 = "8.50
    // in" or 8.5 * 25.4 = "215.9 mm". Any other unit number gives an empty text.
    switch (KWPreferencesManager::sharedManager()->measurementUnits()) {
    case 0:
        return QString::asprintf("%.1f pts", double(length));
    case 1:
        return QString::asprintf("%.2f in", double(length / 72.0f));
    case 2:
        return QString::asprintf("%.1f mm", double(length / 72.0f * 25.4f));
    default:
        return {};
    }
}

void KWDocInfoController::blankDocument(RZPDFDocument *document)
{
    // Entries other than the eight set below keep their values.
    QVariantMap map = attributesOf(document);
    // Read once and used for both dates, so a new document has equal creation and modification
    // times.
    const QDateTime now = QDateTime::currentDateTime();
    for (const QString &key : {KWPDFDocumentTitleAttribute, KWPDFDocumentAuthorAttribute,
                               KWPDFDocumentSubjectAttribute, KWPDFDocumentKeywordsAttribute})
        map.insert(key, QString(""));
    map.insert(KWPDFDocumentCreatorAttribute, KWAppNameAppName);
    map.insert(KWPDFDocumentProducerAttribute, KWAppNameAppName);
    map.insert(KWPDFDocumentCreationDateAttribute, now);
    map.insert(KWPDFDocumentModificationDateAttribute, now);
    setAttributes(document, map);
}

void KWDocInfoController::prepareToSave(RZPDFDocument *document)
{
    // Creator, producer and creation date are filled in only when they have no value, so those of
    // an existing document are kept. The modification date is replaced every time. A document with
    // a creator but no dates keeps the creator and gets the same time for both dates.
    QVariantMap map = attributesOf(document);
    if (!hasValue(map, KWPDFDocumentCreatorAttribute))
        map.insert(KWPDFDocumentCreatorAttribute, KWAppNameAppName);
    if (!hasValue(map, KWPDFDocumentProducerAttribute))
        map.insert(KWPDFDocumentProducerAttribute, KWAppNameAppName);
    const QDateTime now = QDateTime::currentDateTime();
    if (!hasValue(map, KWPDFDocumentCreationDateAttribute))
        map.insert(KWPDFDocumentCreationDateAttribute, now);
    map.insert(KWPDFDocumentModificationDateAttribute, now);
    // The document's change count is left alone, so filling in these values does not itself count
    // as an edit.
    setAttributes(document, map);
}
