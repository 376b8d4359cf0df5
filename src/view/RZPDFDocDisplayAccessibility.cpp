/*
 * Shows a document view to assistive tools as a tree: the view holds the pages, and a page holds
 * its text followed by its objects. Once install() has registered the factory, Qt asks it for the
 * view's interface, and the levels below are made on demand as they are asked for. Those
 * interfaces sit in Qt's cache while their owner keeps the ids in maps keyed by address, and each
 * owner deletes what it made, from the view down. Pages and objects are held weakly, so an
 * interface whose subject is gone turns invalid. The closing functions find the pages on screen
 * and turn the text selection into one range over the whole document.
 */
#include "view/RZPDFDocDisplayAccessibility.h"
#include "view/RZPDFDocDisplayEditor.h"

#include "foundation/RZLocalizedString.h"
#include "kwpdf/KWPDFAnnotationWidget.h"
#include "kwpdf/KWPDFAnnotationWidgetButton.h"
#include "kwpdf/KWPDFPage.h"
#include "model/RZPDFDocument.h"
#include "model/imprints/RZPDFAnnotationWidget.h"
#include "model/imprints/RZPDFAnnotationWidgetButton.h"
#include "model/imprints/RZPDFAnnotationWidgetText.h"
#include "model/imprints/RZPDFTextImprint.h"
#include "render/RZPDFViewGeometry.h"
#include "view/RZPDFDocDisplay.h"
#include "view/RZPDFDocDisplaySelection.h"
#include "view/RZPDFDocDisplayTextSelection.h"
#include "view/RZPDFDocScrollingView.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QCoreApplication>
#include <QPointer>

#include <map>

namespace {

using CharRange = RZPDFDocDisplayTextSelection::CharRange;

// The character offsets used here count into this string. A null page, or one without an engine
// page, gives an empty string and so adds 0 to the sums in rangeOfSelection.
QString textOf(const RZPDFPagePtr &page)
{
    const auto engine = page ? page->pdfPage() : nullptr;
    return engine ? engine->pageString() : QString();
}

// The text and objects of a document whose text may not be copied stay
// hidden from assistive tools; its pages show.
bool hidesContent(const RZPDFDocDisplay *view)
{
    // A missing view or document counts as hidden too, so callers may pass a view pointer that has
    // become null.
    const RZPDFDocument *document = view ? view->document() : nullptr;
    return !document || !document->canExtract();
}

// A rectangle in a page's space on the screen.
QRect screenRectOfPageRect(RZPDFDocDisplay &view, qint64 pageNo, const QRectF &inPage)
{
    // Goes from page space to view coordinates, then widget pixels, then the screen. toAlignedRect
    // rounds outward so that no edge is cut off: a span from 10.4 to 20.2 becomes 10 to 21.
    const QRectF inView = RZPDFViewGeometry::pageToView(inPage, view.viewRectForPageNo(pageNo));
    const QRect inWidget = view.geometry().viewToWidget(inView).toAlignedRect();
    return QRect(view.mapToGlobal(inWidget.topLeft()), inWidget.size());
}

QRect screenRectOfPage(RZPDFDocDisplay &view, qint64 pageNo)
{
    // viewRectForPageNo already answers in view coordinates, so the page-to-view step falls away
    // here.
    const QRect inWidget = view.geometry().viewToWidget(view.viewRectForPageNo(pageNo)).toAlignedRect();
    return QRect(view.mapToGlobal(inWidget.topLeft()), inWidget.size());
}

class PageAccessible;

// Interfaces without an object of their own: the cache keeps them, their
// owner deletes them by id. Once the application is gone the cache itself
// is being torn down and deletes every interface.
void deleteInterface(QAccessible::Id id)
{
    // Id 0 stands for an interface that was never made, and the lookup passes over an id the cache
    // no longer holds.
    if (QCoreApplication::instance() && id && QAccessible::accessibleInterface(id))
        QAccessible::deleteAccessibleInterface(id);
}

void deleteInterfaces(std::map<const void *, QAccessible::Id> &ids)
{
    for (const auto &[key, id] : ids)
        deleteInterface(id);
    ids.clear();
}

// --- The view --------------------------------------------------------------------------------------

class ViewAccessible : public QAccessibleWidget {
public:
    explicit ViewAccessible(RZPDFDocDisplay *view) : QAccessibleWidget(view, QAccessible::Grouping) {}
    // Deleting a page's interface runs its destructor, which deletes the page's text and objects,
    // so this clears the whole tree below the view.
    ~ViewAccessible() override { deleteInterfaces(m_pages); }

    // The static cast holds because factory() makes this interface only after a qobject_cast to
    // the view's class.
    RZPDFDocDisplay *docDisplay() const { return static_cast<RZPDFDocDisplay *>(widget()); }
    RZPDFPageList pages() const
    {
        const RZPDFDocument *document = docDisplay()->document();
        return document ? document->pages() : RZPDFPageList{};
    }
    QAccessibleInterface *pageInterface(const RZPDFPagePtr &page);

    // Counts the whole document, not just the pages on screen; only the hit test in childAt
    // narrows to the visible ones.
    int childCount() const override { return int(pages().size()); }
    QAccessibleInterface *child(int index) const override
    {
        const RZPDFPageList all = pages();
        if (index < 0 || index >= int(all.size()))
            return nullptr;
        // Qt's method is const, but a first request adds the new interface to m_pages, hence the
        // cast.
        return const_cast<ViewAccessible *>(this)->pageInterface(all[size_t(index)]);
    }
    int indexOfChild(const QAccessibleInterface *child) const override
    {
        // Comparing pointers works because child() returns the same registered interface for a
        // page each time. The search makes interfaces for the pages it passes on the way.
        for (int i = 0; i < childCount(); ++i)
            if (this->child(i) == child)
                return i;
        return -1;
    }
    // The scroll view's area: what of the document is on screen.
    QRect rect() const override
    {
        const QWidget *area = docDisplay()->enclosingScrollView();
        if (!area)
            return QAccessibleWidget::rect();
        return QRect(area->mapToGlobal(QPoint()), area->size());
    }
    QAccessibleInterface *childAt(int x, int y) const override;
    QAccessible::State state() const override
    {
        QAccessible::State s = QAccessibleWidget::state();
        // The base class would report the widget's own keyboard focus. Clearing it leaves
        // ObjectAccessible::state() as the one place that reports focus, for the field or box
        // being edited.
        s.focused = false;
        return s;
    }

private:
    // Keyed by the page's address, which is used for lookup only and never followed.
    std::map<const void *, QAccessible::Id> m_pages;
};

// --- A page ----------------------------------------------------------------------------------------

class PageAccessible : public QAccessibleInterface {
public:
    PageAccessible(RZPDFDocDisplay *view, const RZPDFPagePtr &page) : m_view(view), m_page(page) {}
    ~PageAccessible() override
    {
        deleteInterfaces(m_objects);
        deleteInterface(m_text);
    }

    // Null once the page is destroyed. Callers keep the result in a local so that the page stays
    // alive while they use it.
    RZPDFPagePtr page() const { return m_page.lock(); }
    RZPDFDocDisplay *docDisplay() const { return m_view; }
    qint64 pageNo() const
    {
        // Looked up on each call rather than stored, so the number stays right after pages are
        // inserted, moved or removed. Gives -1 when the view, the page or the document is gone.
        const RZPDFPagePtr p = page();
        return m_view && p && m_view->document() ? m_view->document()->indexOfPage(p) : -1;
    }
    QAccessibleInterface *textInterface() const;
    QAccessibleInterface *objectInterface(const RZPDFImprintPtr &object) const;
    RZPDFImprintList objects() const
    {
        const RZPDFPagePtr p = page();
        return p && !hidesContent(m_view) ? p->imprints() : RZPDFImprintList{};
    }

    bool isValid() const override { return m_view && page() && pageNo() >= 0; }
    QObject *object() const override { return nullptr; }
    QWindow *window() const override { return m_view ? m_view->window()->windowHandle() : nullptr; }
    QAccessibleInterface *parent() const override { return QAccessible::queryAccessibleInterface(m_view.data()); }
    // One child for the text plus one per object: a page with 3 objects has 4 children, where
    // child(0) is the text and child(3) is objects()[2]. With hidden content it is 0, which also
    // makes child() refuse every index.
    int childCount() const override { return isValid() && !hidesContent(m_view) ? 1 + int(objects().size()) : 0; }
    QAccessibleInterface *child(int index) const override
    {
        if (index < 0 || index >= childCount())
            return nullptr;
        if (index == 0)
            return textInterface();
        return objectInterface(objects()[size_t(index - 1)]);
    }
    int indexOfChild(const QAccessibleInterface *child) const override
    {
        for (int i = 0; i < childCount(); ++i)
            if (this->child(i) == child)
                return i;
        return -1;
    }
    QAccessibleInterface *childAt(int x, int y) const override;
    QString text(QAccessible::Text t) const override
    {
        if (t != QAccessible::Name && t != QAccessible::Description)
            return {};
        const RZPDFPagePtr p = page();
        const auto engine = p ? p->pdfPage() : nullptr;
        // The engine's page number is preferred and the index in the document is the fallback.
        // Both count from 0, so an engine number of 4 reads as page 5.
        return RZLocalizedString(QStringLiteral("page %1")).arg((engine ? engine->pageNumber() : pageNo()) + 1);
    }
    void setText(QAccessible::Text, const QString &) override {}
    QRect rect() const override { return isValid() ? screenRectOfPage(*m_view, pageNo()) : QRect(); }
    QAccessible::Role role() const override { return QAccessible::Grouping; }
    QAccessible::State state() const override
    {
        QAccessible::State s;
        s.invisible = !isValid();
        return s;
    }

private:
    QPointer<RZPDFDocDisplay> m_view;
    std::weak_ptr<RZPDFPage> m_page;
    // Mutable because textInterface() and objectInterface() are const yet record what they make on
    // first use.
    mutable QAccessible::Id m_text = 0;
    mutable std::map<const void *, QAccessible::Id> m_objects;
};

// --- Elements inside a page, without children of their own ------------------------------------------

class PageLeafAccessible : public QAccessibleInterface {
public:
    // A plain pointer is enough: the page interface owns its leaves and deletes them in its
    // destructor. Reach the view through it only after isValid(), since docDisplay() may be null.
    explicit PageLeafAccessible(const PageAccessible *page) : m_page(page) {}

    RZPDFDocDisplay *docDisplay() const { return m_page->docDisplay(); }
    QObject *object() const override { return nullptr; }
    QWindow *window() const override { return m_page->window(); }
    QAccessibleInterface *parent() const override { return const_cast<PageAccessible *>(m_page); }
    int childCount() const override { return 0; }
    QAccessibleInterface *child(int) const override { return nullptr; }
    int indexOfChild(const QAccessibleInterface *) const override { return -1; }
    QAccessibleInterface *childAt(int, int) const override { return nullptr; }

protected:
    const PageAccessible *m_page;
};

// --- The page's text ----------------------------------------------------------------------------------

class PageTextAccessible : public PageLeafAccessible, public QAccessibleTextInterface {
public:
    explicit PageTextAccessible(const PageAccessible *page) : PageLeafAccessible(page) {}

    QString pageText() const { return textOf(m_page->page()); }
    int pageNo() const { return int(m_page->pageNo()); }

    bool isValid() const override { return m_page->isValid(); }
    // The page's text is its value; it has no name or description of its own.
    QString text(QAccessible::Text t) const override { return t == QAccessible::Value ? pageText() : QString(); }
    void setText(QAccessible::Text, const QString &) override {}
    QRect rect() const override { return isValid() ? screenRectOfPage(*docDisplay(), pageNo()) : QRect(); }
    QAccessible::Role role() const override { return QAccessible::StaticText; }
    QAccessible::State state() const override
    {
        QAccessible::State s;
        s.readOnly = true;
        s.selectableText = true;
        s.focusable = true;
        s.invisible = !isValid();
        return s;
    }
    void *interface_cast(QAccessible::InterfaceType type) override
    {
        return type == QAccessible::TextInterface ? static_cast<QAccessibleTextInterface *>(this) : nullptr;
    }

    // The view's selected characters of this page, when any.
    CharRange selected() const
    {
        // The view keeps the selection, and nothing is stored here, so a selection made with the
        // mouse shows up at once.
        return isValid() ? RZPDFDocDisplayTextSelection::of(*docDisplay()).selectedCharRangeInPage(pageNo())
                         : CharRange{};
    }
    void selection(int index, int *start, int *end) const override
    {
        const CharRange r = selected();
        *start = *end = 0;
        // Qt expects the end to be exclusive: location 10 with length 5 gives 10 to 15. Both
        // offsets stay 0 when there is no selection or the index is not 0.
        if (index == 0 && r.found()) {
            *start = r.location;
            *end = r.location + r.length;
        }
    }
    int selectionCount() const override { return selected().found() ? 1 : 0; }
    // At most one selection exists, so adding one replaces the current one.
    void addSelection(int start, int end) override { setSelection(0, start, end); }
    void removeSelection(int) override
    {
        if (isValid())
            docDisplay()->selection().selectNoneText();
    }
    // Choosing characters selects them on the page in the view.
    void setSelection(int, int start, int end) override
    {
        if (!isValid() || end <= start)
            return;
        // Offsets are clamped to the text before they become a location and length. On a page of
        // 100 characters, 90 to 120 selects {90, 10}, while 120 to 130 collapses to 100 to 100 and
        // leaves the selection as it was.
        const int length = int(pageText().size());
        start = std::clamp(start, 0, length);
        end = std::clamp(end, 0, length);
        if (end > start)
            RZPDFDocDisplayTextSelection::of(*docDisplay()).setSelectionRange({start, end - start}, pageNo());
    }
    int cursorPosition() const override
    {
        // There is no caret, so the start of the selection stands in for it.
        const CharRange r = selected();
        return r.found() ? r.location : 0;
    }
    void setCursorPosition(int) override {}
    QString text(int startOffset, int endOffset) const override
    {
        const QString all = pageText();
        // The start is clamped first because it is the lower bound for the end, and std::clamp
        // needs its bounds in order. A reversed pair such as 8 to 3 therefore gives an empty
        // string.
        startOffset = std::clamp(startOffset, 0, int(all.size()));
        endOffset = std::clamp(endOffset, startOffset, int(all.size()));
        return all.mid(startOffset, endOffset - startOffset);
    }
    int characterCount() const override { return int(pageText().size()); }
    QRect characterRect(int offset) const override
    {
        if (!isValid())
            return {};
        // A negative width means the character has no bounds on the page, and an empty rectangle
        // is returned.
        const QRectF bounds = RZPDFDocDisplayTextSelection::of(*docDisplay()).boundsForCharRange({offset, 1}, pageNo());
        return bounds.width() < 0 ? QRect() : screenRectOfPageRect(*docDisplay(), pageNo(), bounds);
    }
    // Finding a character from a point is not offered, and -1 says so.
    int offsetAtPoint(const QPoint &) const override { return -1; }
    void scrollToSubstring(int startIndex, int endIndex) override
    {
        if (!isValid() || endIndex <= startIndex)
            return;
        const QRectF bounds = RZPDFDocDisplayTextSelection::of(*docDisplay())
                                  .boundsForCharRange({startIndex, endIndex - startIndex}, pageNo());
        // scrollRectToVisible takes view coordinates, so the bounds stop there and are not carried
        // on to the screen. Text without bounds scrolls nothing.
        if (bounds.width() >= 0)
            docDisplay()->scrollRectToVisible(
                RZPDFViewGeometry::pageToView(bounds, docDisplay()->viewRectForPageNo(pageNo())));
    }
    QString attributes(int offset, int *startOffset, int *endOffset) const override
    {
        *startOffset = *endOffset = offset;
        return {};
    }
};

// --- Page objects, form fields and buttons ---------------------------------------------------------------

class ObjectAccessible : public PageLeafAccessible, public QAccessibleActionInterface {
public:
    ObjectAccessible(const PageAccessible *page, const RZPDFImprintPtr &object)
        : PageLeafAccessible(page), m_object(object)
    {
    }

    RZPDFImprintPtr imprint() const { return m_object.lock(); }
    std::shared_ptr<KWPDFAnnotationWidgetButton> engineButton() const
    {
        // Both the model object and its engine counterpart must be buttons. Null therefore also
        // means "not a button", which text(), role(), state() and interface_cast() rely on.
        const RZPDFImprintPtr o = imprint();
        return o && dynamic_cast<const RZPDFAnnotationWidgetButton *>(o.get())
            ? std::dynamic_pointer_cast<KWPDFAnnotationWidgetButton>(o->pdfImprint())
            : nullptr;
    }
    bool isTextField() const { return dynamic_cast<const RZPDFAnnotationWidgetText *>(imprint().get()); }

    bool isValid() const override { return m_page->isValid() && imprint() != nullptr; }
    QString text(QAccessible::Text t) const override
    {
        // The local shared pointer keeps the object alive while the plain field pointer below is
        // in use.
        const RZPDFImprintPtr o = imprint();
        const auto *field = dynamic_cast<const RZPDFAnnotationWidget *>(o.get());
        if (!field)
            return {};
        if (t == QAccessible::Name) {
            const auto engine = std::dynamic_pointer_cast<KWPDFAnnotationWidget>(o->pdfImprint());
            const QString tip = engine ? engine->tooltip() : QString();
            // The tooltip is meant for people to read, so it goes before the field's internal
            // name.
            return tip.isEmpty() ? field->fieldName() : tip;
        }
        if (t == QAccessible::Value) {
            if (const auto button = engineButton())
                return button->isOn() ? QStringLiteral("1") : QStringLiteral("0");
            return field->valueOrNil().toString();
        }
        return {};
    }
    void setText(QAccessible::Text, const QString &) override {}
    QRect rect() const override
    {
        const RZPDFImprintPtr o = imprint();
        // Bounds may have a negative width or height, and normalized() turns them into an ordinary
        // rectangle before the conversion.
        return o && isValid() ? screenRectOfPageRect(*docDisplay(), m_page->pageNo(), o->bounds().normalized())
                              : QRect();
    }
    QAccessible::Role role() const override
    {
        if (isTextField())
            return QAccessible::EditableText;
        if (const auto button = engineButton()) {
            switch (button->buttonType()) {
            case KWPDFAnnotationWidgetButton::RadioButton:
                return QAccessible::RadioButton;
            case KWPDFAnnotationWidgetButton::PushButton:
                return QAccessible::Button;
            default:
                return QAccessible::CheckBox;
            }
        }
        // Whatever is neither a text field nor a button ends up here, including other kinds of
        // form field.
        return QAccessible::Graphic;
    }
    QAccessible::State state() const override
    {
        QAccessible::State s;
        const RZPDFImprintPtr o = imprint();
        if (!o || !isValid()) {
            s.invisible = true;
            return s;
        }
        RZPDFDocDisplay &view = *docDisplay();
        s.focusable = true;
        s.selectable = true;
        s.selected = view.selection().isSelected(o.get());
        // Either a focused form field or a text box being edited in place counts as focus; the
        // shared pointers are compared by identity.
        s.focused = view.editor().focusedField() == o
            || view.editor().editedBox() == o;
        if (const auto button = engineButton()) {
            // A push button has no lasting state, so it is neither checkable nor checked, whatever
            // isOn() says.
            s.checkable = button->buttonType() != KWPDFAnnotationWidgetButton::PushButton;
            s.checked = s.checkable && button->isOn();
        }
        return s;
    }
    void *interface_cast(QAccessible::InterfaceType type) override
    {
        // Only buttons offer the press action; for other objects Qt gets null and sees no actions.
        return type == QAccessible::ActionInterface && engineButton() ? static_cast<QAccessibleActionInterface *>(this)
                                                                      : nullptr;
    }
    QStringList actionNames() const override { return {pressAction()}; }
    // Pressing a check box or radio button works it as a click does; a
    // radio button already on stays on.
    void doAction(const QString &actionName) override
    {
        if (actionName == pressAction() && isValid())
            docDisplay()->editor().toggleButton(imprint());
    }
    QStringList keyBindingsForAction(const QString &) const override { return {}; }

private:
    std::weak_ptr<RZPDFImprint> m_object;
};

// --- Lookups and hit tests ------------------------------------------------------------------------------

QAccessibleInterface *ViewAccessible::pageInterface(const RZPDFPagePtr &page)
{
    // The id is checked against Qt's cache as well. If the interface is gone from there, a new one
    // is made and its id replaces the old.
    const auto it = m_pages.find(page.get());
    if (it != m_pages.end())
        if (QAccessibleInterface *known = QAccessible::accessibleInterface(it->second))
            return known;
    auto *made = new PageAccessible(docDisplay(), page);
    m_pages[page.get()] = QAccessible::registerAccessibleInterface(made);
    return made;
}

QAccessibleInterface *ViewAccessible::childAt(int x, int y) const
{
    RZPDFDocDisplay *view = docDisplay();
    const QPointF inView = view->geometry().widgetToView(view->mapFromGlobal(QPointF(x, y)));
    QAccessibleInterface *found = nullptr;
    // Without a document this list is empty, so the document is not null inside the loop. There is
    // no early exit: if page rectangles overlap at the point, the last page wins.
    for (const RZPDFPagePtr &page : RZPDFDocDisplayAccessibility::accessibilityVisiblePages(*view)) {
        const int index = view->document()->indexOfPage(page);
        if (!view->viewRectForPageNo(index).contains(inView))
            continue;
        QAccessibleInterface *pageInterface = const_cast<ViewAccessible *>(this)->pageInterface(page);
        QAccessibleInterface *inPage = pageInterface->childAt(x, y);
        found = inPage ? inPage : pageInterface;
    }
    return found;
}

QAccessibleInterface *PageAccessible::childAt(int x, int y) const
{
    // Starts at 1 to skip the text, whose rectangle is the whole page and would hide every object.
    // Where objects overlap, the first in the page's list wins.
    for (int i = 1; i < childCount(); ++i)
        if (QAccessibleInterface *c = child(i); c && c->rect().contains(x, y))
            return c;
    // When this is null, the view's childAt answers with the page itself.
    return m_text ? QAccessible::accessibleInterface(m_text) : nullptr;
}

QAccessibleInterface *PageAccessible::textInterface() const
{
    if (QAccessibleInterface *known = m_text ? QAccessible::accessibleInterface(m_text) : nullptr)
        return known;
    auto *made = new PageTextAccessible(this);
    m_text = QAccessible::registerAccessibleInterface(made);
    return made;
}

QAccessibleInterface *PageAccessible::objectInterface(const RZPDFImprintPtr &object) const
{
    const auto it = m_objects.find(object.get());
    if (it != m_objects.end()) {
        QAccessibleInterface *known = QAccessible::accessibleInterface(it->second);
        // A new object can get the address of a destroyed one. The old interface's weak pointer is
        // then empty and does not match, so it is deleted and replaced. The cast relies on
        // m_objects holding only ids of ObjectAccessible.
        if (known && static_cast<ObjectAccessible *>(known)->imprint() == object)
            return known;
        // An object made where a removed one was.
        deleteInterface(it->second);
    }
    auto *made = new ObjectAccessible(this, object);
    m_objects[object.get()] = QAccessible::registerAccessibleInterface(made);
    return made;
}

QAccessibleInterface *factory(const QString &key, QObject *object)
{
    // Qt passes class names as keys, and null tells it that this factory has nothing for the
    // object.
    if (key == QLatin1String("RZPDFDocDisplay"))
        if (auto *view = qobject_cast<RZPDFDocDisplay *>(object))
            return new ViewAccessible(view);
    return nullptr;
}

} // namespace

void RZPDFDocDisplayAccessibility::install()
{
    static bool installed = false;
    if (installed)
        return;
    installed = true;
    QAccessible::installFactory(&factory);
}

RZPDFPageList RZPDFDocDisplayAccessibility::accessibilityVisiblePages(RZPDFDocDisplay &view)
{
    RZPDFPageList pages;
    const RZPDFDocument *document = view.document();
    const qint64 n = document ? document->pageCount() : 0;
    if (n == 0)
        return pages;
    if (view.layout().continuous) {
        // In a continuous layout, the pages that meet the visible rectangle are the ones on
        // screen, however many there are.
        for (const qint64 i : view.layout().pageNosMeeting(document, view.visibleRect()))
            pages.push_back(document->pageAtIndex(int(i)));
        return pages;
    }
    // The stored starting page may lie past the end, for instance after pages were deleted, so it
    // is brought into range before use.
    const qint64 s = std::clamp<qint64>(view.startingPageInView(), 0, n - 1);
    pages.push_back(document->pageAtIndex(int(s)));
    if (view.layout().viewState == 1) {
        const bool even = s % 2 == 0;
        // With facingPageOne the pairs are 0-1, 2-3 and so on; without it page 0 stands alone and
        // the pairs are 1-2, 3-4. Clamping turns a missing partner into s itself, which is then
        // left out: of 5 pages with facingPageOne, page 4 would pair with 5 and shows alone.
        const qint64 partner = std::clamp<qint64>(view.layout().facingPageOne == even ? s + 1 : s - 1, 0, n - 1);
        if (partner != s)
            pages.push_back(document->pageAtIndex(int(partner)));
    }
    return pages;
}

RZPDFDocDisplayAccessibility::Range RZPDFDocDisplayAccessibility::rangeOfSelection(const RZPDFDocDisplay &view)
{
    const int p1 = view.selection().textRange().startPage, c1 = view.selection().textRange().startChar;
    const int p2 = view.selection().textRange().endPage, c2 = view.selection().textRange().endChar;
    const RZPDFDocument *document = view.document();
    if (!document || p1 < 0 || p2 < 0)
        return {};
    // A selection dragged backwards over pages has its end on the earlier page, so the characters
    // swap along with the pages.
    qint64 first = p2 < p1 ? c2 : c1;
    qint64 last = p2 < p1 ? c1 : c2;
    const int f = std::min(p1, p2), l = std::max(p1, p2);
    const auto lengthOf = [document](int page) { return qint64(textOf(document->pageAtIndex(page)).size()); };
    Range range;
    if (f == l) {
        // On a single page the direction shows only in the characters: 7 to 3 becomes 3 to 7, and
        // as both ends are included the length is 5.
        if (last >= 0 && last < first)
            std::swap(first, last);
        // An end character of -1 counts as a selection of the first character alone, with length
        // 1.
        if (last == -1)
            last = first;
        range.length = last - first + 1;
    } else {
        // Takes the rest of the first page, the last page up to and including its end character,
        // and the pages between in full. With pages of 100, 50 and 80 characters, page 0 character
        // 90 to page 2 character 4 gives 10 + 5 + 50 = 65.
        range.length = lengthOf(f) - first + 1 + last;
        for (int page = f + 1; page < l; ++page)
            range.length += lengthOf(page);
    }
    range.location = first;
    // Shifts the location by the text of all earlier pages, with no separator counted between
    // them. This reads the text of each of those pages, so the cost grows with the page number.
    for (int page = 0; page < f; ++page)
        range.location += lengthOf(page);
    return range;
}
