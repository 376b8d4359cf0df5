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
        out->streams.push_back({s.num, s.parent, s.do_op, s.depth, QByteArray(s.name)});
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
        glyph.advanceEnd = QPointF(g.ex, g.ey);
        glyph.quad[0] = QPointF(g.quad[0], g.quad[1]);
        glyph.quad[1] = QPointF(g.quad[2], g.quad[3]);
        glyph.quad[2] = QPointF(g.quad[6], g.quad[7]);
        glyph.quad[3] = QPointF(g.quad[4], g.quad[5]);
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
        out->images.push_back({im.op, im.num, QByteArray(im.name), toTransform(im.ctm), im.width, im.height,
                               im.bpc, im.components, im.dct != 0, im.smask != 0, im.image_mask != 0});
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

std::shared_ptr<const KWPDFPageContent> KWPDFPageContent::build(void *kwdoc, int pageObjectNumber, quint64 generation)
{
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
