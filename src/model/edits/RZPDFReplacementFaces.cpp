#include "model/edits/RZPDFReplacementFaces.h"

#include <QCryptographicHash>
#include <QFontDatabase>
#include <QFontInfo>
#include <QRawFont>
#include <QSet>

#include <cmath>

namespace {

bool setsAll(const QRawFont &raw, const QString &letters)
{
    if (!raw.isValid())
        return false;
    // (Accents written apart are drawn from another face where this one
    // has none, over the letter this face sets.)
    for (const char32_t c : letters.toUcs4())
        if (!QChar::isSpace(c) && QChar::category(c) != QChar::Mark_NonSpacing && !raw.supportsCharacter(c))
            return false;
    return true;
}

// The family a page's font program goes by here: this system's own font of
// that family when it has one, else the program made known to this program
// (once per program). Empty when it cannot be.
QString familyOf(const QByteArray &program, const QRawFont &raw)
{
    static std::map<QByteArray, QString> added;
    static QSet<QString> ours;
    const QString own = raw.familyName();
    // A family this system has stays this system's: a page's subset of it
    // must not stand in for it in other texts.
    if (own.isEmpty() || (QFontDatabase::hasFamily(own) && !ours.contains(own)))
        return own;
    const QByteArray key = QCryptographicHash::hash(program, QCryptographicHash::Sha1);
    auto it = added.find(key);
    if (it == added.end()) {
        const int id = QFontDatabase::addApplicationFontFromData(program);
        const QString family = id >= 0 ? QFontDatabase::applicationFontFamilies(id).value(0) : QString();
        if (!family.isEmpty())
            ours.insert(family);
        it = added.emplace(key, family).first;
    }
    return it->second;
}

} // namespace

QTextCharFormat RZPDFReplacementFaces::systemFace(QTextCharFormat format)
{
    const QStringList wanted = format.fontFamilies().toStringList();
    if (wanted.isEmpty())
        return format;
    const QString shown = QFontInfo(format.font()).family();
    if (!shown.isEmpty() && shown.compare(wanted.first(), Qt::CaseInsensitive) != 0)
        format.setFontFamilies({shown});
    return format;
}

double RZPDFReplacementFaces::setWidth(const QString &text, const QTextCharFormat &format)
{
    const QFont font = format.font();
    QRawFont raw = QRawFont::fromFont(font);
    if (!raw.isValid())
        return 0;
    raw.setPixelSize(format.fontPointSize() > 0 ? format.fontPointSize() : font.pointSizeF());
    double width = 0;
    for (const QPointF &advance : raw.advancesForGlyphIndexes(raw.glyphIndexesForString(text)))
        width += advance.x();
    return width;
}

std::optional<QTextCharFormat> RZPDFReplacementFaces::faceFor(const QTextCharFormat &format, const QString &letters,
                                                              const QString &pageLetters, double widthOnPage)
{
    const QString name = format.fontFamilies().toStringList().value(0);
    if (!m_programs)
        m_programs = m_engine.fontPrograms();
    for (const KWPDFPage::FontProgram &program : *m_programs) {
        if (program.name != name)
            continue;
        const QRawFont raw(program.data, 12);
        if (!setsAll(raw, letters))
            break;
        const QString family = familyOf(program.data, raw);
        if (family.isEmpty())
            break;
        QTextCharFormat face = format;
        face.setFontFamilies({family});
        face.setFontWeight(raw.weight());
        face.setFontItalic(raw.style() != QFont::StyleNormal);
        // (Two pages' subsets of one family: the one this system picks
        // must have the letters too.)
        if (setsAll(QRawFont::fromFont(face.font()), letters))
            return face;
        break;
    }
    // Metric twins set the letters within a few hundredths of each other.
    const QTextCharFormat system = systemFace(format);
    if (!setsAll(QRawFont::fromFont(system.font()), letters))
        return std::nullopt;
    if (widthOnPage > 0 && std::abs(setWidth(pageLetters, system) - widthOnPage) > 0.03 * widthOnPage)
        return std::nullopt;
    return system;
}
