/*
 * Lays recognised text over a PDF page as invisible text and takes it off again. The marks in the
 * dictionaries of the layer's streams are its only record: hasLayer and removeLayer find the layer
 * by them, and the text stream's dictionary also holds what removeLayer needs to restore /Contents
 * and /Resources. setLayer calls removeLayer first, reads the page again, drops the words that lie
 * on existing text, and then adds fonts and streams. The page dictionary is written last, so a
 * failure while adding leaves the page naming none of the new objects.
 */
#include "kwpdf/KWPDFOCRLayer.h"

#include "kwpdf/KWPDFDocument.h"
#include "kwpdf/KWPDFObject.h"
#include "kwpdf/KWPDFPage.h"
#include "kwpdf/KWPDFPageContent.h"
#include "kwpdf/KWPDFTextPage.h"

#include <algorithm>
#include <cmath>

namespace {

// The key that marks the layer's streams, and its values.
const QByteArray LayerKey = "LedrinOCR";
// Written by earlier versions: the page's /Contents and /Resources as the
// layer found them, by reference.
const QByteArray OriginalKey = "LedrinOCROriginal";
// What the layer changed of the page, in plain values: the object the
// page's /Contents and /Resources named (its number, or how they were
// written), and the names of the layer's fonts.
const QByteArray ContentsKey = "LedrinOCRContents";
// Left out when the page had no /Resources of its own. resourcesWithoutFonts takes that absence as
// leave to fall back on the inherited ones.
const QByteArray ResourcesKey = "LedrinOCRResources";
const QByteArray FontsKey = "LedrinOCRFonts";
const QByteArray Before = "Before";
const QByteArray After = "After";
const QByteArray Text = "Text";

// Fixed notation, because PDF numbers have no exponent form. 12.5 goes from "12.5000" to "12.5",
// and 100 from "100.0000" by way of "100." to "100": the point stops the trimming before it
// reaches the zeros of the whole part.
QByteArray operandNumber(double v)
{
    // 0.00005 is half of the fourth decimal. A smaller negative value would otherwise come out as
    // "-0", and NaN or infinity as a word that is no PDF operand.
    if (!std::isfinite(v) || std::abs(v) < 0.00005)
        return "0";
    QByteArray s = QByteArray::number(v, 'f', 4);
    while (s.endsWith('0'))
        s.chop(1);
    if (s.endsWith('.'))
        s.chop(1);
    return s;
}

// The six operands of cm or Tm. The translation held in `t` is ignored and `origin` stands in its
// place, so a caller that wants the transform's own shift must pass it as `origin`.
QByteArray matrix(const QTransform &t, const QPointF &origin)
{
    return operandNumber(t.m11()) + ' ' + operandNumber(t.m12()) + ' ' + operandNumber(t.m21()) + ' '
           + operandNumber(t.m22()) + ' ' + operandNumber(origin.x()) + ' ' + operandNumber(origin.y());
}

// What a layer stream is: Before, After, Text, or empty for the page's own.
QByteArray layerRole(const KWPDFObject &reference)
{
    // Anything that does not resolve to a stream gets the empty role. removeLayer therefore counts
    // it as the page's own and keeps it.
    const KWPDFObject stream = reference.resolvedStream();
    if (!stream.isValid())
        return {};
    const KWPDFObject role = stream.dictionary().objectForKey(LayerKey);
    return role.objectType() == KWPDFObject::Name ? role.nameValue() : QByteArray();
}

// The items of /Contents in drawing order, still as references, so that they can be written back
// into a page and compared by object number. Empty when the key is missing or holds neither an
// array nor a reference.
QList<KWPDFObject> contentReferences(const KWPDFObject &page)
{
    const KWPDFObject contents = page.objectForKey("Contents");
    if (contents.objectType() == KWPDFObject::Array)
        return contents.arrayValue();
    if (contents.objectType() != KWPDFObject::Reference)
        return {};
    // A reference may name an array of streams rather than a stream.
    const KWPDFObject named = contents.resolved();
    return named.objectType() == KWPDFObject::Array ? named.arrayValue() : QList<KWPDFObject>{contents};
}

// The resources that apply to the page: its own, or the nearest ancestor's.
KWPDFObject effectiveResources(const std::shared_ptr<KWPDFDocument> &doc, const KWPDFObject &page)
{
    KWPDFObject node = page;
    // The limit ends the walk when /Parent links form a loop.
    for (int depth = 0; depth < 64 && node.isValid(); ++depth) {
        const KWPDFObject resources = node.objectForKey("Resources");
        // The nearest /Resources counts as a whole. Nothing is merged from further up, just as a
        // page's own dictionary hides its ancestors'.
        if (resources.isValid())
            return resources.objectType() == KWPDFObject::Reference ? resources.resolved() : resources;
        const KWPDFObject parent = node.objectForKey("Parent");
        if (parent.objectType() != KWPDFObject::Reference)
            break;
        node = doc->objectWithNumber(parent.objectNumber());
    }
    return {};
}

KWPDFObject::Entries withEntry(KWPDFObject::Entries entries, const QByteArray &key, const KWPDFObject &value)
{
    // A key that is there keeps its place in the order; a new one goes to the end.
    for (auto &entry : entries)
        if (entry.first == key) {
            entry.second = value;
            return entries;
        }
    entries.emplace_back(key, value);
    return entries;
}

KWPDFObject::Entries withoutEntry(KWPDFObject::Entries entries, const QByteArray &key)
{
    entries.erase(std::remove_if(entries.begin(), entries.end(), [&](const auto &e) { return e.first == key; }),
                  entries.end());
    return entries;
}

// The same dictionary, whatever the order of its entries.
bool sameEntries(const KWPDFObject &a, const KWPDFObject &b)
{
    return a.objectType() == KWPDFObject::Dictionary && b.objectType() == KWPDFObject::Dictionary
           && a.dictionaryValue() == b.dictionaryValue();
}

// The page's dictionary as it stood when readPage ran. Once the page has been written it must be
// read again, as setLayer does after removeLayer.
struct PageAccess
{
    std::shared_ptr<KWPDFDocument> doc;
    int number = 0;
    KWPDFObject dictionary;
};

bool readPage(const KWPDFPage &page, PageAccess *out, KWPDFError *error)
{
    out->doc = page.document();
    out->number = page.pageObjectNumber();
    if (out->doc)
        out->dictionary = out->doc->objectWithNumber(out->number);
    if (!out->doc || out->dictionary.objectType() != KWPDFObject::Dictionary) {
        KWPDFError::set(error, KWPDFError::Argument, QStringLiteral("The page cannot be read."));
        return false;
    }
    return true;
}

// Adds a compressed stream as a new object and returns its number, negative on failure. Callers
// test the sign before they make a reference of it.
int addStream(const PageAccess &access, const QByteArray &data, const KWPDFObject::Entries &dictionary,
              KWPDFError *error)
{
    return access.doc->setObject(KWPDFMakeStreamByDeflatingWithID(data, dictionary, 0), 0, 0, error);
}

// The page's own streams as its /Contents: the object it named when the
// layer came (`named`: its number) while that still names them, else as
// the layer found them written, a stream or an array.
KWPDFObject ownContents(const PageAccess &access, const QList<KWPDFObject> &own, const KWPDFObject &named)
{
    // The number alone proves little, since the object may have been changed since. It is used
    // again only while it still lists the same streams in the same order. If /Contents named
    // object 12, an array of 5 and 6, and the page still has 5 and 6, the result is a reference to
    // 12; with a stream 9 added between them it is a new array of 5, 9 and 6.
    if (named.objectType() == KWPDFObject::Integer || named.objectType() == KWPDFObject::Real) {
        const int number = int(named.integerValue());
        const KWPDFObject object = access.doc->objectWithNumber(number);
        QList<int> listed;
        if (object.objectType() == KWPDFObject::Array) {
            for (const KWPDFObject &item : object.arrayValue())
                listed.append(item.objectNumber());
        } else if (object.objectType() == KWPDFObject::Stream) {
            listed.append(number);
        }
        QList<int> streams;
        for (const KWPDFObject &stream : own)
            streams.append(stream.objectNumber());
        if (!listed.isEmpty() && listed == streams)
            return KWPDFMakeReference(number);
    }
    // A name here means that /Contents was written as an array, so even a single stream goes back
    // into one.
    if (own.size() == 1 && named.objectType() != KWPDFObject::Name)
        return own.first();
    return KWPDFMakeArray(own);
}

// The page's /Resources without the layer's fonts (as `text`, the layer's
// text stream's dictionary, names them): the object they named when the
// layer came while it still holds what is left, none while the page's
// parent holds it, else a dictionary of their own.
KWPDFObject resourcesWithoutFonts(const PageAccess &access, const KWPDFObject::Entries &page, const KWPDFObject &text)
{
    KWPDFObject current;
    for (const auto &[key, value] : page)
        if (key == "Resources")
            current = value.objectType() == KWPDFObject::Reference ? value.resolved() : value;
    // With no dictionary to clean, the value goes back as it is. An invalid one makes removeLayer
    // leave the key out.
    if (current.objectType() != KWPDFObject::Dictionary)
        return current;
    KWPDFObject::Entries entries = current.entries();
    KWPDFObject fonts = current.objectForKey("Font");
    if (fonts.objectType() == KWPDFObject::Reference)
        fonts = fonts.resolved();
    if (fonts.objectType() == KWPDFObject::Dictionary) {
        KWPDFObject::Entries kept = fonts.entries();
        // Only the names the layer noted are taken out, so fonts that were added to the page
        // meanwhile stay.
        for (const KWPDFObject &name : text.objectForKey(FontsKey).arrayValue())
            kept = withoutEntry(kept, name.nameValue());
        entries = kept.empty() ? withoutEntry(entries, "Font") : withEntry(entries, "Font", KWPDFMakeDictionary(kept));
    }
    const KWPDFObject left = KWPDFMakeDictionary(entries);
    const KWPDFObject named = text.objectForKey(ResourcesKey);
    // The old object is named again only if it equals what is left. A font added since makes the
    // two differ, and the page then keeps its own dictionary with that font in it.
    if (named.objectType() == KWPDFObject::Integer || named.objectType() == KWPDFObject::Real) {
        const int number = int(named.integerValue());
        if (sameEntries(access.doc->objectWithNumber(number), left))
            return KWPDFMakeReference(number);
    } else if (!named.isValid()) {
        // The page's own /Resources must be out of the way first, or the walk would stop at the
        // page and compare the dictionary with itself instead of with the ancestor's.
        KWPDFObject parent = KWPDFMakeDictionary(withoutEntry(page, "Resources"));
        const KWPDFObject inherited = effectiveResources(access.doc, parent);
        if (entries.empty() || sameEntries(inherited, left))
            return {};
    }
    return left;
}

// A font whose two-byte codes are UTF-16 units, half an em wide each: it
// draws nothing of its own (the text is invisible) and readers take the
// text from its ToUnicode map.
int addUnicodeFont(const PageAccess &access, KWPDFError *error)
{
    // A map from each two-byte code to the same UTF-16 unit, covering 0000 to FFFF.
    QByteArray cmap = "/CIDInit /ProcSet findresource begin\n12 dict begin\nbegincmap\n"
                      "/CIDSystemInfo << /Registry (Adobe) /Ordering (UCS) /Supplement 0 >> def\n"
                      "/CMapName /LedrinOCR-UCS def\n/CMapType 2 def\n"
                      "1 begincodespacerange\n<0000> <FFFF>\nendcodespacerange\n";
    // Each range may only vary its last byte.
    for (int block = 0; block < 256; block += 64) {
        // A bfrange block may hold at most 100 ranges, so the 256 high bytes go in four blocks of
        // 64.
        cmap += "64 beginbfrange\n";
        for (int high = block; high < block + 64; ++high) {
            // For the high byte 4E the line reads <4E00> <4EFF> <4E00>: code 4E2D stands for
            // U+4E2D.
            const QByteArray h = QByteArray::number(high, 16).rightJustified(2, '0').toUpper();
            cmap += '<' + h + "00> <" + h + "FF> <" + h + "00>\n";
        }
        cmap += "endbfrange\n";
    }
    cmap += "endcmap\nCMapName currentdict /CMap defineresource pop\nend\nend\n";
    const int toUnicode = addStream(access, cmap, {}, error);
    if (toUnicode < 0)
        return -1;
    const QString name = QStringLiteral("LedrinOCRText");
    // The descriptor names no font file. Text in render mode 3 paints no glyphs, so only the
    // widths and the ToUnicode map matter.
    const KWPDFObject descriptor = KWPDFMakeDictionary(
        {{"Type", KWPDFMakeName(QStringLiteral("FontDescriptor"))},
         {"FontName", KWPDFMakeName(name)},
         {"Flags", KWPDFMakeInteger(4)},
         {"FontBBox", KWPDFMakeArray({KWPDFMakeInteger(0), KWPDFMakeInteger(-200),
                                      KWPDFMakeInteger(qRound(KWPDFOCRLayer::UnicodeAdvance * 1000)),
                                      KWPDFMakeInteger(800)})},
         {"ItalicAngle", KWPDFMakeInteger(0)},
         {"Ascent", KWPDFMakeInteger(800)},
         {"Descent", KWPDFMakeInteger(-200)},
         {"CapHeight", KWPDFMakeInteger(700)},
         {"StemV", KWPDFMakeInteger(80)}});
    // DW is UnicodeAdvance in thousandths, 500, and no other widths are given, so every code
    // advances half an em. Kerning worked out from UnicodeAdvance depends on the two staying
    // equal.
    const int descendant = access.doc->setObject(
        KWPDFMakeDictionary({{"Type", KWPDFMakeName(QStringLiteral("Font"))},
                             {"Subtype", KWPDFMakeName(QStringLiteral("CIDFontType2"))},
                             {"BaseFont", KWPDFMakeName(name)},
                             {"CIDSystemInfo", KWPDFMakeDictionary({{"Registry", KWPDFMakeString(QStringLiteral("Adobe"))},
                                                                    {"Ordering", KWPDFMakeString(QStringLiteral("Identity"))},
                                                                    {"Supplement", KWPDFMakeInteger(0)}})},
                             {"FontDescriptor", descriptor},
                             {"DW", KWPDFMakeInteger(qRound(KWPDFOCRLayer::UnicodeAdvance * 1000))},
                             {"CIDToGIDMap", KWPDFMakeName(QStringLiteral("Identity"))}}),
        0, 0, error);
    if (descendant < 0)
        return -1;
    // Identity-H takes each pair of bytes as the code itself, high byte first, which is how
    // textContent writes them.
    return access.doc->setObject(
        KWPDFMakeDictionary({{"Type", KWPDFMakeName(QStringLiteral("Font"))},
                             {"Subtype", KWPDFMakeName(QStringLiteral("Type0"))},
                             {"BaseFont", KWPDFMakeName(name)},
                             {"Encoding", KWPDFMakeName(QStringLiteral("Identity-H"))},
                             {"DescendantFonts", KWPDFMakeArray({KWPDFMakeReference(descendant)})},
                             {"ToUnicode", KWPDFMakeReference(toUnicode)}}),
        0, 0, error);
}

// Whether text the page draws (visibly or not) lies where a recognised
// word of `size` points begins at `origin` (the lines' frame).
bool onPageText(const KWPDFTextPage &text, const QPointF &origin, double size, const QTransform &imageToPage)
{
    // A point inside the word's first letter, above the baseline, whichever
    // way the lines run on the page.
    const QPointF inside = imageToPage.map(origin + QPointF(0.25 * size, 0.3 * size));
    // For size 12 at (100, 200) the tested point is (103, 203.6), mapped into the page's space
    // where the character bounds lie. The bounds are widened by half a unit on each side;
    // characters with null bounds have no place to compare.
    return std::any_of(text.characters.begin(), text.characters.end(), [&](const KWPDFTextPage::Character &c) {
        return !c.bounds.isNull() && c.bounds.adjusted(-0.5, -0.5, 0.5, 0.5).contains(inside);
    });
}

// The lines without the words that lie on text the page has already: the
// page's own text, or another program's recognised text, is there once.
std::vector<KWPDFOCRLine> withoutWordsOnText(const KWPDFPage &page, const std::vector<KWPDFOCRLine> &lines,
                                             const QTransform &imageToPage)
{
    // The old layer has to be off by now. Its words would otherwise count as text of the page and
    // keep the newly recognised ones out.
    const std::shared_ptr<const KWPDFTextPage> text = page.textPage();
    if (!text || text->characters.empty())
        return lines;
    std::vector<KWPDFOCRLine> kept;
    for (const KWPDFOCRLine &line : lines) {
        // Each start opens a word that is kept or dropped as a whole by where it begins. A line
        // without starts is one such piece, and characters before the first start get one at the
        // line's origin so that none are lost.
        QList<KWPDFOCRLine::Start> starts = line.starts;
        if (starts.isEmpty() || starts.first().index > 0)
            starts.prepend({0, line.origin});
        KWPDFOCRLine out{{}, line.origin, line.fontSize, {}, {}};
        for (qsizetype k = 0; k < starts.size(); ++k) {
            // The clamping turns an index past the end, or one smaller than its predecessor, into
            // an empty piece instead of a negative length.
            const qsizetype from = std::clamp(starts.at(k).index, qsizetype(0), line.text.size());
            const qsizetype to = k + 1 < starts.size() ? std::clamp(starts.at(k + 1).index, from, line.text.size())
                                                       : line.text.size();
            if (onPageText(*text, starts.at(k).origin, line.fontSize, imageToPage))
                continue;
            // Indexes count in the shortened text. If "hello " is dropped from "hello world",
            // "world" moves from index 6 to 0 and its own origin then overrides the line's in
            // textContent.
            out.starts.append({out.text.size(), starts.at(k).origin});
            out.text += line.text.mid(from, to - from);
            // Text and kerning are cut at the same places, so that kerning[i] still belongs to
            // character i.
            out.kerning += line.kerning.mid(from, to - from);
        }
        // A line left with nothing but spaces would add no text worth finding.
        if (!out.text.trimmed().isEmpty())
            kept.push_back(out);
    }
    return kept;
}

} // namespace

uchar KWPDFOCRLayer::winAnsiCode(QChar c)
{
    const ushort u = c.unicode();
    // In these two ranges the code equals the Unicode value.
    if ((u >= 0x20 && u < 0x7F) || (u >= 0xA0 && u <= 0xFF))
        return uchar(u);
    static const ushort high[32] = {0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0,      0x017D, 0,
                                    0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};
    // Slot i of the table stands for code 0x80 + i: the euro sign, U+20AC, in slot 0 gives 0x80,
    // and U+2019 in slot 18 gives 0x92.
    for (int i = 0; i < 32; ++i)
        if (high[i] == u)
            return uchar(0x80 + i);
    return 0;
}

bool KWPDFOCRLayer::isWinAnsi(const QString &text)
{
    // True for empty text. A single character without a code makes the whole line go in the UTF-16
    // font, as textContent chooses the font by line.
    return std::all_of(text.begin(), text.end(), [](QChar c) { return winAnsiCode(c) != 0; });
}

QByteArray KWPDFOCRLayer::textContent(const std::vector<KWPDFOCRLine> &lines, const QTransform &imageToPage,
                                      const QTransform &deskew, const QByteArray &fontName,
                                      const QByteArray &unicodeFontName)
{
    // The text runs along the lines' frame, level whatever the deskew:
    // only its place turns.
    const QTransform level(imageToPage.m11(), imageToPage.m12(), imageToPage.m21(), imageToPage.m22(), 0, 0);
    // Render mode 3 is set once and holds for all lines; the closing Q drops it again together
    // with the font.
    QByteArray out = "q\nBT\n3 Tr\n";
    for (const KWPDFOCRLine &line : lines) {
        // The size is a divisor below. Written as !(size > 0), the test catches NaN as well as
        // zero and negative sizes.
        if (line.text.isEmpty() || !(line.fontSize > 0) || !std::isfinite(line.fontSize))
            continue;
        // The text stream is drawn after the page's rotation has been undone, so each position is
        // turned here by the same deskew to land on the turned picture. `level` holds no rotation
        // from it.
        const auto place = [&](const QPointF &at) {
            return matrix(level, deskew.map(imageToPage.map(at))) + " Tm\n";
        };
        // The starts in order of their characters: whether one begins at `i`.
        qsizetype nextStart = 0;
        // Walks forward only, so the starts must be sorted by index and the calls made with rising
        // `i`. `origin` is left alone unless a start matches. Of several starts with one index the
        // first is used, and the next call passes over the others.
        const auto startAt = [&](qsizetype i, QPointF *origin) {
            while (nextStart < line.starts.size() && line.starts.at(nextStart).index < i)
                ++nextStart;
            if (nextStart == line.starts.size() || line.starts.at(nextStart).index != i)
                return false;
            *origin = line.starts.at(nextStart++).origin;
            return true;
        };
        QPointF origin = line.origin;
        // A start at character 0 takes precedence over the line's own origin.
        startAt(0, &origin);
        // Text WinAnsi cannot hold goes in the font whose codes are UTF-16.
        const bool ansi = isWinAnsi(line.text);
        out += '/' + (ansi ? fontName : unicodeFontName) + ' ' + operandNumber(line.fontSize) + " Tf\n" + place(origin)
               + '[';
        // TJ takes its numbers in thousandths of the font size and moves back by them, hence the
        // minus. At size 12 a kerning of 1.5 points becomes -125, which pushes the next character
        // 1.5 points on.
        const double toThousandths = -1000.0 / line.fontSize;
        for (qsizetype i = 0; i < line.text.size(); ++i) {
            // Tm sets an absolute position, so the running array has to be shown and closed before
            // the next word gets its own place.
            if (i > 0 && startAt(i, &origin))
                out += "] TJ\n" + place(origin) + '[';
            const ushort unit = line.text.at(i).unicode();
            // High byte first, as the font expects: U+4E2D is written <4e2d>, while "A" in the
            // WinAnsi font is <41>. The loop counts UTF-16 units, so a surrogate pair takes two
            // codes, and two entries of kerning.
            const char unicode[2] = {char(unit >> 8), char(unit & 0xFF)};
            const QByteArray code = ansi ? QByteArray(1, char(winAnsiCode(line.text.at(i))))
                                         : QByteArray(unicode, 2);
            out += '<' + code.toHex() + '>';
            // Kerning may be shorter than the text; the missing entries count as zero.
            const double kern = i < line.kerning.size() ? line.kerning.at(i) : 0.0;
            if (std::isfinite(kern) && std::abs(kern) > 1e-6)
                out += operandNumber(kern * toThousandths);
        }
        out += "] TJ\n";
    }
    out += "ET\nQ\n";
    return out;
}

bool KWPDFOCRLayer::hasLayer(const KWPDFPage &page)
{
    PageAccess access;
    if (!readPage(page, &access, nullptr))
        return false;
    // Only the text stream makes a layer here. A Before or After stream left alone does not count,
    // though removeLayer takes those off too.
    for (const KWPDFObject &reference : contentReferences(access.dictionary))
        if (layerRole(reference) == Text)
            return true;
    return false;
}

bool KWPDFOCRLayer::removeLayer(KWPDFPage &page, KWPDFError *error)
{
    PageAccess access;
    if (!readPage(page, &access, error))
        return false;
    // Splits /Contents into the page's own streams, in their order, and the layer's. `text` stays
    // invalid if no text stream is among them.
    QList<KWPDFObject> own;
    KWPDFObject text;
    bool layered = false;
    for (const KWPDFObject &reference : contentReferences(access.dictionary)) {
        const QByteArray role = layerRole(reference);
        if (role.isEmpty()) {
            own.append(reference);
            continue;
        }
        layered = true;
        if (role == Text)
            text = reference.resolvedStream().dictionary();
    }
    // Without a marked stream the page is not written at all.
    if (!layered)
        return true;
    KWPDFObject::Entries entries = access.dictionary.entries();
    const KWPDFObject original = text.objectForKey(OriginalKey);
    if (original.objectType() == KWPDFObject::Dictionary) {
        // A layer of an earlier version: the page's own streams as the
        // layer found them put everything back.
        const QList<KWPDFObject> before = contentReferences(original);
        // Compared by object number and in order. If a stream was added, dropped or moved since,
        // the saved values would undo that change, so the general way below is taken instead.
        bool unchanged = before.size() == own.size();
        for (qsizetype i = 0; unchanged && i < own.size(); ++i)
            unchanged = own.at(i).objectNumber() == before.at(i).objectNumber();
        if (unchanged) {
            // A key missing from the saved values was missing from the page, so it is removed
            // rather than left with the layer's value.
            for (const QByteArray &key : {QByteArray("Contents"), QByteArray("Resources")}) {
                const KWPDFObject value = original.objectForKey(key);
                entries = value.isValid() ? withEntry(entries, key, value) : withoutEntry(entries, key);
            }
            return access.doc->setObject(KWPDFMakeDictionary(entries), access.number, 0, error) >= 0;
        }
    }
    entries = withEntry(entries, "Contents", ownContents(access, own, text.objectForKey(ContentsKey)));
    // A page that had no /Contents gets none back, instead of an empty array.
    if (own.isEmpty() && !text.objectForKey(ContentsKey).isValid())
        entries = withoutEntry(entries, "Contents");
    const KWPDFObject resources = resourcesWithoutFonts(access, entries, text);
    entries = resources.isValid() ? withEntry(entries, "Resources", resources) : withoutEntry(entries, "Resources");
    return access.doc->setObject(KWPDFMakeDictionary(entries), access.number, 0, error) >= 0;
}

bool KWPDFOCRLayer::setLayer(KWPDFPage &page, const std::vector<KWPDFOCRLine> &recognised, const QTransform &imageToPage,
                             double deskewDegrees, KWPDFError *error)
{
    // Recognising again replaces the layer.
    if (!removeLayer(page, error))
        return false;
    // removeLayer may have rewritten the page, so its dictionary is read only now.
    PageAccess access;
    if (!readPage(page, &access, error))
        return false;
    const std::vector<KWPDFOCRLine> lines = withoutWordsOnText(page, recognised, imageToPage);
    const QList<KWPDFObject> own = contentReferences(access.dictionary);

    // A font of the page's resources, under a name nothing else there uses.
    const KWPDFObject resources = effectiveResources(access.doc, access.dictionary);
    KWPDFObject fonts = resources.objectForKey("Font");
    if (fonts.objectType() == KWPDFObject::Reference)
        fonts = fonts.resolved();
    // With LdOCR taken the next tries are LdOCR1, LdOCR2 and so on. The two names below cannot
    // meet, since one stem goes on with digits and the other with U.
    const auto freshName = [&](const QByteArray &stem) {
        QByteArray name = stem;
        for (int n = 1; fonts.objectForKey(name).isValid(); ++n)
            name = stem + QByteArray::number(n);
        return name;
    };
    const QByteArray fontName = freshName("LdOCR");
    const QByteArray unicodeFontName = freshName("LdOCRU");
    // Helvetica is one of the standard fonts and needs no font file. Its encoding must be the one
    // winAnsiCode produces.
    const int font = access.doc->setObject(
        KWPDFMakeDictionary({{"Type", KWPDFMakeName(QStringLiteral("Font"))},
                             {"Subtype", KWPDFMakeName(QStringLiteral("Type1"))},
                             {"BaseFont", KWPDFMakeName(QStringLiteral("Helvetica"))},
                             {"Encoding", KWPDFMakeName(QStringLiteral("WinAnsiEncoding"))}}),
        0, 0, error);
    const bool needsUnicode =
        std::any_of(lines.begin(), lines.end(), [](const KWPDFOCRLine &line) { return !isWinAnsi(line.text); });
    // 0 means that no second font is needed, a negative number that adding it failed.
    const int unicodeFont = needsUnicode && font >= 0 ? addUnicodeFont(access, error) : 0;
    if (font < 0 || unicodeFont < 0)
        return false;
    KWPDFObject::Entries fontEntries =
        withEntry(fonts.objectType() == KWPDFObject::Dictionary ? fonts.entries() : KWPDFObject::Entries(), fontName,
                  KWPDFMakeReference(font));
    if (unicodeFont > 0)
        fontEntries = withEntry(fontEntries, unicodeFontName, KWPDFMakeReference(unicodeFont));
    // Starts from all resources that apply to the page, inherited ones included, because a
    // dictionary on the page hides its ancestors' and the page's content would lose its fonts and
    // images. It is written into this page alone, so other pages that share the old object do not
    // change.
    const KWPDFObject::Entries resourceEntries =
        withEntry(resources.objectType() == KWPDFObject::Dictionary ? resources.entries() : KWPDFObject::Entries(),
                  "Font", KWPDFMakeDictionary(fontEntries));

    // An angle of zero, or one that is not finite, leaves the identity and no cm is written.
    const QTransform deskew = std::abs(deskewDegrees) > 1e-6 && std::isfinite(deskewDegrees)
                                  ? KWPDFPage::pageTransformForSmallRotation(deskewDegrees, page.croppedMediaBox())
                                  : QTransform();
    // The Q in the After stream closes this q, so neither the rotation nor changes the page's own
    // content makes to the graphics state reach the text.
    QByteArray opening = "q\n";
    if (!deskew.isIdentity())
        opening += matrix(deskew, QPointF(deskew.dx(), deskew.dy())) + " cm\n";
    // What taking the layer off needs to give the page back as it was, in
    // plain values: a reference would keep what the page no longer draws
    // (a picture redacted since) in the file.
    KWPDFObject::Entries facts;
    // Three cases: a reference is noted by its number, a value written in place by a name, and a
    // missing key by no entry. ownContents tells them apart by type, as resourcesWithoutFonts does
    // for the resources below.
    const KWPDFObject ownContentsValue = access.dictionary.objectForKey("Contents");
    if (ownContentsValue.objectType() == KWPDFObject::Reference)
        facts.emplace_back(ContentsKey, KWPDFMakeInteger(ownContentsValue.objectNumber()));
    else if (ownContentsValue.isValid())
        facts.emplace_back(ContentsKey, KWPDFMakeName(QStringLiteral("Array")));
    const KWPDFObject ownResources = access.dictionary.objectForKey("Resources");
    if (ownResources.objectType() == KWPDFObject::Reference)
        facts.emplace_back(ResourcesKey, KWPDFMakeInteger(ownResources.objectNumber()));
    else if (ownResources.isValid())
        facts.emplace_back(ResourcesKey, KWPDFMakeName(QStringLiteral("Own")));
    // The names as chosen for this page; removal goes by them and not by the stems, which may have
    // got a number.
    QList<KWPDFObject> layerFonts{KWPDFMakeName(QString::fromLatin1(fontName))};
    if (unicodeFont > 0)
        layerFonts.append(KWPDFMakeName(QString::fromLatin1(unicodeFontName)));
    facts.emplace_back(FontsKey, KWPDFMakeArray(layerFonts));
    // Each step runs only if the one before succeeded, so a single test of `text` covers all three
    // streams.
    const int before = addStream(access, opening, {{LayerKey, KWPDFMakeName(QString::fromLatin1(Before))}}, error);
    const int after = before < 0 ? -1
                                 : addStream(access, "Q\n", {{LayerKey, KWPDFMakeName(QString::fromLatin1(After))}},
                                             error);
    // Written even when no lines are left: hasLayer is then true for a page whose layer holds no
    // words.
    const int text = after < 0 ? -1
                               : addStream(access, textContent(lines, imageToPage, deskew, fontName, unicodeFontName),
                                           withEntry(facts, LayerKey, KWPDFMakeName(QString::fromLatin1(Text))),
                                           error);
    if (text < 0)
        return false;
    // With the page's own stream 5 and new streams 20, 21 and 22 this gives 20, 5, 21, 22. The
    // text comes after the restoring stream, outside the rotation.
    QList<KWPDFObject> contents{KWPDFMakeReference(before)};
    contents += own;
    contents += {KWPDFMakeReference(after), KWPDFMakeReference(text)};
    KWPDFObject::Entries entries = withEntry(access.dictionary.entries(), "Contents", KWPDFMakeArray(contents));
    entries = withEntry(entries, "Resources", KWPDFMakeDictionary(resourceEntries));
    // This one write switches the page to the new contents and resources together, so neither is
    // in force without the other.
    return access.doc->setObject(KWPDFMakeDictionary(entries), access.number, 0, error) >= 0;
}

bool KWPDFOCRLayer::isOCRTextInRange(const KWPDFPage &page, int from, int length)
{
    const std::shared_ptr<const KWPDFTextPage> text = page.textPage();
    // The sum is taken in 64 bits, since `from` + `length` could overflow an int and slip past the
    // check.
    if (!text || !text->content || from < 0 || length < 1 || qint64(from) + length > qint64(text->characters.size()))
        return false;
    // Judged by how the glyphs are drawn and not by the layer's marks, so invisible text put there
    // by another program counts as well.
    const std::vector<KWPDFPageContent::Glyph> &glyphs = text->content->glyphs;
    bool drawn = false;
    for (int i = from; i < from + length; ++i) {
        const int glyph = text->characters[size_t(i)].glyph;
        if (glyph < 0)
            continue; // a space the engine put between words or lines
        if (size_t(glyph) >= glyphs.size())
            return false;
        // 3: neither filled nor stroked; 7: only added to the clip.
        const int mode = glyphs[size_t(glyph)].renderMode;
        // One visible glyph is enough to refuse the whole range.
        if (mode != 3 && mode != 7)
            return false;
        drawn = true;
    }
    // Still false if the range held nothing but spaces put in by the engine.
    return drawn;
}
