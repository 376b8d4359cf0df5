// Default appearance strings of free text and form fields.
#include "kwpdf/KWPDFDefaultAppearance.h"

#include "kwpdf/KWPDFAnnotationPrivate.h"
#include "kwpdf/KWPDFFont.h"

#include <QStringList>

namespace kwpdf {

namespace {
// Resource names the engine writes for the base fonts, and back.
const std::pair<const char *, const char *> resourceNames[] = {
    {"Helv", "Helvetica"}, {"HeBo", "Helvetica-Bold"}, {"TiRo", "Times-Roman"}, {"TiBo", "Times-Bold"},
    {"Cour", "Courier"},   {"CoBo", "Courier-Bold"},   {"Symb", "Symbol"},      {"ZaDb", "ZapfDingbats"},
};
} // namespace

// Maps a font name to one of the eight resource names in the table. A font whose base name is not
// in the table becomes Helv, so the result is never empty.
QString fontResourceName(const QString &fontName)
{
    const QString base = KWPDFFont::baseFontName(fontName);
    for (const auto &[res, name] : resourceNames)
        if (base == QLatin1String(name))
            return QString::fromLatin1(res);
    return QStringLiteral("Helv");
}

// The way back for parseDA: a resource name outside the table, such as F1, is returned unchanged,
// so callers can get a name that is not a base font.
static QString fontForResource(const QString &resource)
{
    for (const auto &[res, name] : resourceNames)
        if (resource == QLatin1String(res))
            return QString::fromLatin1(name);
    return resource;
}

// Walks the tokens with operands standing before their operator, so a later operator overrides an
// earlier one. The result tells only whether a usable Tf was found: a string with just a colour
// sets `color` and still returns false. For "/Helv 12 Tf 1 0 0 rg", Tf at index 2 gives Helvetica
// and 12, and rg at index 6 reads indexes 3 to 5 as red.
bool parseDA(const QString &da, QString *font, double *size, QColor *color)
{
    if (font)
        font->clear();
    if (size)
        *size = 0;
    if (color)
        *color = QColor();
    const QStringList tokens = da.simplified().split(QLatin1Char(' '), Qt::SkipEmptyParts);
    bool any = false;
    for (qsizetype i = 0; i < tokens.size(); ++i) {
        const QString &op = tokens[i];
        // An index before the first token fails like a bad number, so an operator with too few
        // operands is ignored.
        auto num = [&](qsizetype k, bool *ok) { return k >= 0 && k < tokens.size() ? tokens[k].toDouble(ok) : (*ok = false, 0.0); };
        bool ok1 = false, ok2 = false, ok3 = false, ok4 = false;
        if (op == QLatin1String("Tf") && i >= 2 && tokens[i - 2].startsWith(QLatin1Char('/'))) {
            const double s = num(i - 1, &ok1);
            if (ok1 && std::isfinite(s) && s >= 0) {
                if (font)
                    *font = fontForResource(tokens[i - 2].mid(1));
                if (size)
                    *size = s;
                any = true;
            }
        } else if (op == QLatin1String("g")) {
            const double g = num(i - 1, &ok1);
            if (ok1 && color)
                *color = QColor::fromRgbF(std::clamp(g, 0.0, 1.0), std::clamp(g, 0.0, 1.0), std::clamp(g, 0.0, 1.0));
        } else if (op == QLatin1String("rg")) {
            const double r = num(i - 3, &ok1), g = num(i - 2, &ok2), b = num(i - 1, &ok3);
            if (ok1 && ok2 && ok3 && color)
                *color = QColor::fromRgbF(std::clamp(r, 0.0, 1.0), std::clamp(g, 0.0, 1.0), std::clamp(b, 0.0, 1.0));
        } else if (op == QLatin1String("k")) {
            const double c = num(i - 4, &ok1), m = num(i - 3, &ok2), y = num(i - 2, &ok3), k = num(i - 1, &ok4);
            if (ok1 && ok2 && ok3 && ok4 && color)
                *color = QColor::fromCmykF(std::clamp(c, 0.0, 1.0), std::clamp(m, 0.0, 1.0), std::clamp(y, 0.0, 1.0),
                                           std::clamp(k, 0.0, 1.0));
        }
    }
    return any;
}

// Writes a size that is zero, negative or not finite as 0, and an invalid colour as black.
// Helvetica at 12 in red gives "/Helv 12 Tf 1 0 0 rg".
QString makeDA(const QString &font, double size, const QColor &color)
{
    QString da = QStringLiteral("/%1 %2 Tf").arg(fontResourceName(font)).arg(std::isfinite(size) && size > 0 ? size : 0);
    const QColor c = color.isValid() ? color.toRgb() : QColor(Qt::black);
    // Compared in 8-bit steps: equal channels need only the one-operand grey operator.
    if (c.red() == c.green() && c.green() == c.blue())
        da += QStringLiteral(" %1 g").arg(c.redF(), 0, 'g', 4);
    else
        da += QStringLiteral(" %1 %2 %3 rg").arg(c.redF(), 0, 'g', 4).arg(c.greenF(), 0, 'g', 4).arg(c.blueF(), 0, 'g', 4);
    return da;
}

} // namespace kwpdf

QString KWPDFDefaultAppearance::fontName() const
{
    QString name;
    // Null stands for a part not wanted, so each implementation of getFontName has to accept null
    // pointers.
    getFontName(&name, nullptr, nullptr);
    return name;
}

double KWPDFDefaultAppearance::fontSize() const
{
    double size = 0;
    getFontName(nullptr, &size, nullptr);
    return size;
}

QColor KWPDFDefaultAppearance::textColor() const
{
    QColor color;
    getFontName(nullptr, nullptr, &color);
    return color;
}
