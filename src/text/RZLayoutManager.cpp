/*
 * Breaks a text document into lines and answers geometry questions about them. A change to the
 * text or container only marks the layout invalid; the next query that needs lines calls
 * ensureLayout, which rebuilds them from the first paragraph. While a line is being fitted the
 * container decides its width, and lineMetricsAtY can already report that line from m_pending.
 * Line records hold document positions but each QTextLayout counts from its paragraph's start, so
 * methods convert between the two. Point queries are passed on to the container's client.
 */
#include "text/RZLayoutManager.h"

#include "text/RZTextContainer.h"

#include <QImage>
#include <QTextBlock>
#include <QTextDocument>

#include <algorithm>
#include <cmath>

namespace {
constexpr qreal kDefaultTabInterval = 28;
constexpr int kMaxFitAttempts = 4;
} // namespace

RZLayoutManager::RZLayoutManager(QObject *parent) : QObject(parent) {}

// The container is not owned but points back here. The pointer is cleared only if it has not moved
// on to another manager.
RZLayoutManager::~RZLayoutManager()
{
    if (m_container && m_container->layoutManager() == this)
        m_container->setLayoutManager(nullptr);
}

QPaintDevice *RZLayoutManager::paintDevice()
{
    static QImage device = [] {
        QImage image(1, 1, QImage::Format_ARGB32_Premultiplied);
        // 72 / 0.0254 is about 2834.6, rounded to 2835 dots per metre, which Qt turns back into 72
        // dpi. Line breaks thus do not depend on the screen's resolution.
        const int dotsPerMeter = int(std::lround(72 / 0.0254));
        image.setDotsPerMeterX(dotsPerMeter);
        image.setDotsPerMeterY(dotsPerMeter);
        return image;
    }();
    return &device;
}

void RZLayoutManager::setTextStorage(QTextDocument *textStorage)
{
    if (m_textStorage == textStorage)
        return;
    // Without this, edits to the old document would go on invalidating the layout of the new one.
    disconnect(m_changeConnection);
    m_textStorage = textStorage;
    if (textStorage) {
        // The document reports changes only once it has a layout of its own.
        textStorage->documentLayout();
        m_changeConnection = connect(textStorage, &QTextDocument::contentsChange, this, [this] { invalidateLayout(); });
    }
    invalidateLayout();
}

void RZLayoutManager::addTextContainer(RZTextContainer *container)
{
    // One container at a time: the previous one is unlinked before the new one is linked. Null
    // only unlinks, which is how removeTextContainer works.
    if (m_container && m_container != container)
        m_container->setLayoutManager(nullptr);
    m_container = container;
    if (container)
        container->setLayoutManager(this);
    invalidateLayout();
}

void RZLayoutManager::removeTextContainer()
{
    addTextContainer(nullptr);
}

void RZLayoutManager::invalidateLayout()
{
    // Changes reported while lines are being fitted are dropped without a signal; performLayout
    // marks its result valid at the end in any case.
    if (m_layingOut)
        return;
    m_valid = false;
    emit layoutInvalidated();
}

void RZLayoutManager::textContainerChangedGeometry(RZTextContainer *)
{
    invalidateLayout();
}

void RZLayoutManager::ensureLayout()
{
    // The second test keeps a query made during fitting from starting a nested pass; such a caller
    // works with the lines recorded so far.
    if (!m_valid && !m_layingOut)
        performLayout();
}

int RZLayoutManager::numberOfGlyphs() const
{
    return m_textStorage ? std::max(0, m_textStorage->characterCount() - 1) : 0;
}

// Gives each paragraph its own QTextLayout and moves y down over margins and line heights. Lines
// are recorded once accepted, until the text ends or the container offers no height. m_layingOut
// has to be set before the container is first asked, as that call may come back here.
void RZLayoutManager::performLayout()
{
    m_layingOut = true;
    m_lines.clear();
    m_blocks.clear();
    m_pending = {};
    QTextDocument *document = m_textStorage;
    const qreal containerWidth = m_container ? m_container->containerSize().width() : 1e6;
    qreal y = 0;
    bool full = false;
    for (QTextBlock block = document ? document->begin() : QTextBlock(); block.isValid() && !full;
         block = block.next()) {
        const QTextBlockFormat bf = block.blockFormat();
        BlockLayout entry;
        entry.position = block.position();
        entry.length = block.length() - 1;
        const QFont font = block.charFormat().font().resolve(document->defaultFont());
        entry.layout = std::make_unique<QTextLayout>(block.text(), font, paintDevice());
        QTextLayout &layout = *entry.layout;
        layout.setFormats(block.textFormats());
        QTextOption option(bf.alignment() & Qt::AlignHorizontal_Mask);
        option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        option.setTabStopDistance(kDefaultTabInterval);
        option.setTextDirection(bf.hasProperty(QTextFormat::LayoutDirection) ? bf.layoutDirection()
                                                                               : Qt::LayoutDirectionAuto);
        layout.setTextOption(option);
        layout.setCacheEnabled(true);

        y += bf.topMargin();
        const int blockIndex = int(m_blocks.size());
        layout.beginLayout();
        for (int lineNumber = 0;; ++lineNumber) {
            QTextLine line = layout.createLine();
            if (!line.isValid())
                break;
            const qreal indent = bf.leftMargin() + (lineNumber == 0 ? bf.textIndent() : 0);
            const qreal inset = std::max<qreal>(0, indent) + std::max<qreal>(0, bf.rightMargin());
            line.setLineWidth(std::max<qreal>(0, containerWidth - inset));
            qreal height = line.height();
            QRectF fragment(0, y, containerWidth, height);
            // A new height may change the width offered and with it the
            // line break; a few rounds settle it (the container damps the rest).
            for (int attempt = 0; attempt < kMaxFitAttempts; ++attempt) {
                // Published before the container is asked, because the view places its baseline
                // from these metrics and the line is not in m_lines yet.
                m_pending = {true, y, line.ascent(), line.descent()};
                if (m_container)
                    fragment = m_container->lineFragmentRectForProposedRect(QRectF(0, y, containerWidth, height));
                if (fragment.height() <= 0)
                    break;
                line.setLineWidth(std::max<qreal>(0, fragment.width() - inset));
                // Settled means the line kept the height and ascent the container was asked with.
                // If the last round still changes them, its result is used as it stands.
                const bool settled = line.height() == height && line.ascent() == m_pending.ascent;
                height = line.height();
                if (settled)
                    break;
            }
            if (fragment.height() <= 0) {
                full = true; // the rest of the text does not fit
                break;
            }
            line.setPosition(QPointF(fragment.x() + std::max<qreal>(0, indent), y));
            LineFragment lf;
            lf.rect = QRectF(fragment.x(), y, fragment.width(), height);
            const QRectF natural = line.naturalTextRect();
            lf.usedRect = QRectF(natural.x(), y, natural.width(), height);
            lf.range = {entry.position + line.textStart(), line.textLength()};
            lf.ascent = line.ascent();
            lf.descent = line.descent();
            lf.block = blockIndex;
            lf.lineInBlock = lineNumber;
            m_lines.push_back(lf);
            y += height;
        }
        layout.endLayout();
        // A break belongs to the line before it, so ranges join without gaps: paragraphs "ab" and
        // "cd" give 0-2 and 3-4. The last paragraph has no break, and one cut short does not reach
        // its own.
        if (!m_lines.empty() && m_lines.back().block == blockIndex && block.next().isValid() && !full)
            m_lines.back().range.length += 1; // the paragraph break
        y += bf.bottomMargin();
        m_blocks.push_back(std::move(entry));
    }
    m_pending = {};
    m_valid = true;
    m_layingOut = false;
}

const std::vector<RZLayoutManager::LineFragment> &RZLayoutManager::lineFragments()
{
    ensureLayout();
    return m_lines;
}

bool RZLayoutManager::lineMetricsAtY(qreal y, qreal *ascent, qreal *descent) const
{
    // The line being fitted is tried first. Tops match within half a point; without a match the
    // outputs stay untouched and false is returned. No layout is started.
    if (m_pending.valid && std::abs(m_pending.y - y) < 0.5) {
        *ascent = m_pending.ascent;
        *descent = m_pending.descent;
        return true;
    }
    for (const LineFragment &line : m_lines) {
        if (std::abs(line.rect.y() - y) < 0.5) {
            *ascent = line.ascent;
            *descent = line.descent;
            return true;
        }
    }
    return false;
}

int RZLayoutManager::lineFragmentIndexForGlyph(int glyph)
{
    ensureLayout();
    if (m_lines.empty())
        return -1;
    if (glyph < 0)
        return 0;
    const auto it = std::upper_bound(m_lines.begin(), m_lines.end(), glyph,
                                     [](int g, const LineFragment &line) { return g < line.range.end(); });
    if (it == m_lines.end())
        return int(m_lines.size()) - 1;
    return int(it - m_lines.begin());
}

QRectF RZLayoutManager::lineFragmentRectForGlyphAtIndex(int glyph, RZTextRange *effectiveRange)
{
    // The index is negative only when there are no lines; rectangle and range then come back
    // empty.
    const int i = lineFragmentIndexForGlyph(glyph);
    if (i < 0) {
        if (effectiveRange)
            *effectiveRange = {};
        return {};
    }
    if (effectiveRange)
        *effectiveRange = m_lines[size_t(i)].range;
    return m_lines[size_t(i)].rect;
}

QRectF RZLayoutManager::lineFragmentUsedRectForGlyphAtIndex(int glyph, RZTextRange *effectiveRange)
{
    const int i = lineFragmentIndexForGlyph(glyph);
    if (i < 0) {
        if (effectiveRange)
            *effectiveRange = {};
        return {};
    }
    if (effectiveRange)
        *effectiveRange = m_lines[size_t(i)].range;
    return m_lines[size_t(i)].usedRect;
}

QTextLine RZLayoutManager::textLine(int lineIndex)
{
    ensureLayout();
    if (lineIndex < 0 || size_t(lineIndex) >= m_lines.size())
        return {};
    // The QTextLine refers into the paragraph's layout, so it must not be kept past the next pass.
    const LineFragment &lf = m_lines[size_t(lineIndex)];
    return m_blocks[size_t(lf.block)].layout->lineAt(lf.lineInBlock);
}

QTextLayout *RZLayoutManager::blockLayout(int blockIndex)
{
    ensureLayout();
    if (blockIndex < 0 || size_t(blockIndex) >= m_blocks.size())
        return nullptr;
    return m_blocks[size_t(blockIndex)].layout.get();
}

int RZLayoutManager::blockPosition(int blockIndex) const
{
    // Starts no layout, so positions are those of the last pass; an index out of range gives 0.
    if (blockIndex < 0 || size_t(blockIndex) >= m_blocks.size())
        return 0;
    return m_blocks[size_t(blockIndex)].position;
}

qreal RZLayoutManager::caretX(int lineIndex, int position)
{
    const LineFragment &lf = m_lines[size_t(lineIndex)];
    const QTextLine line = textLine(lineIndex);
    const int blockPos = m_blocks[size_t(lf.block)].position;
    const int start = blockPos + line.textStart();
    const int end = start + line.textLength();
    // cursorToX counts from the paragraph's start: in a paragraph at 3, position 5 becomes 2. A
    // position on the break is held at the end of the line's text. The caller must pass a valid
    // line index.
    return line.cursorToX(std::clamp(position, start, end) - blockPos);
}

QPointF RZLayoutManager::locationForGlyphAtIndex(int glyph)
{
    const int i = lineFragmentIndexForGlyph(glyph);
    if (i < 0)
        return {};
    const LineFragment &lf = m_lines[size_t(i)];
    return QPointF(caretX(i, glyph) - lf.rect.x(), lf.ascent);
}

QVector<QRectF> RZLayoutManager::rectArrayForCharacterRange(const RZTextRange &range)
{
    QVector<QRectF> rects;
    ensureLayout();
    if (m_lines.empty())
        return rects;
    if (range.length <= 0) {
        const int i = lineFragmentIndexForGlyph(range.location);
        const LineFragment &lf = m_lines[size_t(i)];
        rects.append(QRectF(caretX(i, range.location), lf.rect.y(), 0, lf.rect.height()));
        return rects;
    }
    for (size_t i = 0; i < m_lines.size(); ++i) {
        const LineFragment &lf = m_lines[i];
        if (lf.range.end() <= range.location)
            continue;
        if (lf.range.location >= range.end())
            break;
        const int s = std::max(range.location, lf.range.location);
        const int e = std::min(range.end(), lf.range.end());
        const QTextLine line = textLine(int(i));
        // The line's range may include a break that its QTextLine does not. For characters 1-3 of
        // "ab" and "cd", the first line has e = 3 against a text end of 2, so its band runs to the
        // edge; the second stops after "c".
        const int textEnd = blockPosition(lf.block) + line.textStart() + line.textLength();
        const qreal x1 = caretX(int(i), s);
        // Past the last character (the paragraph break or the next line):
        // the band reaches the line's edge.
        const qreal x2 = e > textEnd || range.end() > lf.range.end() ? lf.rect.x() + lf.rect.width() : caretX(int(i), e);
        // In right-to-left text the end lies left of the start, so the two are ordered to keep the
        // width positive.
        rects.append(QRectF(std::min(x1, x2), lf.rect.y(), std::abs(x2 - x1), lf.rect.height()));
    }
    return rects;
}

QRectF RZLayoutManager::boundingRectForGlyphRange(const RZTextRange &range)
{
    QRectF bounds;
    bool first = true;
    for (const QRectF &r : rectArrayForCharacterRange(range)) {
        // The first rectangle seeds the union; starting from the empty one would pull in the
        // origin.
        if (first) {
            bounds = r;
            first = false;
        } else {
            const qreal left = std::min(bounds.left(), r.left()), top = std::min(bounds.top(), r.top());
            const qreal right = std::max(bounds.right(), r.right()), bottom = std::max(bounds.bottom(), r.bottom());
            bounds = QRectF(left, top, right - left, bottom - top);
        }
    }
    return bounds;
}

QRectF RZLayoutManager::usedRectForTextContainer()
{
    ensureLayout();
    if (m_lines.empty())
        return {};
    // Left and right come from what the glyphs use, top and bottom from the first and last line,
    // as lines are stored downwards.
    qreal left = m_lines.front().usedRect.left(), right = m_lines.front().usedRect.right();
    for (const LineFragment &lf : m_lines) {
        left = std::min(left, lf.usedRect.left());
        right = std::max(right, lf.usedRect.right());
    }
    const qreal top = m_lines.front().rect.top();
    const qreal bottom = m_lines.back().rect.bottom();
    return QRectF(left, top, right - left, bottom - top);
}

RZTextRange RZLayoutManager::glyphRangeForTextContainer()
{
    ensureLayout();
    return {0, m_container ? m_container->findEnd() : numberOfGlyphs()};
}

QTextCharFormat RZLayoutManager::characterFormatAtIndex(int index)
{
    ensureLayout();
    for (const BlockLayout &b : m_blocks) {
        if (index < b.position || index > b.position + b.length)
            continue;
        // The break's index passes the test above and takes the last character's format: with
        // position 3 and length 2, index 5 gives 1. An empty paragraph matches no range and gets
        // its block's own format.
        const int local = std::min(index - b.position, std::max(0, b.length - 1));
        const QList<QTextLayout::FormatRange> formats = b.layout->formats();
        for (const QTextLayout::FormatRange &r : formats) {
            if (local >= r.start && local < r.start + r.length)
                return r.format;
        }
        return m_textStorage ? m_textStorage->findBlock(b.position).charFormat() : QTextCharFormat();
    }
    return {};
}

int RZLayoutManager::glyphIndexForPoint(const QPointF &point, RZTextContainer *container, float *fraction)
{
    RZTextContainer *c = container ? container : m_container;
    float distance = 0;
    int index = 0;
    if (c && c->client()) {
        index = c->client()->characterLocationAtPointOrNot(point, &distance);
        // A negative answer still carries an index, stored as -index - 1 so that 0 can be marked
        // too: -1 gives 0 and -4 gives 3.
        if (index < 0)
            index = -index - 1;
    }
    if (fraction)
        *fraction = distance;
    return index;
}

int RZLayoutManager::glyphIndexForPoint(const QPointF &point, RZTextContainer *container)
{
    return glyphIndexForPoint(point, container, nullptr);
}

float RZLayoutManager::fractionOfDistanceThroughGlyphForPoint(const QPointF &point, RZTextContainer *container)
{
    float fraction = 0;
    glyphIndexForPoint(point, container, &fraction);
    return fraction;
}

int RZLayoutManager::characterIndexForPoint(const QPointF &point, RZTextContainer *container, float *fraction)
{
    // Glyph and character indices are the same here, so nothing is converted.
    return glyphIndexForPoint(point, container, fraction);
}
