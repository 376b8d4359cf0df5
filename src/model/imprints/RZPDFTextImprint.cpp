/*
 * Keeps a box of rich text on a PDF page. The text lives in a QTextDocument read from the engine
 * imprint's dictionary, and is laid out either by a frame the box makes for the moment or by a
 * live editor in a document view. An edit leads from textChanged() to a deferred fit, which moves
 * the control points and calls resized(); rerenderImprint() then draws the appearance and writes
 * text, colours and wrapping back to the dictionary. Rendering is refused while the box is being
 * initialized or has a drag type other than 0, so methods that must render during editing lower
 * the type first. assignViews() opens editing and resignViews() closes it.
 */
#include "model/imprints/RZPDFTextImprint.h"

#include "kwpdf/KWPDFAnnotation.h"
#include "kwpdf/KWPDFDocument.h"
#include "kwpdf/KWPDFImprint.h"
#include "kwpdf/KWPDFPage.h"
#include "model/RZPDFDocument.h"
#include "model/RZPDFPage.h"
#include "model/imprints/RZPDFAnnotationPlacement.h"
#include "model/imprints/RZPDFTextEditingHost.h"
#include "graphics/RZCanvas.h"
#include "graphics/RZPDFImageRenderer.h"
#include "platform/NotificationCenter.h"
#include "text/RZAttributedString.h"
#include "text/RZLayoutManager.h"
#include "text/RZTextContainer.h"
#include "text/RZTextEditor.h"
#include "text/RZTextFrame.h"
#include "text/RZTextStorage.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QObject>
#include <QPainter>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTimer>
#include <QtMath>

#include <algorithm>
#include <cmath>
#include <utility>

// These strings are looked up in stored dictionaries as well as written to them, so a changed key
// would make initWith() miss the values saved under the old one.
const QString RZPDFTextImprint::TextDataKey = QStringLiteral("textData");
const QString RZPDFTextImprint::AlphaStringKey = QStringLiteral("alphaString");
const QString RZPDFTextImprint::BackgroundColorKey = QStringLiteral("backgroundColor");
const QString RZPDFTextImprint::WrapKey = QStringLiteral("wrap");
const QString RZPDFTextImprint::TagKey = QStringLiteral("tag");
const QString RZPDFTextImprint::PageNumberTag = QStringLiteral("pageNumber");
const QString RZPDFTextImprint::TextWasEditedNotification = QStringLiteral("textWasEditedNotification");
const QString RZPDFTextImprint::PageKey = QStringLiteral("page");

namespace {

// Shared by the boxes of the whole program. While it is null, textChanged() queues the fit through
// Qt's event loop instead.
RZPDFTextImprint::DeferredFitPoster s_fitPoster = nullptr;

// The font of texts that bring none.
QFont defaultTextFont()
{
    return QFont(QStringLiteral("Helvetica"), 12);
}

// From page space to the space the text is laid out and drawn in: the
// page as shown, save for an annotation (a comment) on a turned page, whose
// appearance lies in the file's page space and turns with the page.
QTransform pageToTextSpace(const RZPDFTextImprint &object)
{
    // The cast gives null both for a missing engine and for one that is no annotation, and both
    // mean that no conversion is needed. Callers test the result with isIdentity() to choose the
    // plain path. A rotation of 360 or -360 counts as unturned through the remainder.
    const auto annotation = std::dynamic_pointer_cast<KWPDFAnnotation>(object.pdfImprint());
    const RZPDFPagePtr owner = object.page();
    if (!annotation || !owner || !owner->pdfPage() || owner->rotationAngle() % 360 == 0)
        return {};
    return RZPDFAnnotationPlacement::toPage(*annotation, *owner).inverted();
}

std::unique_ptr<QTextDocument> emptyText()
{
    auto text = std::make_unique<QTextDocument>();
    text->setDefaultFont(defaultTextFont());
    text->setUndoRedoEnabled(true);
    return text;
}

std::unique_ptr<QTextDocument> copyOf(const QTextDocument &text)
{
    std::unique_ptr<QTextDocument> copy(text.clone());
    // The unique pointer has to be the sole owner; a QObject parent would delete the copy a second
    // time.
    copy->setParent(nullptr);
    return copy;
}

// A box first made on another thread is edited on the main thread: its
// objects go there, for on a thread that has ended their queued calls and
// timers would never run. (Pages build their object lists on the main
// thread; this keeps a box made elsewhere sound too.)
void toMainThread(QObject *object)
{
    // Qt moves an object only from the thread it lives in, and only when it has no parent, so this
    // is called right after an object is made or taken over. Without an application object nothing
    // is moved.
    const QCoreApplication *application = QCoreApplication::instance();
    if (object && application && object->thread() != application->thread())
        object->moveToThread(application->thread());
}

// The text of `target` becomes that of `source`, as one edit.
void replaceContents(QTextDocument &target, const QTextDocument &source)
{
    // The edit block makes removal and insertion one undo step and one contentsChanged signal, so
    // a listener does not see the text empty in between. The fragment brings the source's formats
    // but not its default font: the target keeps its own.
    QTextCursor all(&target);
    all.beginEditBlock();
    all.select(QTextCursor::Document);
    all.removeSelectedText();
    all.insertFragment(QTextDocumentFragment(&source));
    all.endEditBlock();
}

} // namespace

// The object's side in Qt's object world: it observes the text, is the
// target of the deferred fit (an event holds it through a guarded pointer,
// so a box deleted before the event runs is skipped) and carries the
// asynchronous edit notification.
class RZPDFTextImprint::Observer : public QObject {
    Q_OBJECT
public:
    explicit Observer(RZPDFTextImprint *owner) : m_owner(owner) {}
    Q_INVOKABLE void fitSizeBox() { m_owner->fitSizeBox(); }

private:
    // A plain back pointer is enough because the box owns the observer, which therefore does not
    // outlive it.
    RZPDFTextImprint *m_owner;
};

void RZPDFTextImprint::setDeferredFitPoster(DeferredFitPoster poster)
{
    s_fitPoster = poster;
}

RZPDFTextImprint::RZPDFTextImprint() : m_observer(std::make_unique<Observer>(this))
{
    toMainThread(m_observer.get());
}

RZPDFTextImprint::~RZPDFTextImprint()
{
    // The frame or editor goes first because it works on the text. Installing null then
    // disconnects the observer and drops the measuring layout before the document itself is
    // destroyed.
    releaseTextFrame();
    installTextStorage(nullptr);
}

// --- Creation and storage --------------------------------------------------------------------------

std::shared_ptr<RZPDFTextImprint> RZPDFTextImprint::imprintWithTextStorage(const QTextDocument *text, RZPDFPage *page)
{
    EngineImprint engine = KWPDFImprint::imprintWithData({}, computeOriginOffsetWithPage(page, QPointF(0, 0)));
    if (!engine)
        return nullptr;
    engine->setSize(NewBoxSize);
    // Declared outside the branch because `text` points into it until the function returns.
    std::unique_ptr<QTextDocument> empty;
    if (!text) {
        empty = emptyText();
        text = empty.get();
    }
    engine->setDictionary({{TextDataKey, rztextstorage::getTextData(*text)}});
    auto object = make<RZPDFTextImprint>(engine, page);
    // RTF keeps no alpha: the given text's colours come over whole.
    object->m_textStorage->setDefaultFont(text->defaultFont());
    rzattributedstring::applyAlphaString(*object->m_textStorage, rzattributedstring::alphaString(*text));
    return object;
}

RZPDFImprintPtr RZPDFTextImprint::imprintWith(const EngineImprint &engine, RZPDFPage *page)
{
    return make<RZPDFTextImprint>(engine, page);
}

RZPDFImprintPtr RZPDFTextImprint::newInstance() const
{
    return std::make_shared<RZPDFTextImprint>();
}

void RZPDFTextImprint::initWith(const EngineImprint &given, RZPDFPage *page)
{
    EngineImprint engine = given;
    // A box without an engine gets a fresh one holding empty text. Should making it fail too, the
    // rest runs on an empty dictionary and yields empty text, no background and no wrap setting.
    if (!engine) {
        engine = KWPDFImprint::imprintWithData({}, computeOriginOffsetWithPage(page, QPointF(0, 0)));
        if (engine) {
            engine->setSize(NewBoxSize);
            engine->setDictionary({{TextDataKey, rztextstorage::getTextData(*emptyText())}});
        }
    }
    RZPDFImprint::initWith(engine, page);
    // The base class takes the engine over first, since textData() reads it through pdfImprint().
    // From here until the flag is cleared rerenderImprint() returns at once, so a half-read box
    // cannot overwrite its stored dictionary.
    setBeingInitialized(true);
    m_wrap.reset();
    const QVariantMap dictionary = engine ? engine->dictionary() : QVariantMap();
    const QVariant background = dictionary.value(BackgroundColorKey);
    m_backgroundColor = background.userType() == QMetaType::QColor ? background.value<QColor>() : QColor();
    std::unique_ptr<QTextDocument> text = createTextStorageFromImprint(engine);
    installTextStorage(text ? std::move(text) : emptyText());
    releaseTextFrame();
    const QVariant wrap = dictionary.value(WrapKey);
    // Values outside the range are pulled in, so a stored 5 becomes 1 and a stored -3 becomes 0. A
    // value that is no finite number leaves the setting unset, which copy() tells apart from a set
    // 0.
    if (isStoredNumber(wrap) && std::isfinite(wrap.toDouble()))
        m_wrap = std::clamp(wrap.toInt(), 0, 1);
    m_textViewCreatedForScaling = false;
    setBeingInitialized(false);
    m_pageLocationOffset = QPointF();
}

std::unique_ptr<QTextDocument> RZPDFTextImprint::createTextStorageFromImprint(const EngineImprint &engine)
{
    // Missing or unreadable data gives null, and initWith() then installs empty text. The text
    // comes from pdfImprint() while the alpha string comes from the parameter, so both have to be
    // the same engine.
    const QByteArray data = textData();
    std::unique_ptr<QTextDocument> text = data.isEmpty() ? nullptr : rztextstorage::textStorageWithData(data);
    if (!text)
        return nullptr;
    // A default font equal to a plain QFont() would follow the application's font and change the
    // layout with it, so the fixed one is put in its place.
    if (text->defaultFont() == QFont())
        text->setDefaultFont(defaultTextFont());
    const QVariant alpha = engine ? engine->dictionary().value(AlphaStringKey) : QVariant();
    if (alpha.userType() == QMetaType::QString)
        rzattributedstring::applyAlphaString(*text, alpha.toString());
    return text;
}

QByteArray RZPDFTextImprint::textData() const
{
    const EngineImprint engine = pdfImprint();
    const QVariant data = engine ? engine->dictionary().value(TextDataKey) : QVariant();
    // Both raw bytes and a string, taken as UTF-8, are accepted. A value of another type counts as
    // no text.
    if (data.userType() == QMetaType::QByteArray)
        return data.toByteArray();
    if (data.userType() == QMetaType::QString)
        return data.toString().toUtf8();
    return {};
}

void RZPDFTextImprint::installTextStorage(std::unique_ptr<QTextDocument> text)
{
    // The old document is destroyed when the new one is moved in below, so whatever refers to it
    // is let go first: the signal connection, the measuring layout and the box's own frame. The
    // layout is reset before the container because it was given a plain pointer to it.
    if (m_textStorage) {
        QObject::disconnect(m_textStorage.get(), nullptr, m_observer.get(), nullptr);
        if (m_measureLayout)
            m_measureLayout->setTextStorage(nullptr);
    }
    m_measureLayout.reset();
    m_measureContainer.reset();
    // The box's own frame lays out the text it was made for.
    m_frame.reset();
    m_textStorage = std::move(text);
    if (!m_textStorage)
        return;
    // The observer is the context object, so the connection, and with it the captured `this`, ends
    // when the observer does.
    QObject::connect(m_textStorage.get(), &QTextDocument::contentsChanged, m_observer.get(), [this] { textChanged(); });
    toMainThread(m_textStorage.get());
}

RZLayoutManager *RZPDFTextImprint::measureLayout() const
{
    // Made when first asked, on the main thread: text laid out on a worker
    // keeps the worker's fonts, which go with the thread.
    if (!m_measureLayout && m_textStorage) {
        // A plain rectangle no view governs: lines break only at paragraph ends.
        m_measureContainer = std::make_unique<RZTextContainer>(QSizeF(MeasureWidth, MeasureWidth));
        m_measureLayout = std::make_unique<RZLayoutManager>();
        m_measureLayout->addTextContainer(m_measureContainer.get());
        m_measureLayout->setTextStorage(m_textStorage.get());
    }
    return m_measureLayout.get();
}

void RZPDFTextImprint::setTextStorage(const QTextDocument &text)
{
    // An open editor works on the old document and has to be gone before that is replaced. The
    // text passed in is cloned, so later changes to it do not reach the box.
    releaseTextFrame();
    installTextStorage(copyOf(text));
    prepareForDrawing(nullptr);
    rerenderImprint();
}

void RZPDFTextImprint::replaceTextStorage(const QTextDocument &text)
{
    if (!m_textStorage || !textFrame()) {
        // Nothing edits the present text: the copy takes its place whole,
        // paragraph formats and all.
        installTextStorage(copyOf(text));
    } else {
        // A frame or editor refers to the present document, so that object stays and just its
        // contents are exchanged.
        replaceContents(*m_textStorage, text);
    }
    rerenderImprint();
}

QString RZPDFTextImprint::plainText() const
{
    return m_textStorage ? m_textStorage->toPlainText() : QString();
}

RZPDFImprintPtr RZPDFTextImprint::copy() const
{
    auto object = std::make_shared<RZPDFTextImprint>();
    const EngineImprint engine = pdfImprint();
    // The copy belongs to no page yet. It starts from a copy of the engine's dictionary, which may
    // lag behind the text while that is being edited; the current text is therefore handed over
    // separately at the end.
    object->initWith(engine ? engine->copy() : nullptr, nullptr);
    object->stillBeingInitialized();
    if (hasControlPoints()) {
        std::vector<QPointF> points = const_cast<RZPDFTextImprint *>(this)->controlPoints();
        object->setControlPoints(points);
    }
    if (m_wrap)
        object->m_wrap = m_wrap;
    object->setLocked(locked());
    // Cleared before the text is set, because setTextStorage() ends in rerenderImprint(), which
    // does nothing while the flag is on.
    object->setBeingInitialized(false);
    if (m_textStorage)
        object->setTextStorage(*m_textStorage);
    return object;
}

QString RZPDFTextImprint::description() const
{
    return QStringLiteral("text imprint %1 %2").arg(plainText(), RZPDFImprint::description());
}

void RZPDFTextImprint::prepareToSave()
{
    // Edited, moved or resized right now: the file takes the box as it is
    // shown, and the gesture goes on afterwards.
    const int type = dragType();
    if (type == 0)
        return;
    // rerenderImprint() refuses to run while a drag type is set, so the type is lowered for the
    // one render and then put back. With type 0 nothing is held back and there is nothing to do.
    beingDragged(0);
    rerenderImprint();
    beingDragged(type);
}

QString RZPDFTextImprint::displayStringRep() const
{
    return plainText();
}

QString RZPDFTextImprint::searchStringRep() const
{
    return plainText();
}

// --- Geometry ------------------------------------------------------------------------------------------

bool RZPDFTextImprint::rectApproxEquals(const QRectF &a, const QRectF &b)
{
    // Both values are cut to hundredths, not compared by distance. 10.121 and 10.129 both give
    // 1012 and count as equal, while 10.129 and 10.131 give 1012 and 1013 and count as different.
    const auto hundredths = [](qreal v) { return qint64(std::trunc(v * 100)); };
    return hundredths(a.x()) == hundredths(b.x()) && hundredths(a.y()) == hundredths(b.y())
        && hundredths(a.width()) == hundredths(b.width()) && hundredths(a.height()) == hundredths(b.height());
}

QPointF RZPDFTextImprint::offsetForHeight(qreal height, qreal theta)
{
    // Gives the shift that keeps the top edge in place when the box grows by `height`. With y
    // pointing up, a growth of 10 at 0 degrees gives (0, -10), so the box extends downwards; at 90
    // degrees it gives (10, 0), which is down in the turned box.
    return QTransform().rotate(theta + 180).map(QPointF(0, height));
}

QRectF RZPDFTextImprint::computeTextViewFrameRotation(float *rotation)
{
    // Besides working out the frame, this sets the reflection flag on the present frame, so a call
    // is not free of side effects. The result is the unturned rectangle, to be turned about its
    // origin by the returned angle.
    float angle = 0;
    QRectF r = boundsWithRotation(&angle);
    if (const QTransform toText = pageToTextSpace(*this); !toText.isIdentity()) {
        // Laid out as the file has it, turned as the page shows it.
        const QRectF inText = toText.mapRect(r.normalized());
        const QTransform toPage = toText.inverted();
        const double turn = std::round(qRadiansToDegrees(std::atan2(toPage.m12(), toPage.m11())));
        // Adding 720 keeps the sum positive before the remainder is taken: angle 0 with a turn of
        // -90 gives 630, and so 270.
        angle = float(std::fmod(angle + turn + 720, 360));
        r = QRectF(toPage.map(inText.topLeft()), inText.size());
    }
    if (rotation)
        *rotation = angle;
    if (r.height() < 0) {
        // A box turned upside down by a resize: its text is shown reflected.
        r = QRectF(r.x(), r.y() + r.height(), r.width(), -r.height());
        if (RZTextFrame *frame = textFrame(); frame && angle != 180)
            frame->setReflectVertically(true);
    } else if (RZTextFrame *frame = textFrame()) {
        frame->setReflectVertically(false);
    }
    // The offset is zero until assignViews() sets it to the page's place in the document view.
    // Code that needs page points while an editor is open has to subtract it again.
    return r.translated(m_pageLocationOffset);
}

float RZPDFTextImprint::distanceFromTopToBaselineGuide() const
{
    if (!m_textStorage || m_textStorage->isEmpty())
        return 10;
    QTextCursor first(m_textStorage.get());
    // A cursor reports the format of the character before it, so it has to step over the first
    // character to read that one's format.
    first.movePosition(QTextCursor::NextCharacter);
    const QTextCharFormat format = first.charFormat();
    if (!rzattributedstring::hasFont(format) && m_textStorage->defaultFont() == QFont())
        return 10;
    const QFont font = format.font().resolve(m_textStorage->defaultFont());
    if (RZLayoutManager *layout = measureLayout()) {
        // The first line's real ascent less one point is preferred, so an ascent of 11.5 gives
        // 10.5. The font's cap height serves when no line has been laid out.
        const auto &lines = layout->lineFragments();
        if (!lines.empty())
            return float(lines.front().ascent - 1);
    }
    return float(QFontMetricsF(font, RZLayoutManager::paintDevice()).capHeight());
}

void RZPDFTextImprint::resized(bool changed)
{
    const QRectF d = drawnBounds();
    const EngineImprint engine = pdfImprint();
    const RZPDFPagePtr owner = page();
    QRectF previous = d;
    if (engine) {
        // The engine still holds the box as last placed, so the old rectangle is read before
        // placeEngineImprint() overwrites it. The page needs it to refresh the area the box has
        // left.
        previous = QRectF(engine->location(), engine->size());
        if (owner)
            previous = computeRectOriginOffsetWithinPage(owner.get(), previous);
        placeEngineImprint(d);
    }
    const RZPDFImprintPtr self = weak_from_this().lock();
    if (RZTextFrame *text = textFrame()) {
        float angle = 0;
        const QRectF frame = computeTextViewFrameRotation(&angle);
        // Even a call that reports no change moves a frame that differs by hundredths, for example
        // after the page offset was set. The container is told as well, so that lines are laid out
        // for the new width.
        if (changed || !rectApproxEquals(frame, text->frame())) {
            text->setFrame(frame);
            text->layoutManager()->textContainerChangedGeometry(text->textContainer());
        }
        if (qint64(angle * 100) != qint64(text->frameRotation() * 100))
            text->setFrameRotation(angle);
        // While the user types the live view shows the text: no render.
        if (changed && !hasFirstResponder())
            rerenderImprint();
        if (changed && owner)
            owner->pageChangedRectPrevRect(self, bounds(), previous);
        return;
    }
    if (changed) {
        rerenderImprint();
    } else if (engine && !engine->isAnnotation()) {
        const std::shared_ptr<KWPDFDocument> appearance = engine->document();
        if (!appearance || appearance->pageCount() == 0)
            rerenderImprint();
    }
    if (changed && owner)
        owner->pageChangedRectPrevRect(self, bounds(), previous);
}

// Joins the renders asked for during a compound change into one. Holds may nest:
// resizedWithRefresh() takes one and fitSizeBoxInternal() a second, and the render runs when the
// count is back at 0. The due flag is cleared before that render starts, so a request is not
// served twice.
class RZPDFTextImprint::RenderHold {
public:
    explicit RenderHold(RZPDFTextImprint &box) : m_box(box) { ++m_box.m_renderHolds; }
    ~RenderHold()
    {
        if (--m_box.m_renderHolds == 0 && std::exchange(m_box.m_renderDue, false))
            m_box.rerenderImprint();
    }
    RenderHold(const RenderHold &) = delete;
    RenderHold &operator=(const RenderHold &) = delete;

private:
    RZPDFTextImprint &m_box;
};

// Asking has an effect: under a hold the question itself records that a render is due. It belongs
// last in a chain of conditions, so that a render refused for another reason is not made up for
// later.
bool RZPDFTextImprint::renderHeld()
{
    if (m_renderHolds == 0)
        return false;
    m_renderDue = true;
    return true;
}

void RZPDFTextImprint::resizedWithRefresh()
{
    const RenderHold once(*this);
    fitSizeBox();
    resized(true);
}

void RZPDFTextImprint::fitSizeBox()
{
    fitSizeBoxInternal();
}

void RZPDFTextImprint::fitSizeBoxInternal()
{
    if (!m_textStorage)
        return;
    // Declared before the frame is made, so its render runs on leaving, after release() has
    // dropped a temporary frame. That render then makes a frame of its own at the fitted size.
    const RenderHold once(*this);
    bool made = false;
    if (!textFrame()) {
        // Empty text that nobody edits keeps the size of its box.
        if (m_textStorage->isEmpty())
            return;
        prepareTextFrame();
        if (!textFrame())
            return;
        made = true;
    }
    // Drops the frame only if this call made it. An editor, or a frame kept for a resize, stays.
    const auto release = [&] {
        if (made)
            releaseTextFrame();
    };
    if (!hasControlPoints()) {
        release();
        return;
    }
    // Wrapped or aligned text depends on the width it has, so it is measured in its own frame, and
    // the width then does not fall below the frame's. Other text is measured in the wide layout,
    // where the longest paragraph sets the width.
    const bool inView = wrap() == 1 || rzattributedstring::containsWrapNeedingAlignment(*m_textStorage);
    RZLayoutManager *layout = inView ? textFrame()->layoutManager() : measureLayout();
    qreal w = inView ? std::max<qreal>(1, textFrame()->bounds().width()) : 1;
    qreal h = 0;
    for (const RZLayoutManager::LineFragment &line : layout->lineFragments()) {
        w = std::max(w, line.usedRect.x() + line.usedRect.width());
        h = std::max(h, line.usedRect.y() + line.usedRect.height());
    }
    // An empty last line (after a final line break) stays inside the box.
    const QVector<QRectF> end = layout->rectArrayForCharacterRange({layout->numberOfGlyphs(), 0});
    if (!end.isEmpty())
        h = std::max(h, end.front().y() + end.front().height());
    const QSizeF m = margin();
    const qreal border = textBorderWidth();
    // Margin and border count on both sides. A text width of 120 with a margin of 2 and a border
    // of 1 gives 120 + 4 + 2 = 126.
    const qreal fittedW = w + 2 * m.width() + 2 * border;
    const qreal fittedH = h + 2 * m.height() + 2 * border;
    if (const QTransform toText = pageToTextSpace(*this); !toText.isIdentity()) {
        // Fitted as the file lays the text out, its top left corner kept.
        const QRectF inText = toText.mapRect(drawnBounds());
        // With y pointing up, bottom() is the upper edge on the page. For a value of 200 and a
        // fitted height of 30 the box runs from 170 to 200, so its top stays.
        const QRectF shown = toText.inverted().mapRect(QRectF(inText.left(), inText.bottom() - fittedH, fittedW, fittedH));
        setRectControlPointsOrigin(shown.topLeft(), shown.bottomRight(), 0);
        resized(true);
        release();
        return;
    }

    float angle = 0;
    const QRectF r = boundsWithRotation(&angle);
    const std::vector<QPointF> &points = controlPoints();
    // The scaling further down divides by width and height, so sides shorter than about one point
    // are replaced here. A side that is long enough keeps its length.
    if (std::fabs(r.width()) < 0.999 || std::fabs(r.height()) < 0.999) {
        // A box with no extent cannot be scaled to a size: it takes the
        // fitted size, its top edge where it was.
        const qreal top = r.height();
        const qreal width = std::fabs(r.width()) < 0.999 ? fittedW : r.width();
        const qreal height = std::fabs(r.height()) < 0.999 ? fittedH : r.height();
        // Moves the origin down along the box's own axis by the height gained. A box 0.5 high that
        // becomes 30 high moves by -29.5, which leaves the top edge where it was.
        const QPointF origin = r.topLeft() + QTransform().rotate(angle).map(QPointF(0, top - height));
        setRectControlPointsOrigin(origin, origin + QPointF(width, height), angle);
        resized(true);
        release();
        if (angle == 0)
            keepOnPage();
        return;
    }
    const QPointF offset = offsetForHeight(fittedH - std::fabs(r.height()), angle);
    // Copied, as are the offset and the growth test, because the transforms below move the control
    // points these values are taken from.
    const QPointF first = points.front();
    const bool grew = fittedW > std::fabs(r.width()) + 0.01;
    // The first control point stays fixed while the box is scaled: a width of 100 fitted to 150
    // gives a factor of 1.5. The height factor uses the absolute value, so a box turned upside
    // down stays so. The shift after it restores the top edge.
    scaleAroundTranslation(QTransform::fromTranslate(-first.x(), -first.y()),
                           QTransform::fromScale(fittedW / r.width(), fittedH / std::fabs(r.height())));
    transform(QTransform::fromTranslate(offset.x(), offset.y()));
    release();
    // Just a box that became wider is moved in. One that already reached past the edge and did not
    // grow stays where it was put, and so does a turned one. The temporary frame is gone by now,
    // since keepOnPage() may start another fit.
    if (grew && angle == 0)
        keepOnPage();
}

void RZPDFTextImprint::keepOnPage()
{
    // Text that grows past the page's right edge would be cut off there in
    // every reader: the box moves in, and when it is wider than the page it
    // wraps at the page's width instead, its top edge where it was.
    const RZPDFPagePtr owner = page();
    if (!owner)
        return;
    const QRectF area(QPointF(0, 0), owner->bounds().size());
    const QRectF b = bounds().normalized();
    if (area.isEmpty() || b.right() <= area.right() + 0.01)
        return;
    if (b.width() <= area.width() || wrap() == 1) {
        // A wrapping box wider than the page (one long word) starts at its left edge.
        transform(QTransform::fromTranslate(std::max(area.right() - b.right(), area.left() - b.left()), 0));
        return;
    }
    // Wrapping is set before the second fit, and this also ends the recursion: should that fit
    // call back here, wrap() is 1 and the branch above returns.
    setWrap(1);
    setRectControlPointsOrigin(QPointF(area.left(), b.bottom() - b.height()), QPointF(area.right(), b.bottom()), 0);
    resized(true);
    fitSizeBoxInternal();
}

// --- Rendering ------------------------------------------------------------------------------------------

void RZPDFTextImprint::setUpTextFrame(RZTextFrame &frame)
{
    Q_UNUSED(frame);
}

void RZPDFTextImprint::setUpTextEditor(RZTextEditor &editor)
{
    Q_UNUSED(editor);
}

// Serves the box's own frame and an editor's alike. The set-up hook comes last, so it finds the
// frame already placed and turned.
void RZPDFTextImprint::placeTextFrame(RZTextFrame &frame)
{
    float angle = 0;
    // In page points, y up, until a document view places an editor.
    frame.setFrame(computeTextViewFrameRotation(&angle));
    frame.setFrameRotation(angle);
    setUpTextFrame(frame);
}

void RZPDFTextImprint::prepareForDrawing(QObject *view)
{
    Q_UNUSED(view);
    resizedNoChange();
}

void RZPDFTextImprint::prepareTextFrame()
{
    if (!textFrame() && m_textStorage) {
        // Known before it is placed: placing asks it whether to reflect.
        m_frame = std::make_unique<RZTextFrame>(m_textStorage.get());
        placeTextFrame(*m_frame);
    }
    resizedNoChange();
}

bool RZPDFTextImprint::prepareTextEditor(QObject *docDisplay)
{
    if (!textEditor() && m_textStorage) {
        auto *host = dynamic_cast<RZPDFTextEditingHost *>(docDisplay);
        // Without a view that can host editing, or when that view makes no editor, the method
        // fails and the box keeps the frame it had.
        RZTextEditor *editor = host ? host->makeTextEditor(m_textStorage.get()) : nullptr;
        if (!editor)
            return false;
        // The editor lays the text out from now on.
        m_frame.reset();
        m_textViewCreatedForScaling = false;
        // Stored before placeTextFrame(), which reaches the frame through textFrame() to set its
        // reflection.
        m_editor = editor;
        m_editorGuard = editor->editorObject();
        editor->setHost(this);
        placeTextFrame(editor->textFrame());
        setUpTextEditor(*editor);
    }
    resizedNoChange();
    return textEditor() != nullptr;
}

RZTextFrame *RZPDFTextImprint::textFrame() const
{
    // The editor's frame takes precedence, so measuring and rendering use the layout the user
    // sees.
    if (RZTextEditor *editor = textEditor())
        return &editor->textFrame();
    return m_frame.get();
}

RZTextEditor *RZPDFTextImprint::textEditor() const
{
    // The guard empties when the editor's object is deleted from elsewhere, for instance along
    // with its view. The plain pointer beside it is then no longer handed out.
    return m_editorGuard ? m_editor : nullptr;
}

void RZPDFTextImprint::releaseTextFrame()
{
    m_frame.reset();
    m_textViewCreatedForScaling = false;
    RZTextEditor *editor = textEditor();
    // Cleared before the editor is taken down. If it reports the loss of the keys during disposal,
    // textEditor() is already null and editing is not ended again.
    m_editor = nullptr;
    m_editorGuard = nullptr;
    if (!editor)
        return;
    editor->setHost(nullptr);
    editor->dispose();
}

void RZPDFTextImprint::setWholeTextFontSize(double size)
{
    // An open editor sets the font itself. Otherwise the font at the start of the text is taken
    // with the new size, and the format carries just the properties set explicitly on that font.
    if (RZTextEditor *editor = textEditor()) {
        QFont font = editor->textFont();
        font.setPointSizeF(size);
        editor->setTextFont(font);
        return;
    }
    QFont font = rzattributedstring::fontAtStart(*m_textStorage);
    font.setPointSizeF(size);
    QTextCharFormat format;
    format.setFont(font, QTextCharFormat::FontPropertiesSpecifiedOnly);
    rzattributedstring::applyToWholeText(*m_textStorage, format);
}

void RZPDFTextImprint::setOptionsInRenderer(RZPDFImageRenderer &renderer)
{
    if (m_backgroundColor.isValid())
        renderer.setFillColor(m_backgroundColor);
}

// The counterpart of initWith(), which reads these values back. The alpha string is stored beside
// the text because RTF holds no alpha. Background and wrapping are written when set, so a missing
// entry stands for none.
QVariantMap RZPDFTextImprint::storedDictionaryForRender() const
{
    QVariantMap dictionary{
        {ControlPointsKey, controlPointsInPowerPCFormat()},
        {TextDataKey, m_textStorage ? rztextstorage::getTextData(*m_textStorage) : QByteArray()},
        {AlphaStringKey, m_textStorage ? rzattributedstring::alphaString(*m_textStorage) : QString()},
    };
    if (m_backgroundColor.isValid())
        dictionary.insert(BackgroundColorKey, m_backgroundColor);
    if (wrap() != 0)
        dictionary.insert(WrapKey, wrap());
    const EngineImprint engine = pdfImprint();
    // A tag survives rendering only if the stored dictionary already had one; whatever its old
    // value, it is written as the page number tag.
    if (engine && engine->dictionary().contains(TagKey))
        dictionary.insert(TagKey, PageNumberTag);
    dictionary.insert(LockedKey, locked());
    return dictionary;
}

void RZPDFTextImprint::rerenderInRect(const QRectF &rect)
{
    Q_UNUSED(rect);
    rerenderImprint();
}

void RZPDFTextImprint::rerenderImprint()
{
    // The hold is asked last because asking records a due render. During a drag or while editing,
    // the appearance stays as it was until the type is back at 0.
    if (beingInitialized() || dragType() != 0 || !m_textStorage || renderHeld())
        return;
    bool made = false;
    if (!textFrame()) {
        prepareTextFrame();
        if (!textFrame())
            return;
        made = true;
    }
    RZTextFrame *frame = textFrame();
    noteRerendered();
    beginPrepareTextStorageForRendering();
    float angle = 0;
    QRectF r = boundsWithRotation(&angle);
    QTransform turn;
    // Qt applies the left factor first: the corner goes to the origin, the box is turned, and the
    // corner goes back. At 90 degrees about (100, 50), the point (110, 50) becomes (10, 0), then
    // (0, 10), then (100, 60).
    if (angle != 0)
        turn = QTransform::fromTranslate(-r.x(), -r.y()) * QTransform().rotate(angle)
            * QTransform::fromTranslate(r.x(), r.y());
    frame->setReflectVertically(r.height() < 0);
    if (r.height() < 0)
        r.setHeight(-r.height());
    const QRectF d = drawnBounds();
    // The appearance is drawn where the text is laid out.
    const QTransform toText = pageToTextSpace(*this);
    const QRectF drawn = toText.isIdentity() ? d : toText.mapRect(d);
    if (!toText.isIdentity())
        r = toText.mapRect(r);
    QByteArray pdf;
    // A box without area gets empty appearance data, but its dictionary is still stored, so the
    // text is kept.
    if (drawn.width() > 0 && drawn.height() > 0) {
        RZPDFImageRenderer renderer(drawn);
        renderer.setTransform(turn);
        renderer.setImagedSize(QSizeF(r.width(), r.height()));
        if (m_appearanceFontSize > 0.1)
            setWholeTextFontSize(m_appearanceFontSize);
        // While an editor is open the frame's origin includes the page's place in the view. The
        // appearance is drawn in page points, so that offset comes off before the point is mapped
        // to text space.
        const QPointF textOrigin = toText.map(computeTextViewFrameRotation(nullptr).topLeft() - m_pageLocationOffset);
        renderer.setTextView(frame, r.topLeft(), textOrigin);
        setOptionsInRenderer(renderer);
        renderer.setDoScale(false);
        pdf = renderer.dataWithPDFInsideRect(drawn);
    }
    endPrepareTextStorageForRendering();
    setAppearance(pdf);
    storeDictionary(makeImprintDictionaryFrom(storedDictionaryForRender()));
    if (const EngineImprint engine = pdfImprint()) {
        placeEngineImprint(d);
    }
    if (made)
        releaseTextFrame();
    releaseCachedImprint();
}

void RZPDFTextImprint::releaseCachedImprint()
{
    if (const RZPDFPagePtr owner = page())
        owner->releaseCachedImprint(weak_from_this().lock());
}

// --- Reacting to edits -------------------------------------------------------------------------------------

void RZPDFTextImprint::textChanged()
{
    // With no frame or editor there is no layout to refit, and the methods here that change the
    // text ask for the render themselves.
    if (!textFrame())
        return;
    RZTextEditor *editor = textEditor();
    if (editor && editor->isShown() && hasControlPoints()) {
        // Fitted once the text system has finished the edit, not within it.
        if (s_fitPoster)
            s_fitPoster(m_observer.get(), editor->editorWindow());
        else
            QMetaObject::invokeMethod(m_observer.get(), "fitSizeBox", Qt::QueuedConnection);
    }
    releaseCachedImprint();
    textEdited();
}

void RZPDFTextImprint::textEdited()
{
    if (!page())
        return;
    // Posted from the event loop, so receivers do not run inside the edit. The observer as context
    // cancels it when the box is deleted first, and the page is looked up again because the box
    // may have left it meanwhile.
    QTimer::singleShot(0, m_observer.get(), [this] {
        const RZPDFPagePtr owner = page();
        if (!owner)
            return;
        platform::NotificationCenter::defaultCenter().post(TextWasEditedNotification, owner->document(),
                                                           {{PageKey, QVariant::fromValue(owner)}});
    });
}

void RZPDFTextImprint::textChangedEnd()
{
    validateFieldValue();
    const RZPDFImprintPtr self = weak_from_this().lock();
    if (const RZPDFPagePtr owner = page())
        owner->pageChangedRectPrevRectEndEditing(self, bounds(), bounds(), true);
    // Looked up after the calls above, since those may already have closed the editor. An editor
    // that is in no view passes null, and resignViews() then returns at once.
    if (RZTextEditor *editor = textEditor())
        resignViews(editor->superview());
}

// --- Editing in place ------------------------------------------------------------------------------------------

RZPDFTextEditingHost *RZPDFTextImprint::editingHost() const
{
    return dynamic_cast<RZPDFTextEditingHost *>(m_editingIn.data());
}

bool RZPDFTextImprint::assignViews(QObject *docDisplay, const std::optional<MouseDown> &mouseDown, qint64 pageNo)
{
    auto *host = dynamic_cast<RZPDFTextEditingHost *>(docDisplay);
    // Set before the editor is made, because placing the editor's frame already adds this offset.
    m_pageLocationOffset = host ? host->viewRectForPageNo(pageNo).topLeft() : QPointF();
    if (!prepareTextEditor(docDisplay))
        return false;
    // The drag type keeps rerenderImprint() quiet while the live view shows the text.
    // resignViews() sets it back to 0 before the final render.
    beingDragged(1);
    m_editingIn = docDisplay;
    if (RZTextEditor *editor = textEditor(); editor && editor->superview() != docDisplay)
        host->addTextSubview(editor);
    // A click inside the box brings the keys and a caret. A box that already has the keys keeps
    // its selection.
    if (mouseDown && boundsPath().containsPoint(mouseDown->pagePoint) && !hasFirstResponder()) {
        setFocus(docDisplay);
        placeCaret(mouseDown->pagePoint, mouseDown->clickCount);
    }
    // Asked again because changing the focus can run code that ends editing.
    RZTextEditor *editor = textEditor();
    if (!editor)
        return false;
    editor->setEditable(permissionsAllowEditing());
    return true;
}

void RZPDFTextImprint::placeCaret(const QPointF &pagePoint, int clickCount)
{
    RZTextEditor *editor = textEditor();
    if (!editor || !m_textStorage)
        return;
    const int index = editor->insertionIndexAtSuperviewPoint(pagePoint + m_pageLocationOffset);
    QTextCursor cursor(m_textStorage.get());
    // The character count includes the final paragraph end, so "abc" counts 4 and the last caret
    // position is 3. Empty text counts 1 and allows position 0.
    cursor.setPosition(std::clamp(index, 0, std::max(0, m_textStorage->characterCount() - 1)));
    if (clickCount == 2) {
        cursor.select(QTextCursor::WordUnderCursor);
    } else if (clickCount >= 3) {
        const QTextBlock block = cursor.block();
        cursor.setPosition(block.position());
        // A block's length includes its paragraph end. In "ab" and "cd" on two lines, a triple
        // click on the first selects 0 to 3, break included; on the last it stops at 3 + 3 - 1 =
        // 5, since no position lies behind the final end.
        cursor.setPosition(block.position() + block.length() - (block.next().isValid() ? 0 : 1),
                           QTextCursor::KeepAnchor);
    }
    editor->setSelectedRange({cursor.selectionStart(), cursor.selectionEnd() - cursor.selectionStart()});
}

void RZPDFTextImprint::setFocus(QObject *docDisplay)
{
    if (!textEditor())
        prepareTextEditor(docDisplay);
    RZTextEditor *editor = textEditor();
    if (!editor || hasFirstResponder())
        return;
    // The host learns which box has the focus before the editor takes the keys, so that it already
    // knows when focus events arrive.
    if (auto *host = dynamic_cast<RZPDFTextEditingHost *>(docDisplay))
        host->setFocusImprint(this);
    editor->takeKeyFocus();
}

void RZPDFTextImprint::selectRange(const RZTextRange &range)
{
    if (RZTextEditor *editor = textEditor())
        editor->setSelectedRange(range);
}

void RZPDFTextImprint::selectAndSetFocus(QObject *docDisplay)
{
    RZTextEditor *editor = textEditor();
    if (!editor)
        return;
    editor->setSelectedRange({0, rzattributedstring::textLength(*m_textStorage)});
    setFocus(docDisplay);
}

void RZPDFTextImprint::clearSelection()
{
    RZTextEditor *editor = textEditor();
    // A bare caret is left where it is; only a real selection is dropped, with the caret going to
    // the start.
    if (editor && editor->selectedRange().length > 0)
        editor->setSelectedRange({0, 0});
}

bool RZPDFTextImprint::hasFirstResponder() const
{
    RZTextEditor *editor = textEditor();
    return editor && editor->hasKeyFocus();
}

bool RZPDFTextImprint::isEditing() const
{
    RZTextEditor *editor = textEditor();
    // True while the editor sits in the view given to assignViews(), even when something else has
    // the keys. hasFirstResponder() is the stricter question.
    return editor && m_editingIn && editor->superview() == m_editingIn.data();
}

void RZPDFTextImprint::commitViews(QObject *docDisplay)
{
    if (!textFrame())
        return;
    const int type = dragType();
    // Brings the appearance up to date without closing the editor: the type is lowered for the
    // render, as in prepareToSave(), and then restored.
    beingDragged(0);
    rerenderImprint();
    beingDragged(type);
    if (auto *host = dynamic_cast<RZPDFTextEditingHost *>(docDisplay))
        host->redisplayViewRect(textFrame() ? textFrame()->frame() : QRectF());
}

void RZPDFTextImprint::removeTextViewFromSuperview()
{
    if (RZTextEditor *editor = textEditor())
        editor->removeFromSuperview();
}

void RZPDFTextImprint::resignViews(QObject *docDisplay)
{
    // The calls below can lead back here, for example through a focus change. The flag lets the
    // first call finish alone.
    if (!docDisplay || !textEditor() || m_resigning)
        return;
    m_resigning = true;
    // The view losing the keys below must not end editing a second time.
    textEditor()->setHost(nullptr);
    validateFieldValue();
    // Has to come before the render, which would otherwise be refused.
    beingDragged(0);
    rerenderImprint();
    // Read while the editor still exists, since the host redraws this area after the editor is
    // gone.
    const QRectF frame = textFrame() ? textFrame()->frame() : QRectF();
    auto *host = dynamic_cast<RZPDFTextEditingHost *>(docDisplay);
    // The keys go back to the document view before the editor leaves it, so that they are not lost
    // with it.
    if (host && textEditor() && textEditor()->hasKeyFocus())
        host->focusDocumentView();
    removeTextViewFromSuperview();
    releaseTextFrame();
    m_editingIn = nullptr;
    m_pageLocationOffset = QPointF();
    blurWithDocDisplay(docDisplay);
    if (host) {
        host->setFocusImprint(nullptr);
        host->redisplayViewRect(frame);
    }
    m_resigning = false;
}

void RZPDFTextImprint::noMoreDrawingIn(QObject *view)
{
    RZTextEditor *editor = textEditor();
    // An editor in another view is left alone. Here the editor is closed without a render and
    // without telling the host.
    if (editor && view && editor->superview() == view) {
        removeTextViewFromSuperview();
        releaseTextFrame();
        m_editingIn = nullptr;
    }
}

bool RZPDFTextImprint::permissionsAllowEditing() const
{
    const RZPDFPagePtr owner = page();
    const RZPDFDocument *document = owner ? owner->document() : nullptr;
    // A box that is on no page, or whose page has no document, has no restrictions to ask about
    // and counts as editable.
    return !document || document->canModifyAnnotations();
}

bool RZPDFTextImprint::hitTest(const QPointF &point) const
{
    return boundsPath().containsPoint(point);
}

void RZPDFTextImprint::focusDocumentView(RZTextView *view)
{
    Q_UNUSED(view);
    if (RZPDFTextEditingHost *host = editingHost())
        host->focusDocumentView();
}

QString RZPDFTextImprint::accessibilityTitleForTextView(const RZTextView *view) const
{
    Q_UNUSED(view);
    return QStringLiteral("Text Box");
}

void RZPDFTextImprint::textViewDidResignFirstResponder(RZTextView *view)
{
    Q_UNUSED(view);
    // Only the editor this box made has it as host.
    if (textEditor())
        textChangedEnd();
}

// --- Drawing ---------------------------------------------------------------------------------------------------

void RZPDFTextImprint::drawIn(RZCanvas &canvas, QObject *view)
{
    const bool screen = canvas.isDrawingToScreen();
    const RZPDFPagePtr owner = page();
    // Flattening takes the box in even when it is not meant for printing.
    if (!screen && !shouldPrint(canvas.options()) && !canvas.options().flattening)
        return;
    // During drag type 3 the text is laid out live, and the flag marks the frame as made for that.
    // It lets the first drawing after the drag release this frame without touching one that has
    // another origin.
    if (dragType() == 3 && !textFrame()) {
        prepareTextFrame();
        m_textViewCreatedForScaling = textFrame() != nullptr;
    } else if (dragType() == 0 && m_textViewCreatedForScaling) {
        releaseTextFrame();
    }
    RZTextFrame *frame = textFrame();
    // The live layout is used on screen only. Printing and other output go through the stored
    // appearance.
    if (frame && screen && frame->bounds().width() > 0 && frame->bounds().height() > 0) {
        RZTextEditor *editor = textEditor();
        if (view && editor && editor->superview() == view) {
            // Edited: the live view draws the text itself.
            m_lastDrawnSize = frame->bounds().size();
            drawBackground(canvas);
            return;
        }
        // Being resized: the text laid out live at the new size.
        m_lastDrawnSize = frame->bounds().size();
        drawBackground(canvas);
        QPainter &painter = canvas.painter();
        painter.save();
        painter.setClipPath(boundsPath().toQPainterPath(), Qt::IntersectClip);
        if (!pageToTextSpace(*this).isIdentity()) {
            // A comment on a turned page: its text turns with the page, placed
            // as the editor places it (the frame's y-up origin, turned about it).
            const QRectF placed = frame->frame();
            painter.translate(placed.topLeft());
            painter.rotate(frame->frameRotation());
            painter.translate(0, placed.height());
            painter.scale(1, -1);
            frame->drawRect(painter, frame->bounds(), true);
            painter.restore();
            return;
        }
        float angle = 0;
        QRectF r = boundsWithRotation(&angle);
        if (r.height() < 0) {
            // The rectangle is turned about its corner afterwards, so the corner depends on the
            // angle. With y 100 and height -40 it starts at 60 in the plain case; at 180 degrees
            // it starts at 140, and the turn then brings it down over 100 to 140.
            r = QRectF(r.x(), angle == 180 ? r.y() - r.height() : r.y() + r.height(), r.width(), -r.height());
            frame->setReflectVertically(true);
        } else {
            frame->setReflectVertically(false);
        }
        const QSizeF m = margin();
        const qreal border = textBorderWidth();
        // The painter applies the last call to the text first: the frame's downward y is flipped
        // to the page's upward one, then the text is moved to the box, then turned about the box's
        // corner. The order of these calls therefore cannot be changed freely.
        painter.translate(r.topLeft());
        painter.rotate(angle);
        painter.translate(-r.topLeft());
        painter.translate(m.width() + border, m.height() + border);
        painter.translate(r.x(), r.y() + r.height());
        painter.scale(1, -1);
        frame->drawRect(painter, frame->bounds(), true);
        painter.restore();
        return;
    }
    drawPrerenderedText(canvas, view);
}

void RZPDFTextImprint::drawPrerenderedText(RZCanvas &canvas, QObject *view)
{
    // Empty text without a background has nothing to show, so no appearance is made for it here.
    if (plainText().isEmpty() && !m_backgroundColor.isValid())
        return;
    const EngineImprint engine = pdfImprint();
    if (engine) {
        const std::shared_ptr<KWPDFDocument> appearance = engine->document();
        // An appearance that is missing or has no pages is made on demand, and the base class then
        // draws it.
        if (!appearance || appearance->pageCount() == 0) {
            prepareForDrawing(view);
            rerenderImprint();
        }
    }
    superdrawIn(canvas, view);
}

void RZPDFTextImprint::drawBackground(RZCanvas &canvas)
{
    if (!m_backgroundColor.isValid())
        return;
    QPainter &painter = canvas.painter();
    painter.save();
    painter.fillPath(boundsPath().toQPainterPath(), m_backgroundColor);
    painter.restore();
}

// --- Text attributes ---------------------------------------------------------------------------------------------

void RZPDFTextImprint::reportChanged(bool rotated)
{
    Q_UNUSED(rotated);
    if (const RZPDFPagePtr owner = page()) {
        const QRectF b = bounds();
        // Old and new rectangle are the same: the box has not moved, but the page has to show it
        // afresh.
        owner->pageChangedRectPrevRect(weak_from_this().lock(), b, b);
    }
}

void RZPDFTextImprint::convertFont(const FontConversion &convert)
{
    if (!m_textStorage || !convert)
        return;
    // Empty text has no characters to carry a font. The conversion goes to the editor's typing
    // font and to the default font instead.
    if (m_textStorage->isEmpty()) {
        if (RZTextEditor *editor = textEditor())
            editor->setTextFont(convert(editor->textFont()));
        m_textStorage->setDefaultFont(convert(m_textStorage->defaultFont()));
    } else {
        QTextCursor cursor(m_textStorage.get());
        cursor.beginEditBlock();
        // The runs are collected once before the loop. Merging formats changes no lengths, so
        // their positions stay valid while the text is edited.
        for (const rzattributedstring::FormatRun &run : rzattributedstring::formatRuns(*m_textStorage)) {
            QTextCursor range(m_textStorage.get());
            range.setPosition(run.range.location);
            range.setPosition(run.range.location + run.range.length, QTextCursor::KeepAnchor);
            QTextCharFormat format;
            format.setFont(convert(run.format.font().resolve(m_textStorage->defaultFont())),
                           QTextCharFormat::FontPropertiesSpecifiedOnly);
            range.mergeCharFormat(format);
            // An empty paragraph has length 1, just its end, and keeps its font in the block's
            // character format. Without this, text typed there later would have the old font.
            if (run.range.length == 0 || range.block().length() == 1)
                range.mergeBlockCharFormat(format);
        }
        cursor.endEditBlock();
    }
    rerenderImprint();
}

void RZPDFTextImprint::align(RZTextAlignment alignment)
{
    if (!m_textStorage)
        return;
    rzattributedstring::applyAlignment(*m_textStorage, alignment);
    if (RZTextEditor *editor = textEditor(); editor && m_textStorage->isEmpty())
        editor->setAlignment(alignment);
    rerenderImprint();
    reportChanged(true);
}

RZTextAlignment RZPDFTextImprint::alignment() const
{
    // align() gives the editor the alignment of empty text, so it is read back from there.
    if (RZTextEditor *editor = textEditor(); editor && m_textStorage && m_textStorage->isEmpty())
        return editor->alignment();
    return m_textStorage ? rzattributedstring::alignment(*m_textStorage) : rzattributedstring::defaultAlignment();
}

bool RZPDFTextImprint::underline() const
{
    if (!m_textStorage || m_textStorage->isEmpty())
        return false;
    const QVariant value = rzattributedstring::singleAttributeOrNil(*m_textStorage, QTextFormat::TextUnderlineStyle);
    return value.isValid() && value.toInt() != QTextCharFormat::NoUnderline;
}

void RZPDFTextImprint::setUnderline(bool on)
{
    if (!m_textStorage)
        return;
    if (!on) {
        // Qt's setUnderlineStyle() sets both properties, so both have to go; one left behind could
        // still count as underlining.
        rzattributedstring::removeAttribute(*m_textStorage, QTextFormat::FontUnderline);
        rzattributedstring::removeAttribute(*m_textStorage, QTextFormat::TextUnderlineStyle);
    } else {
        QTextCursor cursor(m_textStorage.get());
        cursor.beginEditBlock();
        for (const auto &[range, value] :
             rzattributedstring::attributeRuns(*m_textStorage, QTextFormat::TextUnderlineStyle)) {
            // Runs that already have an underline keep its style, so a wavy line is not turned
            // into a single one.
            if (value.isValid() && value.toInt() != QTextCharFormat::NoUnderline)
                continue;
            QTextCursor run(m_textStorage.get());
            run.setPosition(range.location);
            run.setPosition(range.location + range.length, QTextCursor::KeepAnchor);
            QTextCharFormat format;
            format.setUnderlineStyle(QTextCharFormat::SingleUnderline);
            run.mergeCharFormat(format);
        }
        cursor.endEditBlock();
    }
    rerenderImprint();
}

void RZPDFTextImprint::fontAttributesInto(std::vector<QFont> &fonts) const
{
    if (!m_textStorage)
        return;
    for (const rzattributedstring::FormatRun &run : rzattributedstring::formatRuns(*m_textStorage)) {
        if (run.range.length == 0)
            continue;
        const QFont font = run.format.font().resolve(m_textStorage->defaultFont());
        // Adds to the caller's list without duplicates, in the order in which the fonts first
        // appear.
        if (std::find(fonts.begin(), fonts.end(), font) == fonts.end())
            fonts.push_back(font);
    }
}

// --- Colours ------------------------------------------------------------------------------------------------------

void RZPDFTextImprint::setTextColor(const QColor &color)
{
    if (!m_textStorage)
        return;
    rzattributedstring::removeAttribute(*m_textStorage, QTextFormat::ForegroundBrush);
    // Opaque black is stored as no colour at all, and textColor() answers black for that. The
    // comparison includes alpha, so half-transparent black is stored as a real colour and
    // setAlpha() also works on black text.
    const bool black = color.isValid() && color.toRgb() == QColor(Qt::black);
    if (color.isValid() && !black) {
        QTextCursor all(m_textStorage.get());
        all.select(QTextCursor::Document);
        QTextCharFormat format;
        format.setForeground(color);
        all.mergeCharFormat(format);
        // Paragraphs without characters take the colour from here.
        all.mergeBlockCharFormat(format);
    }
    if (RZTextEditor *editor = textEditor(); editor && m_textStorage->isEmpty())
        editor->setTextColor(color.isValid() ? color : QColor(Qt::black));
    rerenderImprint();
    reportChanged(true);
}

QColor RZPDFTextImprint::textColor() const
{
    if (m_textStorage) {
        // The first run with a colour of its own decides. For uncoloured text followed by red the
        // answer is red, and black is given when no run has a colour.
        for (const auto &[range, value] :
             rzattributedstring::attributeRuns(*m_textStorage, QTextFormat::ForegroundBrush)) {
            Q_UNUSED(range);
            if (value.isValid()) {
                const QBrush brush = value.value<QBrush>();
                if (brush.style() != Qt::NoBrush)
                    return brush.color();
            }
        }
    }
    return QColor(Qt::black);
}

void RZPDFTextImprint::setColor(const QColor &color)
{
    // An invalid colour is ignored here, whereas setTextColor() takes it as a wish for plain
    // black.
    if (color.isValid())
        setTextColor(color);
}

void RZPDFTextImprint::setAlpha(float alpha)
{
    QColor color = textColor();
    // 1.7 becomes 1, and a value that is not finite counts as opaque. The one colour textColor()
    // reports then goes to the whole text, so text in several colours ends up in one.
    color.setAlphaF(std::isfinite(alpha) ? std::clamp(alpha, 0.0f, 1.0f) : 1.0f);
    setTextColor(color);
}

void RZPDFTextImprint::setTextBackgroundColor(const QColor &color)
{
    m_backgroundColor = color;
    // While the box is being read the colour is just stored, since there is no finished box to
    // render or report.
    if (beingInitialized())
        return;
    resized(true);
    reportChanged(false);
}

double RZPDFTextImprint::backgroundAlpha() const
{
    return m_backgroundColor.isValid() ? m_backgroundColor.alphaF() : 1.0;
}

void RZPDFTextImprint::setBackgroundAlpha(float alpha)
{
    // Without a background there is no colour to make transparent, and none is invented.
    if (!m_backgroundColor.isValid())
        return;
    QColor color = m_backgroundColor;
    color.setAlphaF(std::isfinite(alpha) ? std::clamp(alpha, 0.0f, 1.0f) : 1.0f);
    setTextBackgroundColor(color);
}

// --- Script text ------------------------------------------------------------------------------------------------------

void RZPDFTextImprint::setTextStorageFromScript(const QString &text)
{
    QTextDocument plain;
    // The plain text takes over the box's default font before its contents are put in place of the
    // old ones.
    plain.setDefaultFont(m_textStorage ? m_textStorage->defaultFont() : defaultTextFont());
    plain.setPlainText(text);
    setTextStorageFromScript(plain);
}

void RZPDFTextImprint::setTextStorageFromScript(const QTextDocument &text)
{
    if (!m_textStorage)
        installTextStorage(emptyText());
    // The document object stays the same, so an open editor goes on with the new contents.
    replaceContents(*m_textStorage, text);
    if (textFrame()) {
        const RenderHold once(*this);
        resized(true);
        rerenderImprint();
        return;
    }
    {
        // Drawn once, before the frame that laid the text out goes.
        const RenderHold once(*this);
        prepareForDrawing(nullptr);
        rerenderImprint();
    }
    releaseTextFrame();
    reportChanged(false);
}

QTextDocument *RZPDFTextImprint::textStorageFromScript()
{
    // The caller gets the live document, still owned by the box, and may change it directly. The
    // timer cannot fire before control is back in the event loop, so changes made until then are
    // covered by one fit and render. A box deleted earlier cancels it.
    QTimer::singleShot(1, m_observer.get(), [this] { resizedWithRefresh(); });
    return m_textStorage.get();
}

#include "RZPDFTextImprint.moc"

bool RZPDFTextImprint::accessAttribute(Attribute attribute, const QVariant *write, QVariant *read)
{
    switch (attribute) {
    case Attribute::TextColor:
        return accessWith(
            write, read, [this] { return colorValue(textColor()); },
            [this](const QVariant &v) { setTextColor(v.value<QColor>()); });
    case Attribute::TextBackgroundColor:
        return accessWith(
            write, read, [this] { return colorValue(textBackgroundColor()); },
            [this](const QVariant &v) { setTextBackgroundColor(v.value<QColor>()); });
    case Attribute::Wrap:
        // A box that starts or stops wrapping takes the size its text needs.
        return accessWith(
            write, read, [this] { return QVariant(wrap()); },
            [this](const QVariant &v) {
                // Numbers other than 0 switch wrapping on. It is set before the fit, which reads
                // wrap() to decide how the text is measured.
                setWrap(v.toInt() != 0 ? 1 : 0);
                fitSizeBox();
                resized();
            });
    default:
        return RZPDFImprint::accessAttribute(attribute, write, read);
    }
}
