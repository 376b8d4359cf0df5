/*
 * Marks the selected text with highlight, underline, strike-out or squiggly annotations, takes
 * marks under a selection off again, and turns web, mail and phone addresses in the text of the
 * pages into links. The constructor registers three commands by selector name, and the highlighter
 * reaches the same marking code directly. Each change is first gathered page by page in a
 * PagesRecord and then handed over in a single call to RZPDFDocDisplayInsertion, so a command that
 * spans several pages makes one named change. Rectangles move between the engine's page space and
 * the space of the page's objects on the way, and comparing or intersecting them is only
 * meaningful once both are in the latter.
 */
#include "editing/RZPDFDocDisplayTextMarkup.h"

#include "editing/RZPDFDocDisplayObjectFactory.h"
#include "editing/RZPDFDocDisplayInsertion.h"
#include "foundation/KWLogging.h"
#include "foundation/RZLocalizedString.h"
#include "kwpdf/KWPDFAnnotationLink.h"
#include "kwpdf/KWPDFDestination.h"
#include "kwpdf/KWPDFPage.h"
#include "kwpdf/KWPDFTextPage.h"
#include "model/RZPDFDocument.h"
#include "model/edits/RZPDFHighlighterStroke.h"
#include "model/imprints/RZPDFAnnotationLink.h"
#include "model/imprints/RZPDFAnnotationMarkup.h"
#include "platform/ActionInfo.h"
#include "render/RZPDFViewGeometry.h"
#include "view/RZPDFDocDisplay.h"
#include "view/RZPDFDocDisplayPalette.h"
#include "view/RZPDFDocDisplayPermissions.h"
#include "view/RZPDFDocDisplaySelection.h"
#include "view/RZPDFDocDisplayTextSelection.h"

#include <QAction>
#include <QPolygonF>
#include <QRegularExpression>

#include <algorithm>
#include <cmath>

namespace {

using TextSelection = RZPDFDocDisplayTextSelection;

QString actionTitle(const QAction *sender)
{
    return platform::actionShownTitle(sender);
}

// Shifts by the top left corner of the cropped media box, size unchanged: with that corner at (20,
// 30), a rectangle at (50, 70) lands at (30, 40). A page whose box starts at the origin gets the
// same rectangle back.
QRectF engineBoundsToModel(const RZPDFPage &page, const QRectF &rect)
{
    return rect.translated(-page.croppedMediaBox().topLeft());
}

// Compares edge by edge, so that rounding does not make two equal rectangles differ: left edges at
// 10 and 10.004 match, 10 and 10.02 do not.
bool nearlyEqual(const QRectF &a, const QRectF &b)
{
    constexpr double tolerance = 0.01;
    return std::abs(a.left() - b.left()) < tolerance && std::abs(a.top() - b.top()) < tolerance
        && std::abs(a.right() - b.right()) < tolerance && std::abs(a.bottom() - b.bottom()) < tolerance;
}

// Gives an empty string for an imprint that is no annotation, is no link or has no destination, so
// callers can compare the result without testing the imprint first.
QString linkURL(const RZPDFImprint &imprint)
{
    const auto *annotation = dynamic_cast<const RZPDFAnnotation *>(&imprint);
    const auto link = annotation ? std::dynamic_pointer_cast<KWPDFAnnotationLink>(annotation->pdfAnnotation()) : nullptr;
    const auto destination = link ? link->destination() : nullptr;
    return destination ? destination->URL() : QString();
}

} // namespace

RZPDFDocDisplayTextMarkup::RZPDFDocDisplayTextMarkup(RZPDFDocDisplay &view) : QObject(&view), m_view(view)
{
    setObjectName(QStringLiteral("RZPDFDocDisplayTextMarkup"));
    addCommands({
        {QStringLiteral("setHighlightColor:"),
         // Without a text selection it picks the highlighter.
         {[this](QAction *sender) { setHighlightColor(sender); }, {}}},
        {QStringLiteral("removeHighlightColor:"),
         {[this](QAction *sender) { removeHighlightColor(sender); },
          [this](platform::ActionState &s) {
              // The selection is tested first, so the pages are searched for marks only when some
              // text is selected.
              s.enabled = m_view.selection().hasTextSelection() && hasHighlightColor();
          }}},
        {QStringLiteral("createLinksFromURLs:"), {[this](QAction *sender) { createLinksFromURLs(sender); }, {}}},
    });
}

// A tag other than the three named ones counts as a highlight, which makes Highlight the default
// of the command.
QString RZPDFDocDisplayTextMarkup::subtypeForTag(int tag)
{
    switch (tag) {
    case underlineTag:
        return QStringLiteral("Underline");
    case strikeOutTag:
        return QStringLiteral("StrikeOut");
    case squigglyTag:
        return QStringLiteral("Squiggly");
    default:
        return QStringLiteral("Highlight");
    }
}

// First and last page of the selection in ascending order, whichever way it was dragged: from page
// 5 back to page 3 gives {3, 5}. If any end of the text range is unset (-1), the page of the
// rectangle selection is given twice; it can be negative, so callers must guard against that.
std::pair<int, int> RZPDFDocDisplayTextMarkup::selectionPages() const
{
    const int rectPage = m_view.selection().rectCharSelection().page;
    const int a = m_view.selection().textRange().startPage, b = m_view.selection().textRange().endPage;
    if (a == -1 || b == -1 || m_view.selection().textRange().startChar == -1 || m_view.selection().textRange().endChar == -1)
        return {rectPage, rectPage};
    return {std::min(a, b), std::max(a, b)};
}

// Makes the markups and inserts them together, and returns each with its page. The list is empty
// without a document or when the selection yields no quads, and then nothing is inserted.
RZPDFDocDisplayTextMarkup::Added RZPDFDocDisplayTextMarkup::markSelection(const QString &subtype,
                                                                          const std::optional<QColor> &color,
                                                                          const QString &actionName)
{
    Added added;
    RZPDFDocument *document = m_view.document();
    if (!document)
        return added;
    const TextSelection &text = TextSelection::of(m_view);
    const auto make = [&](const RZPDFPagePtr &page, const QList<QPointF> &engineQuads) {
        if (!page || engineQuads.isEmpty())
            return;
        // The quad points go to the file as they are in the page's own
        // space; the rectangle is in the objects' page space.
        const QRectF rect = engineBoundsToModel(*page, QPolygonF(engineQuads).boundingRect());
        const auto markup = RZPDFAnnotationMarkup::markupWithRect(rect, engineQuads, subtype, page.get());
        if (!markup)
            return;
        // Without a given colour the markup takes the current properties of the object factory, as
        // underlines and the other lines do when the action carries no colour.
        if (color)
            markup->setColor(*color);
        else
            RZPDFDocDisplayObjectFactory::of(m_view).setCurrentPropertiesInImprint(*markup);
        added.emplace_back(page, markup);
    };
    const bool flow = m_view.selection().textRange().startPage != -1 && m_view.selection().textRange().endPage != -1
        && m_view.selection().textRange().startChar != -1 && m_view.selection().textRange().endChar != -1;
    // A text range can run over several pages and gets one markup a page, holding the quads of all
    // its lines there. A rectangle selection stays on one page and gets a markup for each line.
    if (!flow) {
        const int index = m_view.selection().rectCharSelection().page;
        const RZPDFPagePtr page = index >= 0 ? document->pageAtIndex(index) : nullptr;
        // One markup a line with characters inside the rectangle.
        for (const TextSelection::LineEntry &entry : text.sortedBaselinesInRectCharSelection()) {
            const QRectF &box = entry.rect;
            // The order of the corners matters. QRectF's bottom() is the edge with the larger y,
            // so a box from (10, 20) to (60, 32) gives (10, 32), (60, 32), (10, 20), (60, 20):
            // left before right, larger y first.
            if (!box.isNull())
                make(page, {QPointF(box.left(), box.bottom()), QPointF(box.right(), box.bottom()),
                            QPointF(box.left(), box.top()), QPointF(box.right(), box.top())});
        }
    } else {
        const auto [first, last] = selectionPages();
        for (int index = first; index <= last; ++index)
            make(document->pageAtIndex(index), text.engineQuadPointsForCharSelectionInPage(index));
    }
    RZPDFDocDisplayInsertion::PagesRecord record;
    for (const auto &[page, markup] : added) {
        // Keeps one entry a page: three marked lines on the same page become one entry with three
        // markups, not three entries.
        auto entry = std::find_if(record.insert.begin(), record.insert.end(),
                                  [&page](const RZPDFDocDisplayInsertion::PageEntry &e) { return e.page == page; });
        if (entry == record.insert.end())
            record.insert.push_back({page, {markup}});
        else
            entry->imprints.push_back(markup);
    }
    if (!record.insert.empty())
        RZPDFDocDisplayInsertion::of(m_view).addRemoveItemsInPages(record, actionName);
    return added;
}

void RZPDFDocDisplayTextMarkup::setHighlightColor(QAction *sender)
{
    RZPDFDocument *document = m_view.document();
    if (!document)
        return;
    // Comes before the permission check, because choosing the highlighter in the palette changes
    // nothing in the document.
    if (!m_view.selection().hasTextSelection()) {
        m_view.toolPalette().setPaletteItemHighlightsText();
        return;
    }
    if (!document->canModifyAnnotations()) {
        m_view.permissions().showPermissionsDisallowDialog(actionTitle(sender));
        return;
    }
    const int tag = platform::actionTag(sender);
    // A colour stored in the action's data wins over its tag: the result is then a highlight in
    // that colour, even if the tag stands for an underline.
    const QColor carried = sender ? sender->data().value<QColor>() : QColor();
    std::optional<QColor> color;
    QString subtype = subtypeForTag(tag);
    if (carried.isValid()) {
        subtype = QStringLiteral("Highlight");
        color = carried;
    } else if (subtype == u"Highlight") {
        // The plain Highlight item stands for the first colour of the
        // highlight colours: the highlighter's.
        color = RZPDFDocDisplayObjectFactory::of(m_view).highlightColor();
    }
    markSelection(subtype, color, actionTitle(sender));
}

// The selection's path is in the view's page coordinates, so it goes through engine space to the
// objects' space in two steps. The result is one rectangle around all selected text of the page,
// or a null one if the page is missing or has no selected text.
QRectF RZPDFDocDisplayTextMarkup::selectionBoundsInPage(int index) const
{
    const RZPDFDocument *document = m_view.document();
    const RZPDFPagePtr page = document ? document->pageAtIndex(index) : nullptr;
    const QPainterPath path = TextSelection::of(m_view).pathForCharSelectionInPage(index);
    if (!page || path.isEmpty())
        return {};
    const QRectF engine = RZPDFViewGeometry::pageToEngineTransform(*page).mapRect(path.boundingRect());
    return engineBoundsToModel(*page, engine);
}

// Goes by the kind of the imprint and by overlap with the selection's bounding rectangle.
// Rectangles that merely touch at an edge do not count, as QRectF::intersects needs a shared area.
RZPDFImprintList RZPDFDocDisplayTextMarkup::highlightsUnderSelection(int index) const
{
    RZPDFImprintList found;
    const RZPDFDocument *document = m_view.document();
    const RZPDFPagePtr page = document ? document->pageAtIndex(index) : nullptr;
    const QRectF bounds = selectionBoundsInPage(index);
    if (!page || bounds.isNull())
        return found;
    for (const RZPDFImprintPtr &imprint : page->imprints()) {
        const RZPDFImprint::Kind kind = imprint->kind();
        if ((kind == RZPDFImprint::Kind::Highlight || kind == RZPDFImprint::Kind::AnnotationMarkup)
            && imprint->bounds().intersects(bounds))
            found.push_back(imprint);
    }
    return found;
}

// Stops at the first page with a mark. A negative first page means that there is no page to
// search, and the answer is false.
bool RZPDFDocDisplayTextMarkup::hasHighlightColor() const
{
    const auto [first, last] = selectionPages();
    for (int index = std::max(0, first); first >= 0 && index <= last; ++index)
        if (!highlightsUnderSelection(index).empty())
            return true;
    return false;
}

// The checks run before the permission dialog, so the user is not told about missing rights when
// there is nothing to remove.
void RZPDFDocDisplayTextMarkup::removeHighlightColor(QAction *sender)
{
    RZPDFDocument *document = m_view.document();
    if (!document || !m_view.selection().hasTextSelection() || !hasHighlightColor())
        return;
    if (!document->canModifyAnnotations()) {
        m_view.permissions().showPermissionsDisallowDialog(actionTitle(sender));
        return;
    }
    RZPDFDocDisplayInsertion::PagesRecord record;
    const auto [first, last] = selectionPages();
    // Pages without a mark get no entry. At least one page has one, since hasHighlightColor()
    // searched the same range above.
    for (int index = std::max(0, first); index <= last; ++index) {
        RZPDFImprintList under = highlightsUnderSelection(index);
        if (!under.empty())
            record.remove.push_back({document->pageAtIndex(index), std::move(under)});
    }
    RZPDFDocDisplayInsertion::of(m_view).addRemoveItemsInPages(record, actionTitle(sender));
}

// Either right, to modify the document or its annotations, is enough here, and without both it
// returns silently, with no dialog.
void RZPDFDocDisplayTextMarkup::highlightSelectionWithHighlighter()
{
    RZPDFDocument *document = m_view.document();
    if (!document || !(document->canModify() || document->canModifyAnnotations()))
        return;
    // The stacked flag is passed as the previous stroke left it and set only afterwards. Setting
    // it first would make the first stroke over a selection look like a repeated one.
    RZPDFHighlighterStroke::stroke(*document, m_view.selection().stackedSelectionHighlight(), [this] {
        markSelection(QStringLiteral("Highlight"), RZPDFDocDisplayObjectFactory::of(m_view).highlightColor(),
                      RZLocalizedString(QStringLiteral("Highlight")));
    });
    m_view.selection().setStackedSelectionHighlight(true);
}

// --- Links from addresses ------------------------------------------------------------------------------------

std::vector<RZPDFDocDisplayTextMarkup::Address> RZPDFDocDisplayTextMarkup::detectAddresses(const QString &text)
{
    // Three passes look for web, mail and phone addresses in that order, and the order decides who
    // wins: a later pass drops a match that overlaps a span already taken, such as digits or a
    // mail address inside a web address.
    std::vector<Address> found;
    // Characters that may end a line inside an address that goes on below.
    static const QString continues = QStringLiteral("/-._?&=#");
    // Punctuation that usually belongs to the sentence around an address; an address followed by a
    // closing bracket and a full stop loses both.
    static const QString trailing = QStringLiteral(".,;:!?)]}>\"'");
    // The lookbehind keeps a match from starting in the middle of a word, a path or a mail
    // address. The match ends at white space, an angle bracket or a double quote.
    static const QRegularExpression web(QStringLiteral(R"((?<![\w@/.])(?:https?://|www\.)[^\s<>"]+)"),
                                        QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression mail(
        QStringLiteral(R"((?<![\w.+-])(?:mailto:)?[A-Z0-9._%+-]+@[A-Z0-9-]+(?:\.[A-Z0-9-]+)*\.[A-Z]{2,})"),
        QRegularExpression::CaseInsensitiveOption);
    // Needs at least two groups of digits with a single separator between them, so an unbroken run
    // of digits is not taken for a phone number.
    static const QRegularExpression phone(
        QStringLiteral(R"((?<![\w+])(?:tel:)?(?:\+\d{1,3}[ .-]?)?(?:\(\d{1,5}\)[ .-]?)?\d{2,5}(?:[ ./-]\d{2,8}){1,4}(?![\w]))"),
        QRegularExpression::CaseInsensitiveOption);
    std::vector<std::pair<int, int>> taken;
    // Spans are half open: 0 to 5 and 5 to 9 are neighbours and do not overlap.
    const auto overlaps = [&taken](int a, int b) {
        return std::any_of(taken.begin(), taken.end(), [a, b](const auto &t) { return a < t.second && t.first < b; });
    };

    for (auto it = web.globalMatch(text); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        int start = int(m.capturedStart()), end = int(m.capturedEnd());
        // Carried over a line end after a character that cannot end one.
        while (end < text.size() && text.at(end) == QLatin1Char('\n') && continues.contains(text.at(end - 1))
               && end + 1 < text.size() && !text.at(end + 1).isSpace()) {
            // Takes in the next line up to its first space, bracket or quote. With a match ending
            // at 20 on a slash, a line end at 20 and "docs" after it, end becomes 25. The loop
            // then tests again, so an address can run over several lines.
            int next = end + 1;
            while (next < text.size() && !text.at(next).isSpace() && text.at(next) != QLatin1Char('<')
                   && text.at(next) != QLatin1Char('>') && text.at(next) != QLatin1Char('"'))
                ++next;
            end = next;
        }
        while (end > start && trailing.contains(text.at(end - 1)))
            --end;
        QString address = text.mid(start, end - start);
        // Only the address loses its line ends. The span keeps counting them, because its
        // positions must still fit the characters of the page.
        address.remove(QLatin1Char('\n'));
        // Without a scheme QUrl would read the whole text as a path, and the test for an empty
        // host below would reject it.
        if (address.startsWith(QLatin1String("www."), Qt::CaseInsensitive))
            address.prepend(QLatin1String("http://"));
        const QUrl url(address, QUrl::TolerantMode);
        // A rejected match is not entered in the taken spans, so the mail and phone passes may
        // still use its text.
        if (!url.isValid() || url.host().isEmpty())
            continue;
        found.push_back({start, end - start, url.toString(QUrl::FullyEncoded)});
        taken.emplace_back(start, end);
    }
    for (auto it = mail.globalMatch(text); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        const int start = int(m.capturedStart()), end = int(m.capturedEnd());
        if (overlaps(start, end))
            continue;
        const QString address = m.captured();
        found.push_back({start, end - start,
                         address.startsWith(QLatin1String("mailto:"), Qt::CaseInsensitive)
                             ? address
                             : QStringLiteral("mailto:") + address});
        taken.emplace_back(start, end);
    }
    // A date written as year, month and day has eight digits in groups of four, two and two, which
    // would pass both the phone pattern and the digit count.
    static const QRegularExpression isoDate(QStringLiteral(R"(^\d{4}-\d{2}-\d{2}$)"));
    for (auto it = phone.globalMatch(text); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        const int start = int(m.capturedStart()), end = int(m.capturedEnd());
        const QString number = m.captured();
        // Counts digits only, without separators: "555 0100" has seven and just passes, "12 34"
        // has four and is dropped.
        const int digits = int(std::count_if(number.begin(), number.end(), [](QChar c) { return c.isDigit(); }));
        if (overlaps(start, end) || digits < 7 || digits > 15 || number.contains(QLatin1Char('\n'))
            || isoDate.match(number).hasMatch())
            continue;
        QString dial = number;
        // Only white space goes; brackets, dots and hyphens stay, so "(030) 123-4567" becomes
        // "tel:(030)123-4567".
        dial.remove(QRegularExpression(QStringLiteral(R"(\s)")));
        found.push_back({start, end - start,
                         dial.startsWith(QLatin1String("tel:"), Qt::CaseInsensitive) ? dial
                                                                                     : QStringLiteral("tel:") + dial});
        taken.emplace_back(start, end);
    }
    // The passes append their finds one kind after the other; sorting brings them back into the
    // order of the text.
    std::sort(found.begin(), found.end(), [](const Address &a, const Address &b) { return a.location < b.location; });
    return found;
}

// Works through all pages, whatever is selected, and returns the number of links made, 0 if there
// were none.
int RZPDFDocDisplayTextMarkup::createLinksFromURLs(QAction *sender)
{
    RZPDFDocument *document = m_view.document();
    if (!document)
        return 0;
    RZPDFDocDisplayInsertion::PagesRecord record;
    int made = 0;
    for (int index = 0; index < document->pageCount(); ++index) {
        const RZPDFPagePtr page = document->pageAtIndex(index);
        const RZPDFPage::EnginePage engine = page ? page->pdfPage() : nullptr;
        if (!engine)
            continue;
        engine->prepareForSelection();
        const auto text = engine->textPage();
        RZPDFImprintList links;
        // Taken before anything is inserted, so new links are compared with those already on the
        // page, not with each other.
        const RZPDFImprintList existing = page->imprints();
        for (const Address &address : detectAddresses(text->string)) {
            // Position of the last character, inclusive: location 10 and length 5 give 14.
            const int last = address.location + address.length - 1;
            // An address broken over two lines gets two links with the same destination, each with
            // the box of its own line.
            for (const KWPDFBaseline &line : engine->baselinesFromCharPosition(address.location, last)) {
                const QRectF box = TextSelection::rectForRange(*text, line, address.location, last);
                if (box.isNull())
                    continue;
                const RZPDFImprintPtr link = RZPDFPage::wrapperForAnnotation(
                    KWPDFAnnotationLink::annotationWithRectDestinationURL(box, address.destination, engine), page.get());
                if (!link)
                    continue;
                // Compared after wrapping, so that both bounds are in the objects' space. Running
                // the command again therefore adds no second link over the same words, while a
                // link there with another destination does not stop the new one.
                const bool duplicate = std::any_of(existing.begin(), existing.end(), [&](const RZPDFImprintPtr &o) {
                    return o->kind() == RZPDFImprint::Kind::AnnotationLink && nearlyEqual(o->bounds(), link->bounds())
                        && linkURL(*o) == address.destination;
                });
                if (duplicate) {
                    KWLog(QStringLiteral("Skip new link because it is a duplicate of an existing link."));
                    continue;
                }
                links.push_back(link);
            }
        }
        if (!links.empty()) {
            // The size must be read before the list is moved into the record, which leaves it
            // without its links.
            made += int(links.size());
            record.insert.push_back({page, std::move(links)});
        }
    }
    if (record.insert.empty())
        return 0;
    // Reached only when there are links to insert, so a search without result leaves the current
    // tool as it is.
    m_view.toolPalette().toolEdit(nullptr);
    record.select = true;
    RZPDFDocDisplayInsertion::of(m_view).addRemoveItemsInPages(record, actionTitle(sender));
    return made;
}
