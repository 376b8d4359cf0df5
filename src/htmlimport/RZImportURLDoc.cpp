/*
 * Finds the links in a printed page and decides which of them become further entries of the
 * import. linkURLsToFollowOrNil collects link texts from the PDF's annotations, filterLinks prunes
 * such a list in place, and appendNewEntries turns what is left into pending entries. Filtering
 * has to come before appending: it cuts fragments, and entries are told apart by their exact text,
 * so a#x and a#y would otherwise become two entries for one page.
 */
#include "htmlimport/RZImportURLDoc.h"

#include "kwpdf/KWPDFAnnotation.h"
#include "kwpdf/KWPDFAnnotationLink.h"
#include "kwpdf/KWPDFDestination.h"
#include "kwpdf/KWPDFDocument.h"
#include "kwpdf/KWPDFPage.h"

#include <QUrl>

#include <algorithm>

RZImportURLDoc::RZImportURLDoc(const QString &url_, std::shared_ptr<KWPDFDocument> document_, qint64 levels_,
                               qint64 page)
    : url(url_), document(std::move(document_)), levels(levels_), startingPageNo(page)
{
}

QStringList RZImportURLDoc::linkURLsToFollowOrNil(qint64 *levelsOut, const QStringList &excludeExtensions) const
{
    // The count includes this page: with 2 levels its links get 1 and are collected, with 1 they
    // would get 0 and the list stays empty. *levelsOut is set in both cases.
    const qint64 next = levels - 1;
    if (levelsOut)
        *levelsOut = next;
    QStringList result;
    if (next <= 0 || !document)
        return result;
    for (const auto &page : document->pages()) {
        for (const auto &annotation : page->annotationImprints()) {
            if (annotation->annotationType() != KWPDFAnnotation::Link)
                continue;
            const auto link = std::dynamic_pointer_cast<KWPDFAnnotationLink>(annotation);
            const auto destination = link ? link->destination() : nullptr;
            if (!destination || destination->type() != KWPDFDestination::URLType)
                continue;
            const QString text = destination->URL();
            if (text.isEmpty() || !QUrl(text, QUrl::StrictMode).isValid())
                continue;
            if (okToFollow(text, excludeExtensions))
                result.append(text);
        }
    }
    return result;
}

bool RZImportURLDoc::okToFollow(const QString &url, const QStringList &excludeExtensions)
{
    QString text = url;
    const qsizetype query = text.lastIndexOf(QLatin1Char('?'));
    if (query >= 0)
        text.truncate(query);
    const QString last = text.mid(text.lastIndexOf(QLatin1Char('/')) + 1);
    const qsizetype dot = last.lastIndexOf(QLatin1Char('.'));
    const QString extension = dot >= 0 ? last.mid(dot + 1).toLower() : QString();
    return !excludeExtensions.contains(extension);
}

namespace {

bool isFileURL(const QString &text)
{
    return QUrl(text).isLocalFile();
}

// The host as written (QUrl would lower its case): the authority without
// user information and port.
QString hostAsWritten(const QString &text)
{
    const qsizetype scheme = text.indexOf(QLatin1String("://"));
    if (scheme < 0)
        return {};
    const qsizetype from = scheme + 3;
    qsizetype to = from;
    while (to < text.size() && !QStringLiteral("/?#").contains(text.at(to)))
        ++to;
    QString authority = text.mid(from, to - from);
    authority = authority.mid(authority.lastIndexOf(QLatin1Char('@')) + 1);
    const qsizetype port = authority.lastIndexOf(QLatin1Char(':'));
    // A colon with a bracket after it belongs to an IPv6 address such as [::1], not to a port.
    // Host.org:8080 becomes Host.org.
    if (port >= 0 && !authority.mid(port).contains(QLatin1Char(']')))
        authority.truncate(port);
    return authority;
}

} // namespace

QStringList RZImportURLDoc::filterLinks(QStringList &links, const QString &startString, int followOption)
{
    QStringList dropped;
    const bool localStart = isFileURL(startString);
    // Walking backwards lets removeAt leave the indexes still to visit unchanged, and prepending
    // to the dropped list restores the original order within each pass.
    for (qsizetype i = links.size() - 1; i >= 0; --i) {
        QString text = links.at(i);
        const qsizetype hash = text.indexOf(QLatin1Char('#'));
        if (hash >= 0) {
            const qsizetype query = text.indexOf(QLatin1Char('?'));
            text = query > hash ? text.left(hash) + text.mid(query) : text.left(hash);
            // A link that is no longer valid without its fragment goes without being reported in
            // the dropped list.
            if (!QUrl(text, QUrl::StrictMode).isValid()) {
                links.removeAt(i);
                continue;
            }
            links[i] = text;
        }
        const bool web = text.startsWith(QLatin1String("http://")) || text.startsWith(QLatin1String("https://"));
        const bool file = text.startsWith(QLatin1String("file://"));
        if (!(web || (file && localStart))) {
            dropped.prepend(text);
            links.removeAt(i);
        }
    }
    if (followOption == AnyLink)
        return dropped;
    const QString startHost = hostAsWritten(startString);
    // Both start values are worked out once, since they depend on the start address alone.
    const QString prefix = directoryPrefix(startString);
    for (qsizetype i = links.size() - 1; i >= 0; --i) {
        const QString &text = links.at(i);
        bool keep;
        if (followOption == SameHost)
            keep = localStart ? isFileURL(text) : hostAsWritten(text) == startHost;
        else
            keep = text.startsWith(prefix);
        if (!keep) {
            dropped.prepend(text);
            links.removeAt(i);
        }
    }
    return dropped;
}

QString RZImportURLDoc::directoryPrefix(const QString &startString)
{
    const bool web = startString.startsWith(QLatin1String("http://")) || startString.startsWith(QLatin1String("https://"));
    if (web && startString.endsWith(QLatin1Char('/')))
        return startString;
    const qsizetype last = startString.lastIndexOf(QLatin1Char('/'));
    if (last < 0)
        return startString;
    const qsizetype first = startString.indexOf(QLatin1Char('/'));
    if (last == first || last == first + 1)
        return startString + QLatin1Char('/');
    return startString.left(last + 1);
}

int RZImportURLDoc::appendNewEntries(std::vector<RZImportURLDoc> &list, const QStringList &links, qint64 levels)
{
    int added = 0;
    for (const QString &link : links) {
        // The search covers entries added earlier in this loop too, so a link repeated in the
        // input is added once. Appending can reallocate the vector, so callers must not hold
        // references to its entries across this call.
        const bool known = std::any_of(list.begin(), list.end(), [&](const RZImportURLDoc &e) { return e.url == link; });
        if (!known) {
            list.emplace_back(link, nullptr, levels, 0);
            ++added;
        }
    }
    return added;
}
