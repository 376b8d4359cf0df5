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
const QByteArray OriginalKey = "LedrinOCROriginal";
const QByteArray Before = "Before";
const QByteArray After = "After";
const QByteArray Text = "Text";

QByteArray operandNumber(double v)
{
    if (!std::isfinite(v) || std::abs(v) < 0.00005)
        return "0";
    QByteArray s = QByteArray::number(v, 'f', 4);
    while (s.endsWith('0'))
        s.chop(1);
    if (s.endsWith('.'))
        s.chop(1);
    return s;
}

QByteArray matrix(const QTransform &t, const QPointF &origin)
{
    return operandNumber(t.m11()) + ' ' + operandNumber(t.m12()) + ' ' + operandNumber(t.m21()) + ' '
           + operandNumber(t.m22()) + ' ' + operandNumber(origin.x()) + ' ' + operandNumber(origin.y());
}

// What a layer stream is: Before, After, Text, or empty for the page's own.
QByteArray layerRole(const KWPDFObject &reference)
{
    const KWPDFObject stream = reference.resolvedStream();
    if (!stream.isValid())
        return {};
    const KWPDFObject role = stream.dictionary().objectForKey(LayerKey);
    return role.objectType() == KWPDFObject::Name ? role.nameValue() : QByteArray();
}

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
    for (int depth = 0; depth < 64 && node.isValid(); ++depth) {
        const KWPDFObject resources = node.objectForKey("Resources");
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

int addStream(const PageAccess &access, const QByteArray &data, const KWPDFObject::Entries &dictionary,
              KWPDFError *error)
{
    return access.doc->setObject(KWPDFMakeStreamByDeflatingWithID(data, dictionary, 0), 0, 0, error);
}

// A font whose two-byte codes are UTF-16 units, half an em wide each: it
// draws nothing of its own (the text is invisible) and readers take the
// text from its ToUnicode map.
int addUnicodeFont(const PageAccess &access, KWPDFError *error)
{
    QByteArray cmap = "/CIDInit /ProcSet findresource begin\n12 dict begin\nbegincmap\n"
                      "/CIDSystemInfo << /Registry (Adobe) /Ordering (UCS) /Supplement 0 >> def\n"
                      "/CMapName /LedrinOCR-UCS def\n/CMapType 2 def\n"
                      "1 begincodespacerange\n<0000> <FFFF>\nendcodespacerange\n";
    // Each range may only vary its last byte.
    for (int block = 0; block < 256; block += 64) {
        cmap += "64 beginbfrange\n";
        for (int high = block; high < block + 64; ++high) {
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
// word of `size` points begins at `origin` (page space).
bool onPageText(const KWPDFTextPage &text, const QPointF &origin, double size)
{
    // A point inside the word's first letter, above the baseline.
    const QPointF inside = origin + QPointF(0.25 * size, 0.3 * size);
    return std::any_of(text.characters.begin(), text.characters.end(), [&](const KWPDFTextPage::Character &c) {
        return !c.bounds.isNull() && c.bounds.adjusted(-0.5, -0.5, 0.5, 0.5).contains(inside);
    });
}

// The lines without the words that lie on text the page has already: the
// page's own text, or another program's recognised text, is there once.
std::vector<KWPDFOCRLine> withoutWordsOnText(const KWPDFPage &page, const std::vector<KWPDFOCRLine> &lines,
                                             const QTransform &imageToPage)
{
    const std::shared_ptr<const KWPDFTextPage> text = page.textPage();
    if (!text || text->characters.empty())
        return lines;
    std::vector<KWPDFOCRLine> kept;
    for (const KWPDFOCRLine &line : lines) {
        QList<KWPDFOCRLine::Start> starts = line.starts;
        if (starts.isEmpty() || starts.first().index > 0)
            starts.prepend({0, line.origin});
        KWPDFOCRLine out{{}, line.origin, line.fontSize, {}, {}};
        for (qsizetype k = 0; k < starts.size(); ++k) {
            const qsizetype from = std::clamp(starts.at(k).index, qsizetype(0), line.text.size());
            const qsizetype to = k + 1 < starts.size() ? std::clamp(starts.at(k + 1).index, from, line.text.size())
                                                       : line.text.size();
            if (onPageText(*text, imageToPage.map(starts.at(k).origin), line.fontSize))
                continue;
            out.starts.append({out.text.size(), starts.at(k).origin});
            out.text += line.text.mid(from, to - from);
            out.kerning += line.kerning.mid(from, to - from);
        }
        if (!out.text.trimmed().isEmpty())
            kept.push_back(out);
    }
    return kept;
}

} // namespace

uchar KWPDFOCRLayer::winAnsiCode(QChar c)
{
    const ushort u = c.unicode();
    if ((u >= 0x20 && u < 0x7F) || (u >= 0xA0 && u <= 0xFF))
        return uchar(u);
    static const ushort high[32] = {0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0,      0x017D, 0,
                                    0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};
    for (int i = 0; i < 32; ++i)
        if (high[i] == u)
            return uchar(0x80 + i);
    return 0;
}

bool KWPDFOCRLayer::isWinAnsi(const QString &text)
{
    return std::all_of(text.begin(), text.end(), [](QChar c) { return winAnsiCode(c) != 0; });
}

QByteArray KWPDFOCRLayer::textContent(const std::vector<KWPDFOCRLine> &lines, const QTransform &imageToPage,
                                      const QTransform &deskew, const QByteArray &fontName,
                                      const QByteArray &unicodeFontName)
{
    // The text stays level with the page as shown: only its place turns.
    const QTransform level(imageToPage.m11(), imageToPage.m12(), imageToPage.m21(), imageToPage.m22(), 0, 0);
    QByteArray out = "q\nBT\n3 Tr\n";
    for (const KWPDFOCRLine &line : lines) {
        if (line.text.isEmpty() || !(line.fontSize > 0) || !std::isfinite(line.fontSize))
            continue;
        const auto place = [&](const QPointF &at) {
            return matrix(level, deskew.map(imageToPage.map(at))) + " Tm\n";
        };
        // The starts in order of their characters: whether one begins at `i`.
        qsizetype nextStart = 0;
        const auto startAt = [&](qsizetype i, QPointF *origin) {
            while (nextStart < line.starts.size() && line.starts.at(nextStart).index < i)
                ++nextStart;
            if (nextStart == line.starts.size() || line.starts.at(nextStart).index != i)
                return false;
            *origin = line.starts.at(nextStart++).origin;
            return true;
        };
        QPointF origin = line.origin;
        startAt(0, &origin);
        // Text WinAnsi cannot hold goes in the font whose codes are UTF-16.
        const bool ansi = isWinAnsi(line.text);
        out += '/' + (ansi ? fontName : unicodeFontName) + ' ' + operandNumber(line.fontSize) + " Tf\n" + place(origin)
               + '[';
        const double toThousandths = -1000.0 / line.fontSize;
        for (qsizetype i = 0; i < line.text.size(); ++i) {
            if (i > 0 && startAt(i, &origin))
                out += "] TJ\n" + place(origin) + '[';
            const ushort unit = line.text.at(i).unicode();
            const char unicode[2] = {char(unit >> 8), char(unit & 0xFF)};
            const QByteArray code = ansi ? QByteArray(1, char(winAnsiCode(line.text.at(i))))
                                         : QByteArray(unicode, 2);
            out += '<' + code.toHex() + '>';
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
    QList<KWPDFObject> own;
    KWPDFObject original;
    bool layered = false;
    for (const KWPDFObject &reference : contentReferences(access.dictionary)) {
        const QByteArray role = layerRole(reference);
        if (role.isEmpty()) {
            own.append(reference);
            continue;
        }
        layered = true;
        if (role == Text)
            original = reference.resolvedStream().dictionary().objectForKey(OriginalKey);
    }
    if (!layered)
        return true;
    KWPDFObject::Entries entries = access.dictionary.entries();
    // The page's own streams as the layer found them: put everything back.
    QList<KWPDFObject> before;
    if (original.objectType() == KWPDFObject::Dictionary)
        before = contentReferences(original);
    bool unchanged = before.size() == own.size();
    for (qsizetype i = 0; unchanged && i < own.size(); ++i)
        unchanged = own.at(i).objectNumber() == before.at(i).objectNumber();
    if (unchanged) {
        for (const QByteArray &key : {QByteArray("Contents"), QByteArray("Resources")}) {
            const KWPDFObject value = original.objectForKey(key);
            entries = value.isValid() ? withEntry(entries, key, value) : withoutEntry(entries, key);
        }
    } else if (own.size() == 1) {
        entries = withEntry(entries, "Contents", own.first());
    } else {
        entries = withEntry(entries, "Contents", KWPDFMakeArray(own));
    }
    return access.doc->setObject(KWPDFMakeDictionary(entries), access.number, 0, error) >= 0;
}

bool KWPDFOCRLayer::setLayer(KWPDFPage &page, const std::vector<KWPDFOCRLine> &recognised, const QTransform &imageToPage,
                             double deskewDegrees, KWPDFError *error)
{
    // Recognising again replaces the layer.
    if (!removeLayer(page, error))
        return false;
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
    const auto freshName = [&](const QByteArray &stem) {
        QByteArray name = stem;
        for (int n = 1; fonts.objectForKey(name).isValid(); ++n)
            name = stem + QByteArray::number(n);
        return name;
    };
    const QByteArray fontName = freshName("LdOCR");
    const QByteArray unicodeFontName = freshName("LdOCRU");
    const int font = access.doc->setObject(
        KWPDFMakeDictionary({{"Type", KWPDFMakeName(QStringLiteral("Font"))},
                             {"Subtype", KWPDFMakeName(QStringLiteral("Type1"))},
                             {"BaseFont", KWPDFMakeName(QStringLiteral("Helvetica"))},
                             {"Encoding", KWPDFMakeName(QStringLiteral("WinAnsiEncoding"))}}),
        0, 0, error);
    const bool needsUnicode =
        std::any_of(lines.begin(), lines.end(), [](const KWPDFOCRLine &line) { return !isWinAnsi(line.text); });
    const int unicodeFont = needsUnicode && font >= 0 ? addUnicodeFont(access, error) : 0;
    if (font < 0 || unicodeFont < 0)
        return false;
    KWPDFObject::Entries fontEntries =
        withEntry(fonts.objectType() == KWPDFObject::Dictionary ? fonts.entries() : KWPDFObject::Entries(), fontName,
                  KWPDFMakeReference(font));
    if (unicodeFont > 0)
        fontEntries = withEntry(fontEntries, unicodeFontName, KWPDFMakeReference(unicodeFont));
    const KWPDFObject::Entries resourceEntries =
        withEntry(resources.objectType() == KWPDFObject::Dictionary ? resources.entries() : KWPDFObject::Entries(),
                  "Font", KWPDFMakeDictionary(fontEntries));

    const QTransform deskew = std::abs(deskewDegrees) > 1e-6 && std::isfinite(deskewDegrees)
                                  ? KWPDFPage::pageTransformForSmallRotation(deskewDegrees, page.croppedMediaBox())
                                  : QTransform();
    QByteArray opening = "q\n";
    if (!deskew.isIdentity())
        opening += matrix(deskew, QPointF(deskew.dx(), deskew.dy())) + " cm\n";
    KWPDFObject::Entries original;
    for (const QByteArray &key : {QByteArray("Contents"), QByteArray("Resources")}) {
        const KWPDFObject value = access.dictionary.objectForKey(key);
        if (value.isValid())
            original.emplace_back(key, value);
    }
    const int before = addStream(access, opening, {{LayerKey, KWPDFMakeName(QString::fromLatin1(Before))}}, error);
    const int after = before < 0 ? -1
                                 : addStream(access, "Q\n", {{LayerKey, KWPDFMakeName(QString::fromLatin1(After))}},
                                             error);
    const int text = after < 0 ? -1
                               : addStream(access, textContent(lines, imageToPage, deskew, fontName, unicodeFontName),
                                           {{LayerKey, KWPDFMakeName(QString::fromLatin1(Text))},
                                            {OriginalKey, KWPDFMakeDictionary(original)}},
                                           error);
    if (text < 0)
        return false;
    QList<KWPDFObject> contents{KWPDFMakeReference(before)};
    contents += own;
    contents += {KWPDFMakeReference(after), KWPDFMakeReference(text)};
    KWPDFObject::Entries entries = withEntry(access.dictionary.entries(), "Contents", KWPDFMakeArray(contents));
    entries = withEntry(entries, "Resources", KWPDFMakeDictionary(resourceEntries));
    return access.doc->setObject(KWPDFMakeDictionary(entries), access.number, 0, error) >= 0;
}

bool KWPDFOCRLayer::isOCRTextInRange(const KWPDFPage &page, int from, int length)
{
    const std::shared_ptr<const KWPDFTextPage> text = page.textPage();
    if (!text || !text->content || from < 0 || length < 1 || qint64(from) + length > qint64(text->characters.size()))
        return false;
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
        if (mode != 3 && mode != 7)
            return false;
        drawn = true;
    }
    return drawn;
}
