/*
 * Reads PDF destinations and actions into one object that leads to a page view, a URL or another
 * file, and writes that object back as PDF. Reading follows dictionaries and names down to an
 * explicit array, whose first item gives the page and whose second gives the fit. The setters
 * update the fields first and call the change handler last, so the handler sees the finished
 * state; rejected input changes nothing and calls nobody. Writing a page action builds on the
 * explicit array, which exists only for a page still in the given document.
 */
#include "kwpdf/KWPDFDestination.h"

#include "kwpdf/KWPDFDocument.h"
#include "kwpdf/KWPDFDocumentPrivate.h"
#include "kwpdf/KWPDFNameTree.h"
#include "kwpdf/KWPDFPage.h"
#include "kwpdf/KWPDFPrivateDictionary.h"

#include <QUrl>

#include <cmath>

namespace {
// Indexed by the Fit enum, so the order must match it; the empty entry stands for FitUnknown.
const char *const fitNames[] = {"", "XYZ", "Fit", "FitH", "FitV", "FitR", "FitB", "FitBH", "FitBV"};

// The page of this document with object number `num`.
std::shared_ptr<KWPDFPage> pageWithNumber(const std::shared_ptr<KWPDFDocument> &doc, int num)
{
    if (!doc || num <= 0)
        return nullptr;
    KWPDFDocument::Private *d = doc->d_func();
    std::lock_guard<std::recursive_mutex> lock(d->mutex);
    return d->pageWithObjectNumber(num);
}

// Takes a file specification as a plain string or as a dictionary, where the first key holding a
// string wins, the Unicode one being tried first. Gives a null string when there is none.
QString fileSpecText(const KWPDFObject &spec)
{
    if (spec.objectType() == KWPDFObject::String)
        return spec.stringValue();
    const KWPDFObject d = spec.resolved();
    for (const char *key : {"UF", "F", "Unix", "DOS", "Mac"}) {
        const KWPDFObject v = d.objectForKey(key);
        if (v.objectType() == KWPDFObject::String)
            return v.stringValue();
    }
    return {};
}
} // namespace

// Actions that leave the document return from inside the loop. Everything else is unwrapped until
// an array is left, and the type becomes PageType only once a page is found, so each early exit
// after the loop returns an Unknown destination.
KWPDFDestination::Ptr KWPDFDestination::destinationWithDictionary(const KWPDFObject &value,
                                                                  const std::shared_ptr<KWPDFDocument> &document)
{
    auto dest = std::make_shared<KWPDFDestination>();
    KWPDFObject v = value.resolved();
    // A dictionary naming a destination or carrying an action.
    for (int depth = 0; depth < 4 && v.objectType() == KWPDFObject::Dictionary; ++depth) {
        const QByteArray s = v.objectForKey("S").nameValue();
        if (s == "URI") {
            dest->m_type = URLType;
            dest->m_url = v.objectForKey("URI").resolved().stringValue();
            return dest;
        }
        if (s == "Launch") {
            dest->m_type = LaunchType;
            dest->m_url = fileSpecText(v.objectForKey("F"));
            return dest;
        }
        if (s == "GoToR") {
            dest->m_type = FileType;
            dest->m_relativePath = fileSpecText(v.objectForKey("F"));
            dest->m_url = dest->m_relativePath;
            const KWPDFObject d = v.objectForKey("D").resolved();
            const QList<KWPDFObject> arr = d.arrayValue();
            // A remote page is given by its 0-based index, since an object reference would mean
            // nothing in another file. A named remote destination is not looked up, and the page
            // stays 0.
            if (!arr.isEmpty() && arr[0].objectType() == KWPDFObject::Integer)
                dest->m_filePage = int(std::max<qint64>(0, arr[0].integerValue()));
            return dest;
        }
        // One level is unwrapped per pass. An outline entry with /A holding a GoTo action takes
        // two: the first finds neither /D nor /Dest and moves to /A, the second takes the action's
        // /D. The limit of four passes ends a chain of dictionaries that leads back to itself.
        KWPDFObject next = v.objectForKey("D");
        if (!next.isValid())
            next = v.objectForKey("Dest");
        if (!next.isValid())
            next = v.objectForKey("A");
        v = next.resolved();
    }
    // A named destination.
    if ((v.objectType() == KWPDFObject::Name || v.objectType() == KWPDFObject::String) && document)
        v = kwpdf::lookupDestination(document, v.objectType() == KWPDFObject::Name ? v.nameValue() : v.rawStringValue());
    // A name may stand for a dictionary that wraps the array in /D, not just for the array itself.
    if (v.objectType() == KWPDFObject::Dictionary)
        v = v.objectForKey("D").resolved();
    const QList<KWPDFObject> arr = v.arrayValue();
    if (arr.isEmpty())
        return dest;
    if (arr[0].objectType() == KWPDFObject::Reference)
        dest->m_page = pageWithNumber(document, arr[0].objectNumber());
    else if (arr[0].objectType() == KWPDFObject::Integer && document)
        dest->m_page = document->pageAtIndex(int(arr[0].integerValue()));
    // The page is held weakly, so this catches both a page that was not found and one that nobody
    // else keeps alive.
    if (dest->m_page.expired())
        return dest;
    dest->m_type = PageType;
    // The whole page is the fallback when the fit name is missing or unknown. For [page /XYZ 72
    // 720 0] the loop sets FitXYZ, and left becomes 72, top 720 and zoom 0.
    dest->m_fit = FitPage;
    const QByteArray fit = arr.size() > 1 ? arr[1].nameValue() : QByteArray();
    for (int i = 1; i <= FitBV; ++i)
        if (fit == fitNames[i])
            dest->m_fit = i;
    auto num = [&](int i, double *out) {
        return i < arr.size() && kwpdf::finiteNumber(arr[i], out);
    };
    switch (dest->m_fit) {
    case FitXYZ:
        dest->m_hasLeft = num(2, &dest->m_left);
        dest->m_hasTop = num(3, &dest->m_top);
        num(4, &dest->m_zoom);
        break;
    case FitH:
    case FitBH: dest->m_hasTop = num(2, &dest->m_top); break;
    case FitV:
    case FitBV: dest->m_hasLeft = num(2, &dest->m_left); break;
    case FitR:
        // A rectangle needs all four numbers; with one missing the destination shows the whole
        // page instead.
        if (num(2, &dest->m_left) && num(3, &dest->m_bottom) && num(4, &dest->m_right) && num(5, &dest->m_top)) {
            dest->m_hasLeft = dest->m_hasTop = true;
            // Corners may come in either order. Sorting them keeps left <= right and bottom <=
            // top, which bounds() relies on for a rectangle of positive size.
            if (dest->m_left > dest->m_right)
                std::swap(dest->m_left, dest->m_right);
            if (dest->m_bottom > dest->m_top)
                std::swap(dest->m_bottom, dest->m_top);
        } else {
            dest->m_fit = FitPage;
        }
        break;
    default: break;
    }
    return dest;
}

KWPDFDestination::Ptr KWPDFDestination::copy() const
{
    auto other = std::make_shared<KWPDFDestination>(*this);
    // The handler belongs to the owner of the original; kept, it would make edits of the copy
    // write back there.
    other->m_changed = nullptr;
    return other;
}

void KWPDFDestination::notify() const
{
    if (m_changed)
        m_changed(*this);
}

// Drops the URL and path of an earlier target but keeps the fit and coordinates, so a view set
// before still applies to the new page.
void KWPDFDestination::setPage(const std::shared_ptr<KWPDFPage> &page)
{
    m_page = page;
    m_type = page ? PageType : Unknown;
    m_url.clear();
    m_relativePath.clear();
    notify();
}

void KWPDFDestination::setBounds(const QRectF &bounds)
{
    // Page space has y pointing up, so QRectF's top, the smaller y, is the lower edge here.
    // QRectF(10, 20, 100, 50) gives left 10, right 110, bottom 20 and top 70. Only a rectangle
    // with both sides zero counts as null.
    const QRectF b = bounds.normalized();
    if (b.isNull() || !std::isfinite(b.x()) || !std::isfinite(b.y()) || !std::isfinite(b.width()) || !std::isfinite(b.height())) {
        m_fit = FitPage;
        m_hasLeft = m_hasTop = false;
    } else {
        m_fit = FitR;
        m_left = b.left();
        m_right = b.right();
        m_bottom = b.top();
        m_top = b.bottom();
        m_hasLeft = m_hasTop = true;
    }
    notify();
}

// Fits other than FitR answer with the bounds of the whole page, even when they carry a left or
// top. Without a page the result is empty.
QRectF KWPDFDestination::bounds() const
{
    if (m_fit == FitR)
        return QRectF(QPointF(m_left, m_bottom), QPointF(m_right, m_top));
    if (auto page = m_page.lock())
        return page->bounds();
    return {};
}

void KWPDFDestination::setFit(int fit)
{
    // FitUnknown is refused too. The coordinates are left as they were, so a change of fit reuses
    // the earlier ones.
    if (fit < FitXYZ || fit > FitBV)
        return;
    m_fit = fit;
    notify();
}

void KWPDFDestination::setTop(double left, double top, double zoom)
{
    if (!std::isfinite(left) || !std::isfinite(top) || !std::isfinite(zoom))
        return;
    m_fit = FitXYZ;
    m_left = left;
    m_top = top;
    m_zoom = zoom;
    m_hasLeft = m_hasTop = true;
    notify();
}

void KWPDFDestination::setURL(const QString &url)
{
    // Null and empty differ here: a null string clears the destination to Unknown, while an empty
    // one still makes a URL destination.
    m_type = url.isNull() ? Unknown : URLType;
    m_url = url;
    m_page.reset();
    m_relativePath.clear();
    notify();
}

void KWPDFDestination::setFileURL(const QString &url, const QString &relativePath, int pageNumber)
{
    m_type = FileType;
    m_url = url;
    m_relativePath = relativePath;
    m_filePage = std::max(0, pageNumber);
    m_page.reset();
    notify();
}

int KWPDFDestination::compare(const KWPDFDestination &other) const
{
    const auto pa = m_page.lock(), pb = other.m_page.lock();
    // A page that is gone and a page with a negative index both count as no page. With indexes -1
    // and 3 the signs differ and the first one sorts last.
    const int a = pa ? pa->pageIndex() : -1;
    const int b = pb ? pb->pageIndex() : -1;
    if ((a < 0) != (b < 0))
        return a < 0 ? 1 : -1;
    if (a != b)
        return a < b ? -1 : 1;
    // Higher on the page first, then further left.
    const double ta = m_hasTop ? m_top : HUGE_VAL, tb = other.m_hasTop ? other.m_top : HUGE_VAL;
    if (ta != tb)
        return ta > tb ? -1 : 1;
    // A missing left sorts before any given one, as a missing top does above, because such a view
    // starts at the page's edge.
    const double la = m_hasLeft ? m_left : -HUGE_VAL, lb = other.m_hasLeft ? other.m_left : -HUGE_VAL;
    if (la != lb)
        return la < lb ? -1 : 1;
    return 0;
}

KWPDFObject KWPDFDestination::destinationArray(const std::shared_ptr<KWPDFDocument> &document) const
{
    const auto page = m_page.lock();
    // A negative index marks a page that is not in the document's page list, so a reference to it
    // would lead nowhere.
    if (m_type != PageType || !page || !document || page->document() != document || page->pageIndex() < 0)
        return {};
    QList<KWPDFObject> items{KWPDFMakeReference(page->pageObjectNumber()),
                             KWPDFMakeName(QString::fromLatin1(fitNames[m_fit > 0 && m_fit <= FitBV ? m_fit : FitPage]))};
    // Null keeps the place of a coordinate that is not set, since the array is read by position.
    // Zoom 0 is written as null as well.
    auto n = [](bool has, double v) { return has ? KWPDFMakeReal(v) : KWPDFMakeNull(); };
    switch (m_fit) {
    case FitXYZ:
        items << n(m_hasLeft, m_left) << n(m_hasTop, m_top) << (m_zoom > 0 ? KWPDFMakeReal(m_zoom) : KWPDFMakeNull());
        break;
    case FitH:
    case FitBH: items << n(m_hasTop, m_top); break;
    case FitV:
    case FitBV: items << n(m_hasLeft, m_left); break;
    case FitR:
        items << KWPDFMakeReal(m_left) << KWPDFMakeReal(m_bottom) << KWPDFMakeReal(m_right) << KWPDFMakeReal(m_top);
        break;
    default: break;
    }
    return KWPDFMakeArray(items);
}

KWPDFObject KWPDFDestination::actionObject(const std::shared_ptr<KWPDFDocument> &document) const
{
    switch (m_type) {
    case PageType: {
        const KWPDFObject d = destinationArray(document);
        if (!d.isValid())
            return {};
        return KWPDFMakeDictionary({{"S", KWPDFMakeName(QStringLiteral("GoTo"))}, {"D", d}});
    }
    case URLType:
        return KWPDFMakeDictionary({{"S", KWPDFMakeName(QStringLiteral("URI"))},
                                    {"URI", KWPDFMakeStringFromBytes(m_url.toUtf8())}});
    case FileType: {
        // The relative path wins, so the link survives moving both files together. The URL is used
        // only without one, and toLocalFile gives an empty path unless it is a file URL.
        const QString path = m_relativePath.isEmpty() ? QUrl(m_url).toLocalFile() : m_relativePath;
        const KWPDFObject spec = KWPDFMakeDictionary({{"Type", KWPDFMakeName(QStringLiteral("Filespec"))},
                                                      {"F", KWPDFMakeString(path)},
                                                      {"UF", KWPDFMakeString(path)}});
        // The view inside the other file is not stored here, so the action always asks for the
        // whole page.
        return KWPDFMakeDictionary({{"S", KWPDFMakeName(QStringLiteral("GoToR"))},
                                    {"F", spec},
                                    {"D", KWPDFMakeArray({KWPDFMakeInteger(m_filePage), KWPDFMakeName(QStringLiteral("Fit"))})}});
    }
    case LaunchType:
        return KWPDFMakeDictionary({{"S", KWPDFMakeName(QStringLiteral("Launch"))}, {"F", KWPDFMakeString(m_url)}});
    default: return {};
    }
}
