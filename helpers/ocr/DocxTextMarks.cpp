/*
 * Marks characters in a page's text while the page is being written, and turns the marks back in
 * the finished Word file. First the page's layout is scanned for characters at line ends, giving a
 * list of position, expected character and replacement. The device then compares each glyph drawn
 * through it with that list and passes on a changed copy of the text where one matches. Once the
 * writer has closed its file, the document's XML is read back and the marks become hyphens and
 * paragraph breaks. Both halves must agree on HardHyphen and on the range that starts at
 * HeadingBase.
 */
#include "DocxTextMarks.h"

#include "DocxFormat.h"
#include "PassThroughDevice.h"

#include <QFile>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

namespace {

// A hard hyphen at a line end travels as this noncharacter; the last
// character of a heading as itself moved into plane 15 (private use).
constexpr int HardHyphen = 0xFDD0;
constexpr int HeadingBase = 0xF0000;
constexpr int SoftHyphen = 0x00AD;

// `at` is the character's origin in page space; `from` must also match, so another character at
// the same spot is left alone.
struct Mark {
    fz_point at;
    int from;
    int to;
};

bool isSpace(int c)
{
    return c == ' ' || c == '\t' || c == 0xA0;
}

bool isHyphen(int c)
{
    return c == '-' || c == 0x2010;
}

// The line's characters without the blanks at its end.
std::vector<fz_stext_char *> visible(fz_stext_line *line)
{
    std::vector<fz_stext_char *> out;
    for (fz_stext_char *c = line->first_char; c; c = c->next)
        out.push_back(c);
    while (!out.empty() && isSpace(out.back()->c))
        out.pop_back();
    return out;
}

// `bold` starts true because lookOf() ands the characters into it: one character that is not bold
// makes the line plain.
struct LineLook {
    float size = 0;
    bool bold = true;
};

// Blanks are skipped, as their size and font say nothing about how a line looks. A character
// without a font counts as not bold.
LineLook lookOf(fz_context *ctx, const std::vector<fz_stext_char *> &chars)
{
    LineLook look;
    for (fz_stext_char *c : chars) {
        if (isSpace(c->c))
            continue;
        look.size = std::max(look.size, c->size);
        look.bold = look.bold && c->font && fz_font_is_bold(ctx, c->font);
    }
    return look;
}

// Lines of all text blocks are put in one sequence, so a line is compared with the next visible
// one even across a block boundary.
std::vector<Mark> marksOf(fz_context *ctx, fz_stext_page *layout)
{
    std::vector<std::vector<fz_stext_char *>> lines;
    for (fz_stext_block *block = layout ? layout->first_block : nullptr; block; block = block->next) {
        if (block->type != FZ_STEXT_BLOCK_TEXT)
            continue;
        for (fz_stext_line *line = block->u.t.first_line; line; line = line->next) {
            std::vector<fz_stext_char *> chars = visible(line);
            if (!chars.empty())
                lines.push_back(std::move(chars));
        }
    }
    std::vector<Mark> marks;
    // The last line has nothing below it and gets no mark. Writing the test as i + 1 also keeps an
    // empty page from wrapping below zero.
    for (size_t i = 0; i + 1 < lines.size(); ++i) {
        const std::vector<fz_stext_char *> &line = lines[i];
        const std::vector<fz_stext_char *> &next = lines[i + 1];
        fz_stext_char *last = line.back();
        if (last->c == SoftHyphen) {
            marks.push_back({last->origin, last->c, '-'});
            continue;
        }
        // Hyphens are decided before headings, so a line ending in one gets a single mark. "exam-"
        // over "ple" has a letter before and a small letter after, so it stays '-'; "AC-" over
        // "00002-08" becomes HardHyphen. A hyphen alone on its line has 0 before it and counts as
        // hard.
        if (isHyphen(last->c)) {
            // Only a word broken between two letters, the line after going
            // on in small letters, was hyphenated by the layout; numbers
            // and names keep their hyphen.
            const int before = line.size() > 1 ? line[line.size() - 2]->c : 0;
            const int after = next.front()->c;
            const bool soft = QChar::isLetter(char32_t(before)) && QChar::isLower(char32_t(after));
            marks.push_back({last->origin, last->c, soft ? '-' : HardHyphen});
            continue;
        }
        const LineLook look = lookOf(ctx, line);
        const LineLook below = lookOf(ctx, next);
        // A heading, larger or bold over plain lines, stands apart from the
        // lines before and after it.
        const bool changes = look.size > below.size * 1.15f || below.size > look.size * 1.15f
            || look.bold != below.bold;
        // The comparison works both ways: 14 over 12 differs (14 > 13.8), 13 over 12 does not, and
        // a plain line above a larger one is marked too. The limit of 0x10000 keeps the sum inside
        // the range restore() tests: 'e' (0x65) travels as 0xF0065.
        if (changes && last->c > 0 && last->c < 0x10000 && !QChar::isSurrogate(char32_t(last->c)))
            marks.push_back({last->origin, last->c, HeadingBase + last->c});
    }
    return marks;
}

using Marks = std::vector<Mark>;

using PassThroughDevice::targetOf;

// A copy of `text` with each character that `markAt` finds changed to its mark.
// Kept apart from the scan in marked(), so that no variable of that scan is
// live across this function's fz_try.
template <typename MarkAt>
fz_text *withMarksChanged(fz_context *ctx, const fz_text *text, const MarkAt &markAt)
{
    fz_text *out = fz_new_text(ctx);
    fz_try(ctx)
    {
        for (const fz_text_span *span = text->head; span; span = span->next) {
            for (int i = 0; i < span->len; ++i) {
                const fz_text_item &item = span->items[i];
                const Mark *m = markAt(item);
                // The span's matrix is shared by its glyphs, so each item's own position has to be
                // put in.
                fz_matrix trm = span->trm;
                trm.e = item.x;
                trm.f = item.y;
                // Only the Unicode value is replaced. Glyph, font and direction stay as they were,
                // so the copy looks the same when drawn.
                fz_show_glyph(ctx, out, span->font, trm, item.gid, m ? m->to : item.ucs, span->wmode, span->bidi_level,
                              fz_bidi_direction(span->markup_dir), fz_text_language(span->language));
            }
        }
    }
    fz_catch(ctx)
    {
        // A half-built copy is released here, as the caller never receives it.
        fz_drop_text(ctx, out);
        fz_rethrow(ctx);
    }
    return out;
}

// The text with its marked characters changed; null when none is marked.
fz_text *marked(fz_context *ctx, fz_device *dev, const fz_text *text, fz_matrix ctm)
{
    const Marks &marks = PassThroughDevice::stateOf<Marks>(dev);
    if (marks.empty())
        return nullptr;
    const auto markAt = [&](const fz_text_item &item) -> const Mark * {
        // Items lie in text space but marks in page space, so the matrix is applied before
        // comparing. The small tolerance absorbs rounding between the two calculations.
        const fz_point p = fz_transform_point(fz_make_point(item.x, item.y), ctm);
        for (const Mark &m : marks)
            if (m.from == item.ucs && std::fabs(m.at.x - p.x) < 0.01f && std::fabs(m.at.y - p.y) < 0.01f)
                return &m;
        return nullptr;
    };
    // Looking first avoids copying text that has no mark, and the search ends at the first hit.
    bool any = false;
    for (const fz_text_span *span = text->head; span && !any; span = span->next)
        for (int i = 0; i < span->len && !any; ++i)
            any = markAt(span->items[i]) != nullptr;
    return any ? withMarksChanged(ctx, text, markAt) : nullptr;
}

// Calls `draw` with the text as the writer is to see it.
template <typename Draw>
void withMarks(fz_context *ctx, fz_device *dev, const fz_text *text, fz_matrix ctm, Draw draw)
{
    fz_text *changed = marked(ctx, dev, text, ctm);
    fz_try(ctx)
    {
        draw(changed ? changed : text);
    }
    fz_always(ctx)
    {
        // Only the copy is released; `text` stays the caller's. `changed` may be null here, which
        // MuPDF's drop functions accept.
        fz_drop_text(ctx, changed);
    }
    fz_catch(ctx)
    {
        fz_rethrow(ctx);
    }
}

// This and the next four hooks differ only in the call they forward. The same matrix serves for
// finding marks and for drawing, so the two must not drift apart.
void fillText(fz_context *ctx, fz_device *dev, const fz_text *text, fz_matrix ctm, fz_colorspace *cs, const float *color,
              float alpha, fz_color_params params)
{
    withMarks(ctx, dev, text, ctm,
              [&](const fz_text *t) { fz_fill_text(ctx, targetOf(dev), t, ctm, cs, color, alpha, params); });
}

void strokeText(fz_context *ctx, fz_device *dev, const fz_text *text, const fz_stroke_state *stroke, fz_matrix ctm,
                fz_colorspace *cs, const float *color, float alpha, fz_color_params params)
{
    withMarks(ctx, dev, text, ctm,
              [&](const fz_text *t) { fz_stroke_text(ctx, targetOf(dev), t, stroke, ctm, cs, color, alpha, params); });
}

void clipText(fz_context *ctx, fz_device *dev, const fz_text *text, fz_matrix ctm, fz_rect scissor)
{
    withMarks(ctx, dev, text, ctm, [&](const fz_text *t) { fz_clip_text(ctx, targetOf(dev), t, ctm, scissor); });
}

void clipStrokeText(fz_context *ctx, fz_device *dev, const fz_text *text, const fz_stroke_state *stroke, fz_matrix ctm,
                    fz_rect scissor)
{
    withMarks(ctx, dev, text, ctm,
              [&](const fz_text *t) { fz_clip_stroke_text(ctx, targetOf(dev), t, stroke, ctm, scissor); });
}

// Text that is not painted still reaches the writer, so it needs its marks as well.
void ignoreText(fz_context *ctx, fz_device *dev, const fz_text *text, fz_matrix ctm)
{
    withMarks(ctx, dev, text, ctm, [&](const fz_text *t) { fz_ignore_text(ctx, targetOf(dev), t, ctm); });
}

// The cast must name the type that newMarkingDevice() allocates.
void dropMarks(fz_context *, void *state)
{
    delete static_cast<Marks *>(state);
}

} // namespace

namespace DocxTextMarks {

// The marks are worked out here, before anything is drawn. A null layout gives an empty list, and
// text then passes unchanged.
fz_device *newMarkingDevice(fz_context *ctx, fz_device *target, fz_stext_page *layout)
{
    fz_device *device = PassThroughDevice::make(ctx, target, new Marks(marksOf(ctx, layout)), dropMarks);
    device->fill_text = fillText;
    device->stroke_text = strokeText;
    device->clip_text = clipText;
    device->clip_stroke_text = clipStrokeText;
    device->ignore_text = ignoreText;
    return device;
}

// One pass copies tags through while remembering the properties of the current paragraph and run,
// so that a split can reopen both alike. In text, "AC", a hyphen mark, a blank and "00002" come
// out as "AC-00002".
QByteArray restore(const QByteArray &documentXml)
{
    const QString in = QString::fromUtf8(documentXml);
    QString out;
    out.reserve(in.size());
    QString paragraphProperties, runProperties, textOpen;
    // After a mark: the blank the writer put at the line's end goes.
    bool skipBlank = false;
    bool splitPending = false; // a heading ended: its paragraph ends before what follows
    bool inText = false;
    // Closes and reopens the same three elements, so the closing tags still to come in the input
    // match the new ones.
    const auto endHeading = [&] {
        out += QStringLiteral("</w:t></w:r></w:p><w:p>") + paragraphProperties + QStringLiteral("<w:r>") + runProperties
            + textOpen;
        splitPending = false;
    };
    qsizetype i = 0;
    while (i < in.size()) {
        if (in.at(i) == QLatin1Char('<')) {
            const qsizetype close = in.indexOf(QLatin1Char('>'), i);
            if (close < 0) {
                out += in.mid(i);
                break;
            }
            const QString tag = in.mid(i, close - i + 1);
            i = close + 1;
            if (inText && tag == QLatin1String("<w:br/>")) {
                // Not allowed inside text: the lines of a paragraph flow.
                continue;
            }
            // The closing bracket or blank in the test keeps "<w:pPr>" from being taken for a
            // paragraph.
            if (tag == QLatin1String("<w:p>") || tag.startsWith(QLatin1String("<w:p "))) {
                paragraphProperties.clear();
                const qsizetype end = in.indexOf(QLatin1String("</w:pPr>"), i);
                // The properties count only if they start right after the tag; otherwise the end
                // found could belong to a later paragraph. They are remembered, not skipped: the
                // loop still copies them.
                if (in.mid(i, 7) == QLatin1String("<w:pPr>") && end > 0)
                    paragraphProperties = in.mid(i, end + 8 - i);
            } else if (tag == QLatin1String("<w:r>") || tag.startsWith(QLatin1String("<w:r "))) {
                // The heading's run has already been closed by its own tags, so only the paragraph
                // is ended, before the new run's tag is written.
                if (splitPending) {
                    out += QStringLiteral("</w:p><w:p>") + paragraphProperties;
                    splitPending = false;
                }
                runProperties.clear();
                const qsizetype end = in.indexOf(QLatin1String("</w:rPr>"), i);
                if (in.mid(i, 7) == QLatin1String("<w:rPr>") && end > 0)
                    runProperties = in.mid(i, end + 8 - i);
            } else if (tag.startsWith(QLatin1String("<w:t>")) || tag.startsWith(QLatin1String("<w:t "))) {
                inText = true;
                // The tag is kept whole, so attributes such as the one preserving blanks carry
                // over to the text after a split.
                textOpen = tag;
            } else if (tag == QLatin1String("</w:t>")) {
                inText = false;
            } else if (tag == QLatin1String("</w:p>")) {
                // A heading that already ends its paragraph needs no split; clearing the flag
                // avoids an empty paragraph.
                splitPending = false;
            }
            out += tag;
            continue;
        }
        // One character, written as itself or as a character reference
        // (the writer refers to characters outside ASCII by number).
        const qsizetype at = i;
        char32_t c = in.at(i).isHighSurrogate() && i + 1 < in.size()
            ? QChar::surrogateToUcs4(in.at(i), in.at(i + 1))
            : in.at(i).unicode();
        i += c > 0xFFFF ? 2 : 1;
        // For "&#64976;" `i` stands at '#', the semicolon is 6 further on, and the 5 digits
        // between give 0xFDD0. The length limit stops a distant semicolon from being taken; what
        // does not parse stays a plain '&'.
        if (c == U'&' && in.mid(i, 1) == QLatin1String("#")) {
            const qsizetype semicolon = in.indexOf(QLatin1Char(';'), i);
            const bool hex = in.mid(i + 1, 1) == QLatin1String("x");
            bool ok = false;
            const uint number = semicolon > 0 && semicolon - i < 12
                ? in.mid(i + (hex ? 2 : 1), semicolon - i - (hex ? 2 : 1)).toUInt(&ok, hex ? 16 : 10)
                : 0;
            if (ok) {
                c = char32_t(number);
                i = semicolon + 1;
            }
        }
        // Keeps the input's own spelling, so an unmarked character reference is copied as it was.
        const QString written = in.mid(at, i - at);
        if (!inText) {
            out += written;
            continue;
        }
        // Tested before the split, so a blank after a heading does not itself open a new
        // paragraph. The flag outlives tags, so the blank may also stand in the next run; just one
        // is dropped.
        if (c == U' ' && skipBlank) {
            skipBlank = false;
            continue;
        }
        skipBlank = false;
        if (splitPending)
            endHeading();
        if (c == char32_t(HardHyphen)) {
            out += QLatin1Char('-');
            skipBlank = true;
        } else if (c >= char32_t(HeadingBase) && c < char32_t(HeadingBase + 0x10000)) {
            out += QChar(char16_t(c - HeadingBase));
            skipBlank = true;
            // The break waits for the next character or run, since the paragraph may end here
            // anyway.
            splitPending = true;
        } else {
            out += written;
        }
    }
    return out.toUtf8();
}

void restoreFile(fz_context *ctx, const QString &path)
{
    const QByteArray from = QFile::encodeName(path);
    const QByteArray to = QFile::encodeName(path + QStringLiteral(".marks"));
    fz_archive *archive = nullptr;
    fz_zip_writer *zip = nullptr;
    fz_buffer *entry = nullptr;
    // These change inside fz_try and are read after a possible long jump, which may lose their
    // values without fz_var.
    fz_var(archive);
    fz_var(zip);
    fz_var(entry);
    fz_try(ctx)
    {
        archive = fz_open_archive(ctx, from.constData());
        zip = fz_new_zip_writer(ctx, to.constData());
        const int count = fz_count_archive_entries(ctx, archive);
        for (int k = 0; k < count; ++k) {
            const char *name = fz_list_archive_entry(ctx, archive, k);
            entry = fz_read_archive_entry(ctx, archive, name);
            if (strcmp(name, "word/document.xml") == 0) {
                unsigned char *data = nullptr;
                const size_t len = fz_buffer_storage(ctx, entry, &data);
                const QByteArray restored =
                    DocxFormat::conform(restore(QByteArray(reinterpret_cast<const char *>(data), qsizetype(len))));
                fz_drop_buffer(ctx, entry);
                // Cleared before the next call that can throw, or fz_always would drop the same
                // buffer twice.
                entry = nullptr;
                entry = fz_new_buffer_from_copied_data(ctx, reinterpret_cast<const unsigned char *>(restored.constData()),
                                                       size_t(restored.size()));
            }
            fz_write_zip_entry(ctx, zip, name, entry, 1);
            fz_drop_buffer(ctx, entry);
            entry = nullptr;
        }
        // Writes the ZIP's closing directory, so it has to come before the writer is dropped.
        fz_close_zip_writer(ctx, zip);
    }
    fz_always(ctx)
    {
        fz_drop_buffer(ctx, entry);
        fz_drop_zip_writer(ctx, zip);
        fz_drop_archive(ctx, archive);
    }
    fz_catch(ctx)
    {
        QFile::remove(QFile::decodeName(to));
        fz_rethrow(ctx);
    }
    // Done after both files are closed. Until this succeeds the file at `path` is untouched, so a
    // failure leaves the unrestored document there.
    if (std::rename(to.constData(), from.constData()) != 0) {
        QFile::remove(QFile::decodeName(to));
        fz_throw(ctx, FZ_ERROR_GENERIC, "the Word document could not be finished");
    }
}

} // namespace DocxTextMarks
