#include "kwpdf/KWPDFPageContent.h"
#include "kwpdf/shim/kwshim_content.h"

namespace {
QTransform toTransform(const kw_matrix &m)
{
    return QTransform(m.a, m.b, m.c, m.d, m.e, m.f);
}

std::shared_ptr<KWPDFPageContent> convert(const kw_content &c, quint64 generation)
{
    auto out = std::make_shared<KWPDFPageContent>();
    out->generation = generation;
    out->truncated = c.truncated != 0;
    out->streams.reserve(size_t(c.nstreams));
    for (int i = 0; i < c.nstreams; ++i) {
        const kw_cstream &s = c.streams[i];
        out->streams.push_back({s.num, s.parent, s.do_op, s.depth, QByteArray(s.name),
                                s.depth > 0 ? toTransform(s.ctm) : QTransform()});
    }
    out->ops.reserve(size_t(c.nops));
    for (int i = 0; i < c.nops; ++i) {
        const kw_cop &o = c.ops[i];
        out->ops.push_back({o.stream, o.start, o.end, o.code, o.object, o.kern_after});
    }
    out->glyphs.reserve(size_t(c.nglyphs));
    for (int i = 0; i < c.nglyphs; ++i) {
        const kw_cglyph &g = c.glyphs[i];
        KWPDFPageContent::Glyph &glyph = out->glyphs.emplace_back();
        glyph.op = g.op;
        glyph.code = g.code;
        glyph.codeLength = g.code_len;
        glyph.cid = g.cid;
        for (int k = 0; k < g.ucs_count && g.ucs_first + k < c.nucs; ++k) {
            const int u = c.ucs[g.ucs_first + k];
            const char32_t scalar = char32_t(u > 0 && u <= 0x10FFFF && (u < 0xD800 || u > 0xDFFF) ? u : 0xFFFD);
            if (glyph.unitCount + 2 > 8)
                break;
            if (QChar::requiresSurrogates(scalar)) {
                glyph.units[glyph.unitCount++] = QChar::highSurrogate(scalar);
                glyph.units[glyph.unitCount++] = QChar::lowSurrogate(scalar);
            } else {
                glyph.units[glyph.unitCount++] = char16_t(scalar);
            }
        }
        glyph.origin = QPointF(g.ox, g.oy);
        // The shim lists ul, ur, ll, lr.
        static constexpr int corner[8] = {0, 1, 2, 3, 6, 7, 4, 5};
        for (int k = 0; k < 8; ++k)
            glyph.quad[k] = g.quad[corner[k]];
        glyph.size = g.size;
        glyph.fontSize = g.font_size;
        glyph.alpha = g.alpha;
        glyph.renderMode = g.render;
        glyph.font = g.font;
        glyph.kernBefore = g.kern_before;
        glyph.advance = g.adv;
        glyph.charSpace = g.char_space;
        glyph.wordSpace = g.word_space;
        glyph.horizontalScale = g.hscale;
    }
    for (int i = 0; i < c.nfonts; ++i) {
        const kw_cfont &f = c.fonts[i];
        out->fonts.push_back({QByteArray(f.name), QString::fromUtf8(f.base), f.num, f.kind, f.wmode != 0,
                              f.code_bytes});
    }
    for (int i = 0; i < c.nimages; ++i) {
        const kw_cimage &im = c.images[i];
        KWPDFPageContent::Image image{im.op, im.num, QByteArray(im.name), toTransform(im.ctm)};
        image.setFacts(im.facts);
        out->images.push_back(image);
    }
    for (int i = 0; i < c.nspans; ++i) {
        const kw_cspan &s = c.spans[i];
        out->spans.push_back({s.stream, s.start, s.end, QByteArray(s.tag), QByteArray(s.subtype)});
    }
    for (int i = 0; i < c.nobjects; ++i) {
        const kw_cobject &o = c.objects[i];
        out->objects.push_back({KWPDFPageContent::ObjectKind(o.kind), o.stream, o.first_op, o.last_op,
                                QRectF(QPointF(o.bounds.x0, o.bounds.y0), QPointF(o.bounds.x1, o.bounds.y1)).normalized(),
                                toTransform(o.ctm)});
    }
    return out;
}
} // namespace

QByteArray KWPDFPageContent::Op::name() const
{
    QByteArray n;
    for (int shift : {16, 8, 0})
        if (const char ch = char((code >> shift) & 0xFF))
            n.append(ch);
    return n;
}

namespace {
thread_local quint64 contentBuilds = 0;
} // namespace

quint64 KWPDFPageContent::buildCount()
{
    return contentBuilds;
}

std::shared_ptr<const KWPDFPageContent> KWPDFPageContent::build(void *kwdoc, int pageObjectNumber, quint64 generation)
{
    ++contentBuilds;
    kw_content raw;
    kw_status st;
    if (!kwdoc || kw_page_content(static_cast<kw_doc *>(kwdoc), pageObjectNumber, &raw, &st) != 0) {
        auto empty = std::make_shared<KWPDFPageContent>();
        empty->generation = generation;
        return empty;
    }
    auto out = convert(raw, generation);
    kw_content_free(&raw);
    return out;
}

std::shared_ptr<const KWPDFPageContent> KWPDFPageContent::parse(const QByteArray &content)
{
    kw_content raw;
    kw_status st;
    if (kw_content_parse_bytes(reinterpret_cast<const unsigned char *>(content.constData()), size_t(content.size()),
                               &raw, &st) != 0)
        return std::make_shared<KWPDFPageContent>();
    auto out = convert(raw, 0);
    kw_content_free(&raw);
    return out;
}

int KWPDFPageContent::objectAt(const QPointF &point) const
{
    // Later objects are drawn over earlier ones.
    for (int i = int(objects.size()) - 1; i >= 0; --i)
        if (objects[size_t(i)].bounds.adjusted(-0.5, -0.5, 0.5, 0.5).contains(point))
            return i;
    return -1;
}

std::vector<int> KWPDFPageContent::glyphsOfOp(int op) const
{
    std::vector<int> out;
    for (size_t i = 0; i < glyphs.size(); ++i)
        if (glyphs[i].op == op)
            out.push_back(int(i));
    return out;
}

void KWPDFPageContent::Image::setFacts(const kw_image_facts &facts)
{
    pixelWidth = facts.width;
    pixelHeight = facts.height;
    bitsPerComponent = facts.bpc;
    components = facts.components;
    dct = facts.dct != 0;
    softMask = facts.smask != 0;
    imageMask = facts.image_mask != 0;
    length = facts.length;
}
