/*
 * Reduces font names to a regular face or to a PDF base font by text rules alone; no font is
 * opened. `regularName` strips the subset prefix, asks `baseFontName` whether the rest is a Times
 * face, and otherwise cuts a known style suffix. Names that match no rule come back trimmed but
 * otherwise as given.
 */
#include "kwpdf/KWPDFFont.h"

#include <QStringList>

QString KWPDFFont::regularName(const QString &fontName)
{
    QString name = fontName.trimmed();
    // A subset prefix: six capitals and a plus.
    if (name.size() > 7 && name[6] == QLatin1Char('+')) {
        bool upper = true;
        for (int i = 0; i < 6; ++i)
            upper = upper && name[i].isUpper();
        if (upper)
            name = name.mid(7);
    }
    const QString base = baseFontName(name);
    // Times is settled first because its regular face itself ends in a suffix: cutting
    // "Times-Roman" at the hyphen would leave "Times".
    if (base == QLatin1String("Times-Roman") || base.startsWith(QLatin1String("Times")))
        return QStringLiteral("Times-Roman");
    for (QChar sep : {QLatin1Char(','), QLatin1Char('-')}) {
        const int at = name.indexOf(sep);
        // A separator in first place is passed over, so the result is never cut to nothing. Only
        // the first of each kind counts.
        if (at > 0) {
            static const QStringList styles{QStringLiteral("Bold"),        QStringLiteral("Italic"),
                                            QStringLiteral("Oblique"),     QStringLiteral("BoldItalic"),
                                            QStringLiteral("BoldOblique"), QStringLiteral("Regular"),
                                            QStringLiteral("Roman"),       QStringLiteral("Light"),
                                            QStringLiteral("Medium"),      QStringLiteral("Semibold"),
                                            QStringLiteral("Black"),       QStringLiteral("Heavy")};
            const QString suffix = name.mid(at + 1);
            // A style need only begin the suffix: "Arial-BoldMT" gives "Arial".
            for (const QString &style : styles)
                if (suffix.compare(style, Qt::CaseInsensitive) == 0 || suffix.startsWith(style, Qt::CaseInsensitive))
                    return name.left(at);
        }
    }
    return name;
}

// Bold is kept but a slant is dropped: "Arial-BoldItalic" becomes "Helvetica-Bold".
QString KWPDFFont::baseFontName(const QString &family)
{
    const QString f = family.trimmed();
    const QString lower = f.toLower();
    auto starts = [&](const char *prefix) { return lower.startsWith(QLatin1String(prefix)); };
    const bool bold = lower.contains(QLatin1String("bold"));
    if (starts("helvetica") || starts("arial") || starts("helv"))
        return bold ? QStringLiteral("Helvetica-Bold") : QStringLiteral("Helvetica");
    if (starts("times") || starts("tiro"))
        return bold ? QStringLiteral("Times-Bold") : QStringLiteral("Times-Roman");
    if (starts("courier") || starts("cour"))
        return bold ? QStringLiteral("Courier-Bold") : QStringLiteral("Courier");
    if (starts("symbol") || starts("symb"))
        return QStringLiteral("Symbol");
    if (starts("zapfdingbats") || starts("zadb"))
        return QStringLiteral("ZapfDingbats");
    return f;
}
