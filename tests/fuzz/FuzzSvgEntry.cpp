// The fuzz entry of the SVG reader: any bytes must read as a drawing, as
// path data and as a group name without a crash, a hang or an unbounded
// result.
#include "geometry/svg/RZPathSVGData.h"
#include "geometry/svg/RZSVGGroup.h"
#include "geometry/svg/RZSVGImporter.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {

void check(bool condition, const char *what)
{
    if (!condition) {
        std::fprintf(stderr, "SVG reader: %s\n", what);
        std::abort();
    }
}

void checkPaths(const RZBezierPathList &paths)
{
    for (const RZBezierPath &path : paths) {
        const QRectF bounds = path.bounds();
        check(path.isEmpty() || (std::isfinite(bounds.width()) && std::isfinite(bounds.height())),
              "a drawn shape has coordinates out of range");
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    RZSVGImporter importer;
    if (importer.importData(bytes)) {
        for (const RZSVGMark &mark : importer.marksToArrayOfDicts())
            for (const auto *lists : {&mark.editing, &mark.proofreading, &mark.margin})
                for (const RZBezierPathList &paths : *lists)
                    checkPaths(paths);
    }
    const QString text = QString::fromUtf8(bytes);
    // At most 1000 numbers a command: a command and each number take at
    // least one character, so the data cannot draw more elements than it has
    // characters, plus one starting move.
    const RZSVGBezierPath path = rzpath::bezierPathWithSVGPathDataString(text);
    check(path.elementCount() <= text.size() + 1, "path data drew more elements than it has characters");
    const QString name = RZSVGGroup::decodedName(text);
    check(name.size() <= text.size(), "a decoded name grew");
    // UTF-8 gives no half surrogate pair, and an escape decodes to neither
    // that nor code 0.
    for (qsizetype i = 0; i < name.size(); ++i) {
        const QChar c = name.at(i);
        check(c.unicode() != 0 || text.contains(QChar(0)), "a decoded name holds code 0");
        check(!c.isHighSurrogate() || (i + 1 < name.size() && name.at(i + 1).isLowSurrogate()),
              "a decoded name holds half a surrogate pair");
        check(!c.isLowSurrogate() || (i > 0 && name.at(i - 1).isHighSurrogate()),
              "a decoded name holds half a surrogate pair");
    }
    return 0;
}

// The replay's seeds and the tokens its mutations insert.
const QList<QByteArray> &fuzzSeeds()
{
    static const QList<QByteArray> list = {
        "<?xml version='1.0' encoding='UTF-8'?>\n<svg xmlns='http://www.w3.org/2000/svg' width='40' height='40'>"
        "<g id='Insert_x2C__space'><g id='e1'><path d='M 0 0 L 10 10 h 5 v -5 z m 2 2 C 1 1 2 2 3 3 "
        "s 1 1 2 2 Q 4 4 5 5 t 6 6 A 1 1 0 0 1 2 2' fill='none' stroke-width='2' stroke-linecap='ROUND'/>"
        "</g><g id='p1'><polyline points='1,2 3,4 5,6'/><line x1='1' y1='2'/></g>"
        "<g id='m_x41'><circle cx='5' cy='5' r='3' stroke='none' stroke-linejoin='bevel'/></g></g></svg>",
        "<svg><g id='a_x5F_x41_b'><g id='e'><path d='m1e2-2.5E-1l.5.5 1e+1-1e0'/></g></g>"
        "<defs><path d='M0 0'/></defs><svg><path d='M0 0 L1 1'/></svg></svg>",
        "<!DOCTYPE svg PUBLIC '-//W3C//DTD SVG 1.1//EN' 'svg11.dtd'><svg><g>text<b/>more<!-- c -->"
        "<![CDATA[x]]></g></svg>",
        "<!DOCTYPE a [<!ENTITY x 'y'>]><a>&x;</a>",
        "M 0 0 10 10 C 1 1 2 2 L 3 3 S 1 1 2 2 T 3 3 Z m 1 1",
        "_x20__xD800__x0_end_x",
    };
    return list;
}

const QList<QByteArray> &fuzzTokens()
{
    static const QList<QByteArray> list = {"<g>", "</g>", "<path d='", "'/>", "<svg>", "</svg>", " id='_x",
                                           "_x", "1e39", "1e400", "-.5", ",", " M", " m", " C", " S", " T",
                                           " Q", " A", " Z", "&#0;", "&amp;", "xmlns='u'", "<!ENTITY "};
    return list;
}
