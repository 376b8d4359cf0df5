#include "geometry/svg/RZSVGGroup.h"

#include <optional>

namespace {

// A hexadecimal digit as the escapes count it: 0-9 by value, any other
// character by its code minus 55 (so A-F are 10-15).
quint16 escapeDigit(QChar c)
{
    const quint16 code = c.unicode();
    return code >= u'0' && code <= u'9' ? quint16(code - u'0') : quint16(code - 55);
}

} // namespace

RZSVGGroup *RZSVGGroup::groupNamed(const QString &name, RZSVGGroup &parent)
{
    return parent.addChild(std::make_unique<RZSVGGroup>(decodedName(name)));
}

RZSVGGroup::RZSVGGroup(const QString &name)
    : m_name(name)
{
}

RZSVGGroup::~RZSVGGroup() = default;

RZSVGGroup *RZSVGGroup::addChild(std::unique_ptr<RZSVGGroup> child)
{
    m_items.push_back(std::move(child));
    return m_items.back().get();
}

void RZSVGGroup::collectPathsIn(RZBezierPathList &paths) const
{
    for (const auto &item : m_items)
        item->collectPathsIn(paths);
}

QString RZSVGGroup::decodedName(const QString &name)
{
    if (!name.contains(u'_'))
        return name;
    // Each escape is replaced and the search starts again from the front, so
    // a decoded "_" or "x" can begin a new escape with its neighbours. The
    // text before the escape just replaced holds no "_x", so the search need
    // only look one character back: `out` is the part already searched, and
    // `pending` a decoded character still to be looked at.
    QString out;
    out.reserve(name.size());
    std::optional<QChar> pending;
    qsizetype i = 0;
    auto next = [&](qsizetype ahead) -> std::optional<QChar> {
        if (pending) {
            if (ahead == 0)
                return pending;
            --ahead;
        }
        return i + ahead < name.size() ? std::optional<QChar>(name.at(i + ahead)) : std::nullopt;
    };
    auto consume = [&](qsizetype count) {
        for (; count > 0; --count) {
            if (pending)
                pending.reset();
            else
                ++i;
        }
    };
    for (;;) {
        const std::optional<QChar> c = next(0);
        if (!c)
            break;
        if (*c == u'x' && out.endsWith(u'_')) {
            out.chop(1);
            consume(1);
        } else if (*c == u'_' && next(1) == QChar(u'x')) {
            consume(2);
        } else {
            out.append(*c);
            consume(1);
            continue;
        }
        // The digits up to the next "_", which closes the escape, or the end.
        quint16 value = 0;
        while (const std::optional<QChar> digit = next(0)) {
            consume(1);
            if (*digit == u'_')
                break;
            value = quint16(value * 16 + escapeDigit(*digit));
        }
        const QChar decoded(value);
        if (value != 0 && !decoded.isSurrogate())
            pending = decoded;
    }
    out.replace(u'_', u' ');
    return out;
}
