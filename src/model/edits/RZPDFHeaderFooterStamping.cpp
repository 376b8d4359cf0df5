/*
 * Prints a line of up to three texts, one of them possibly a page number, on a range of pages as a
 * header or footer artifact. Settings come from a stored dictionary, read without checks, or from
 * a script's record, checked value by value. begin() clamps the range, draws the pages' lines into
 * one in-memory PDF and returns a conversion that puts them on the pages step by step;
 * addHeaderOrFooterWithSettings() runs that conversion to its end. A shared set holds the
 * documents being stamped: begin() adds to it and the conversion's end callback removes from it.
 */
#include "model/edits/RZPDFHeaderFooterStamping.h"

#include "foundation/RZLocalizedString.h"
#include "kwpdf/KWPDFDocument.h"
#include "kwpdf/KWPDFPageArtifacts.h"
#include "kwpdf/KWPDFPage.h"
#include "model/RZPDFDocument.h"
#include "model/RZPDFPage.h"
#include "model/RZPDFTextRenderer.h"
#include "model/RZPageNumberingFormatter.h"
#include "model/edits/RZPDFPaginationArtifacts.h"
#include "platform/Error.h"
#include "platform/UndoManager.h"

#include <QFontDatabase>
#include <QSet>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <utility>

// The key strings are a stored format, odd spellings included: dictionary() writes them and
// fromDictionary() looks them up, so a changed string makes a value saved earlier read as missing.
const QString RZPageNumberPositionKey = QStringLiteral("PageNumberPosition");
const QString RZPageNumberAlignementKey = QStringLiteral("PageNumberAlignement");
const QString RZPageNumberEnabledKey = QStringLiteral("PageNumberEnabled");
const QString RZPageNumberFormatKey = QStringLiteral("PageNumberFormat");
const QString RZPageNumberBatesPrefixKey = QStringLiteral("PageNumberBatesPrefix");
const QString RZPageNumberBatesDigitsKey = QStringLiteral("PageNumberBatesDigits");
const QString RZPageNumberStartingPageKey = QStringLiteral("PageNumberStartingPage");
const QString RZPageNumberShowOnFirstPageKey = QStringLiteral("PageNumberShowOnFirstPage");
const QString RZPageNumberTemplateStringKey = QStringLiteral("PageNumberTemplateString");
const QString RZPageSetupLeftMarginKey = QStringLiteral("PageSetupLeftMargin");
const QString RZPageSetupRightMarginKey = QStringLiteral("PageSetupRightMargin");
const QString RZPageSetupTopMarginKey = QStringLiteral("PageSetupTopMargin");
const QString RZPageSetupBottomMarginKey = QStringLiteral("PageSetupBottomMargin");
const QString RZPageSetupHeaderMarginKey = QStringLiteral("PageSetupHeaderMargin");
const QString RZPageSetupFooterMarginKey = QStringLiteral("PageSetupFooterMargin");
// Holds a whole QFont in the dictionary form; a script's record gives "FontName" and "FontSize"
// instead.
const QString RZPageNumberFontKey = QStringLiteral("Font");
// Shared by both forms with different contents: a QColor in the dictionary, a name or a list of
// numbers in a script's record.
const QString RZPageNumberColorKey = QStringLiteral("Color");
const QString RZPageNumberFromKey = QStringLiteral("FromPage");
const QString RZPageNumberToKey = QStringLiteral("ToPage");
const QString RZPageNumberLeftOtherTextKey = QStringLiteral("LeftOtherText");
const QString RZPageNumberCenterTextKey = QStringLiteral("RightText");
const QString RZPageNumberRightTextKey = QStringLiteral("CenterText");

namespace {

// Place codes of the number: 0 left, 1 right, 2 centre, by alignment 1 to 4,
// for pages 1, 3, 5 ... and for pages 2, 4, 6 ...
constexpr int oddPagePlaces[] = {2, 1, 1, 0};
// Both tables are indexed by alignment minus 1. Outside (3) gives 1, right, on odd pages and 0,
// left, on even ones; Inside (4) is the reverse; Center and Right are the same in both.
constexpr int evenPagePlaces[] = {2, 1, 0, 1};
enum Place { LeftPlace = 0, RightPlace = 1, CenterPlace = 2 };

// Reads as 0 when the key is missing or its value is no number, because toULongLong() then returns
// 0.
quint64 unsignedValue(const QVariantMap &d, const QString &key)
{
    return d.value(key).toULongLong();
}

// Entries are addresses used only for comparison and never dereferenced, so one can be removed
// even after its document is gone.
QSet<const RZPDFDocument *> &stampingDocuments()
{
    static QSet<const RZPDFDocument *> documents;
    return documents;
}

// The values of a script's record as the line uses them; the first one
// that is not usable is refused with what is wrong, and the rest read as
// their defaults.
class ScriptValues {
public:
    // Keeps the pointer for the object's whole life, so the error must outlive the reader.
    explicit ScriptValues(platform::Error *error) : m_error(error) {}
    bool refused() const { return m_refused; }

    // A number from `least` to `most`, whole when asked; `fallback` when
    // the record has none. `what` says what it must be when the range
    // says nothing to the script.
    double number(const QVariantMap &record, const QString &key, double fallback, double least, double most,
                  bool whole, const QString &what = QString())
    {
        // The fallback is returned without a range check, so callers must pass one that suits the
        // field.
        if (!record.contains(key))
            return fallback;
        if (double value = 0; numberIn(record.value(key), least, most, whole, &value))
            return value;
        // Without a text of its own the message states the range: a "FontSize" of 0.5 must be "a
        // number from 1 to 1000". Format 'f' with no decimals writes large limits such as 99999999
        // in full, without an exponent.
        refuse(key, !what.isEmpty() ? what
                    : (whole ? RZLocalizedString(QStringLiteral("a whole number from %1 to %2"))
                             : RZLocalizedString(QStringLiteral("a number from %1 to %2")))
                          .arg(least, 0, 'f', 0)
                          .arg(most, 0, 'f', 0));
        return fallback;
    }

    QString text(const QVariantMap &record, const QString &key, const QString &fallback = QString())
    {
        if (!record.contains(key))
            return fallback;
        const QVariant value = record.value(key);
        // Whatever QVariant can turn into text is taken, so a number 2024 given as a prefix reads
        // as "2024".
        if (!value.canConvert<QString>()) {
            refuse(key, RZLocalizedString(QStringLiteral("a text")));
            return fallback;
        }
        const QString text = value.toString();
        // The limit is inclusive and counts UTF-16 units, so a character outside the basic plane
        // counts as two.
        if (text.size() <= RZHeaderFooterSettings::longestText)
            return text;
        refuse(key, RZLocalizedString(QStringLiteral("a text of at most %1 characters"))
                        .arg(RZHeaderFooterSettings::longestText));
        return fallback;
    }

    QVariantMap record(const QVariantMap &record, const QString &key)
    {
        const QVariant value = record.value(key);
        // An absent record is no error: the invalid value turns into an empty map, and the reads
        // made from it then give their defaults.
        if (!value.isValid() || value.userType() == QMetaType::QVariantMap)
            return value.toMap();
        refuse(key, RZLocalizedString(QStringLiteral("a record")));
        return {};
    }

    // A colour name, or red, green, blue (and alpha) from 0 to 65535.
    QColor color(const QVariantMap &record, const QString &key)
    {
        if (!record.contains(key))
            return Qt::black;
        const QVariant value = record.value(key);
        // A string is tried only as a name; an unknown one skips the list branch and reaches the
        // refusal below.
        if (value.userType() == QMetaType::QString) {
            const QColor named = QColor::fromString(value.toString());
            if (named.isValid())
                return named;
        } else if (const QVariantList parts = value.toList(); parts.size() == 3 || parts.size() == 4) {
            // Alpha starts at full, so three numbers give an opaque colour: 65535, 0, 0 is plain
            // red. Fractions pass the check and are cut off by the conversion to quint16.
            double channel[4] = {0, 0, 0, 65535};
            bool all = true;
            for (int i = 0; i < int(parts.size()); ++i)
                all = all && numberIn(parts[i], 0, 65535, false, &channel[i]);
            if (all)
                return QColor::fromRgba64(quint16(channel[0]), quint16(channel[1]), quint16(channel[2]),
                                          quint16(channel[3]));
        }
        refuse(key, RZLocalizedString(QStringLiteral("a colour name, or three or four numbers from 0 to 65535")));
        return Qt::black;
    }

private:
    static bool numberIn(const QVariant &given, double least, double most, bool whole, double *value)
    {
        bool isNumber = false;
        *value = given.toDouble(&isNumber);
        // With `whole`, 2.0 passes and 2.5 does not. The finite check and the range together make
        // the callers' later casts to integer types well defined.
        return isNumber && std::isfinite(*value) && *value >= least && *value <= most
            && (!whole || *value == std::trunc(*value));
    }

    void refuse(const QString &key, const QString &what)
    {
        // exchange() sets the flag and returns its old state, so a second refusal leaves here and
        // the error keeps naming the first bad value in reading order.
        if (std::exchange(m_refused, true))
            return;
        platform::Error::assign(m_error, platform::Error(RZPDFPaginationArtifacts::errorDomain, 4,
                                                         RZLocalizedString(QStringLiteral("“%1” must be %2."))
                                                             .arg(key, what)));
    }

    platform::Error *m_error;
    bool m_refused = false;
};

} // namespace

// Takes the values as they are, with no range checks; lineForPage() and begin() therefore guard
// the alignment and the page range themselves.
RZHeaderFooterSettings RZHeaderFooterSettings::fromDictionary(const QVariantMap &d)
{
    RZHeaderFooterSettings s;
    s.position = d.value(RZPageNumberPositionKey).toInt();
    s.alignment = d.value(RZPageNumberAlignementKey).toInt();
    s.pageNumberEnabled = d.value(RZPageNumberEnabledKey).toBool();
    s.format = d.value(RZPageNumberFormatKey).toInt();
    s.batesPrefix = d.value(RZPageNumberBatesPrefixKey).toString();
    s.batesDigits = unsignedValue(d, RZPageNumberBatesDigitsKey);
    s.startingPage = unsignedValue(d, RZPageNumberStartingPageKey);
    s.showOnFirstPage = d.value(RZPageNumberShowOnFirstPageKey).toBool();
    s.templateString = d.value(RZPageNumberTemplateStringKey).toString();
    s.leftMargin = unsignedValue(d, RZPageSetupLeftMarginKey);
    s.rightMargin = unsignedValue(d, RZPageSetupRightMarginKey);
    s.headerMargin = unsignedValue(d, RZPageSetupHeaderMarginKey);
    s.footerMargin = unsignedValue(d, RZPageSetupFooterMarginKey);
    // Font and colour are read only when present, because an absent one would otherwise replace
    // the Helvetica 12 and black defaults with an empty QFont and an invalid QColor.
    if (d.contains(RZPageNumberFontKey))
        s.font = d.value(RZPageNumberFontKey).value<QFont>();
    if (d.contains(RZPageNumberColorKey))
        s.color = d.value(RZPageNumberColorKey).value<QColor>();
    s.fromPage = unsignedValue(d, RZPageNumberFromKey);
    s.toPage = unsignedValue(d, RZPageNumberToKey);
    s.leftOtherText = d.value(RZPageNumberLeftOtherTextKey).toString();
    s.centerText = d.value(RZPageNumberCenterTextKey).toString();
    s.rightText = d.value(RZPageNumberRightTextKey).toString();
    return s;
}

std::optional<RZHeaderFooterSettings> RZHeaderFooterSettings::fromScriptProperties(const QVariantMap &p, bool header,
                                                                                  int pageCount, platform::Error *error)
{
    // Pages, points and counts as the file and the page-numbering window
    // can hold them.
    constexpr double largestSide = 14400;
    // Far below 2^53, so a double holds each whole number up to it exactly, and it fits a quint64.
    constexpr double largestPage = 1e15;
    ScriptValues v(error);
    RZHeaderFooterSettings s;
    s.position = header ? 0 : 1;
    const QVariantMap numbering = v.record(p, QStringLiteral("PageNumberingSettings"));
    // Presence alone decides: an empty numbering record still switches the number on, with the
    // defaults below.
    s.pageNumberEnabled = p.contains(QStringLiteral("PageNumberingSettings"));
    s.alignment = int(v.number(numbering, RZPageNumberAlignementKey, Left, Left, Inside, true));
    // A refused format comes back as Decimal, so the checks that depend on it below still have a
    // valid format to work with.
    s.format = int(v.number(numbering, RZPageNumberFormatKey, RZPageNumberingFormatter::Decimal,
                            RZPageNumberingFormatter::Decimal, RZPageNumberingFormatter::Bates, true));
    s.batesPrefix = v.text(numbering, RZPageNumberBatesPrefixKey);
    s.batesDigits = quint64(v.number(numbering, RZPageNumberBatesDigitsKey, 6, 0,
                                     double(RZPageNumberingFormatter::maximumDigits), true));
    // Converted with toBool() rather than checked, so this value never causes a refusal.
    s.showOnFirstPage = numbering.value(RZPageNumberShowOnFirstPageKey, true).toBool();
    // The first number each format can write, as the window offers it.
    const bool letters = s.format == RZPageNumberingFormatter::LowerLetters
        || s.format == RZPageNumberingFormatter::UpperLetters;
    const bool roman = s.format == RZPageNumberingFormatter::LowerRoman
        || s.format == RZPageNumberingFormatter::UpperRoman;
    // Letters run from 1 to 999, Roman numerals from 1 to 9999, and the other formats from 0 to
    // 99999999. The default of 1 lies within all three ranges.
    s.startingPage = quint64(v.number(numbering, RZPageNumberStartingPageKey, 1, letters || roman ? 1 : 0,
                                      letters ? 999 : roman ? 9999 : 99999999, true));
    s.templateString = v.text(numbering, RZPageNumberTemplateStringKey, QStringLiteral("&[Page]"));
    const QVariantMap margins = v.record(p, QStringLiteral("PageSetupMargins"));
    s.leftMargin = quint64(v.number(margins, RZPageSetupLeftMarginKey, 36, 0, largestSide, true));
    s.rightMargin = quint64(v.number(margins, RZPageSetupRightMarginKey, 36, 0, largestSide, true));
    s.headerMargin = quint64(v.number(margins, RZPageSetupHeaderMarginKey, 18, 0, largestSide, true));
    s.footerMargin = quint64(v.number(margins, RZPageSetupFooterMarginKey, 18, 0, largestSide, true));
    const QString family = v.text(p, QStringLiteral("FontName"), QStringLiteral("Helvetica"));
    const double size = v.number(p, QStringLiteral("FontSize"), 12, 1, 1000, false);
    // A family that is not installed is not refused; Helvetica is asked for instead.
    s.font = QFont(QFontDatabase::hasFamily(family) ? family : QStringLiteral("Helvetica"));
    s.font.setPointSizeF(size);
    s.color = v.color(p, RZPageNumberColorKey);
    // Pages before the first or past the last are kept within the document.
    const QString pageNumber = RZLocalizedString(QStringLiteral("a whole page number"));
    // Both ends may be negative or past the document here; only a value that is no whole number,
    // or is beyond largestPage, is refused.
    const double from = v.number(p, RZPageNumberFromKey, 1, -largestPage, largestPage, true, pageNumber);
    const double to = v.number(p, RZPageNumberToKey, pageCount, -largestPage, largestPage, true, pageNumber);
    // Negative values are replaced before the cast, since converting a negative double to an
    // unsigned type is undefined. A last page of 0 survives and makes begin() report an empty
    // range.
    s.fromPage = from < 1 ? 1 : quint64(from);
    s.toPage = to < 0 ? 0 : quint64(to);
    s.leftOtherText = v.text(p, RZPageNumberLeftOtherTextKey);
    s.centerText = v.text(p, RZPageNumberCenterTextKey);
    s.rightText = v.text(p, RZPageNumberRightTextKey);
    // One check at the end is enough: a refused read returns its fallback, so the lines above
    // could go on working with usable values.
    if (v.refused())
        return std::nullopt;
    return s;
}

// The inverse of fromDictionary(): a field added to one must be added to the other, or it is lost
// when settings are stored.
QVariantMap RZHeaderFooterSettings::dictionary() const
{
    return {
        {RZPageNumberPositionKey, position},
        {RZPageNumberAlignementKey, alignment},
        {RZPageNumberEnabledKey, pageNumberEnabled},
        {RZPageNumberFormatKey, format},
        {RZPageNumberBatesPrefixKey, batesPrefix},
        {RZPageNumberBatesDigitsKey, batesDigits},
        {RZPageNumberStartingPageKey, startingPage},
        {RZPageNumberShowOnFirstPageKey, showOnFirstPage},
        {RZPageNumberTemplateStringKey, templateString},
        {RZPageSetupLeftMarginKey, leftMargin},
        {RZPageSetupRightMarginKey, rightMargin},
        {RZPageSetupHeaderMarginKey, headerMargin},
        {RZPageSetupFooterMarginKey, footerMargin},
        {RZPageNumberFontKey, font},
        {RZPageNumberColorKey, color},
        {RZPageNumberFromKey, fromPage},
        {RZPageNumberToKey, toPage},
        {RZPageNumberLeftOtherTextKey, leftOtherText},
        {RZPageNumberCenterTextKey, centerText},
        {RZPageNumberRightTextKey, rightText},
    };
}

int RZPDFHeaderFooterStamping::lineHeight(double pointSize)
{
    // The size is cut to whole points first: 12.9 counts as 12 and gives 12 + 4 = 16, while 48
    // gives 48 + 12 = 60. A QFont sized in pixels reports -1, which gives 1 through the absolute
    // value.
    const long long s = std::isfinite(pointSize) ? static_cast<long long>(std::trunc(pointSize)) : 0;
    return int(std::llabs(s + std::min(s / 3, 12LL)));
}

RZPDFHeaderFooterStamping::Line RZPDFHeaderFooterStamping::lineForPage(const RZHeaderFooterSettings &s, int index,
                                                                       int pageCount,
                                                                       const RZPageNumberingFormatter &formatter)
{
    // Filled by position in the order left, right, centre, which differs from the order of the
    // settings' own fields.
    Line line{s.leftOtherText, s.rightText, s.centerText};
    // Only the number is left out on the first page; the three fixed texts still appear there.
    if (!s.pageNumberEnabled || (!s.showOnFirstPage && index == 0))
        return line;
    QString number = s.templateString;
    // Counts from the document's first page, not from the start of the range: with startingPage 5,
    // the page at index 2 gets 7 even if stamping begins there. A first page without a number
    // still uses one up.
    number.replace(QStringLiteral("&[Page]"), formatter.stringForUnsignedInteger(s.startingPage + quint64(index)));
    // The closing bracket keeps the two placeholders apart, so the replacement above leaves
    // "&[Pages]" whole. "&[Page] of &[Pages]" on the third of ten pages, counted from 1 in
    // decimal, becomes "3 of 10". The total is plain decimal whatever the format.
    number.replace(QStringLiteral("&[Pages]"), QString::number(pageCount));
    const bool outsideOrInside = s.alignment == RZHeaderFooterSettings::Outside
        || s.alignment == RZHeaderFooterSettings::Inside;
    // An even index is an odd page. Alignment 0 and any value outside 1 to 4 mean left, which also
    // keeps the table index in bounds for unchecked settings.
    const int place = s.alignment >= 1 && s.alignment <= 4
        ? (index % 2 == 0 ? oddPagePlaces : evenPagePlaces)[s.alignment - 1]
        : LeftPlace;
    switch (place) {
    case LeftPlace:
        // The left text stands opposite the number.
        if (outsideOrInside)
            line.right = line.left;
        // Must follow the copy to the right, or the left text would be lost. With plain left
        // alignment the number simply takes that text's place.
        line.left = number;
        break;
    case RightPlace:
        line.right = number;
        break;
    default:
        line.center = number;
        break;
    }
    return line;
}

bool RZPDFHeaderFooterStamping::addHeaderOrFooterWithSettings(const RZHeaderFooterSettings &settings,
                                                              platform::Error *error, platform::Progress *progress)
{
    const std::unique_ptr<RZPDFPaginationArtifacts::Conversion> stamping = begin(settings, error, progress);
    if (!stamping)
        return false;
    using Step = RZPDFPaginationArtifacts::Conversion::Step;
    Step how = Step::More;
    // Runs all steps in one go without returning to the caller; use begin() to spread them over
    // several turns.
    while (how == Step::More)
        how = stamping->step(error);
    return how == Step::Done;
}

std::unique_ptr<RZPDFPaginationArtifacts::Conversion>
RZPDFHeaderFooterStamping::begin(const RZHeaderFooterSettings &s, platform::Error *error, platform::Progress *progress)
{
    // Checked before anything is drawn or registered, so a refused call leaves the running one
    // untouched.
    if (isStamping(m_document)) {
        platform::Error::assign(error, platform::Error(RZPDFPaginationArtifacts::errorDomain, 3,
                                                       QStringLiteral("Headers or footers are being inserted already.")));
        return nullptr;
    }
    const int pageCount = m_document.pageCount();
    // A script may give any range: it is kept within the document.
    const quint64 from = std::max<quint64>(s.fromPage, 1);
    // For a document of 10 pages, 3 to 50 becomes 3 to 10, while 12 to 50 becomes 12 to 10 and is
    // refused below. An empty document is refused the same way.
    const quint64 to = std::min<quint64>(s.toPage, quint64(pageCount));
    if (from > to) {
        platform::Error::assign(error, platform::Error(RZPDFPaginationArtifacts::errorDomain, 2,
                                                       QStringLiteral("The page range holds no page of the document.")));
        return nullptr;
    }
    RZPageIndexes pages;
    // Turns 1-based page numbers into 0-based indexes; the cast to int fits because `to` is at
    // most pageCount.
    for (quint64 p = from; p <= to; ++p)
        pages.push_back(int(p - 1));
    const int height = lineHeight(s.font.pointSizeF());
    const RZPageNumberingFormatter formatter(s.format, s.batesPrefix, s.batesDigits);
    // Every page's line first, drawn into one PDF: the font is embedded
    // there once, and so goes into the file once, whatever the page count.
    std::vector<RZPDFTextRenderer> renderers;
    // Maps a page index to its page in the drawn PDF, -1 meaning no line. It spans the whole
    // document, so it can be indexed directly by page.
    std::vector<int> rendered(size_t(pageCount), -1);
    for (int index : pages) {
        const RZPDFPagePtr page = m_document.pageAtIndex(index);
        const auto engine = page ? page->pdfPage() : nullptr;
        if (!engine)
            continue;
        const QRectF crop = engine->cropBox();   // y up: top() is the bottom edge
        // A header is placed down from the top edge by margin plus line height, a footer up from
        // the bottom edge by its margin alone. With a crop box from 0 to 842, 12 point type and
        // margins of 18, y is 842 - (18 + 16) = 808 for a header and 18 for a footer.
        const double y = std::trunc(s.isHeader() ? crop.bottom() - double(s.headerMargin + quint64(height))
                                                 : crop.top() + double(s.footerMargin));
        const Line line = lineForPage(s, index, pageCount, formatter);
        RZPDFTextRenderer renderer;
        if (!line.left.isEmpty())
            renderer.addText(line.left, s.font, QPointF(crop.left() + double(s.leftMargin), y),
                             RZPDFTextRenderer::Left, s.color);
        if (!line.right.isEmpty())
            renderer.addText(line.right, s.font, QPointF(crop.right() - double(s.rightMargin), y),
                             RZPDFTextRenderer::Right, s.color);
        // Centred on the crop box itself; unequal left and right margins do not shift it.
        if (!line.center.isEmpty())
            renderer.addText(line.center, s.font, QPointF(crop.center().x(), y), RZPDFTextRenderer::Center, s.color);
        // Happens for instance on a first page whose number is hidden and which has no other text.
        // The page stays in `pages` and gets an empty stamp.
        if (renderer.isEmpty())
            continue;
        // Taken before the push, so it is the position the renderer is about to get. If the first
        // of three pages has no line, the map reads -1, 0, 1.
        rendered[size_t(index)] = int(renderers.size());
        renderers.push_back(std::move(renderer));
    }
    std::vector<QRectF> frames;
    const QByteArray pdf = RZPDFTextRenderer::appearances(renderers, &frames);
    const auto lines = pdf.isEmpty() ? nullptr : KWPDFDocument::initWithData(pdf);
    auto stampFor = [&](int index) -> KWPDFPageArtifacts::Stamp {
        const int at = rendered[size_t(index)];
        if (!lines || at < 0)
            return {};
        return {lines, at, frames[size_t(at)], QTransform()};
    };
    std::unique_ptr<RZPDFPaginationArtifacts::Conversion> stamping = RZPDFPaginationArtifacts(m_document).beginConversion(
        pages, stampFor, s.isHeader() ? KWPDFPageArtifacts::ArtifactHeader : KWPDFPageArtifacts::ArtifactFooter, error,
        progress);
    // Nothing is registered or held yet, so a refusal here has nothing to release.
    if (!stamping)
        return nullptr;
    // Until it ends, another stamping is refused and scripts are kept off
    // the document.
    stampingDocuments().insert(&m_document);
    m_document.holdForPageJob(true);
    const RZPDFDocument *key = &m_document;
    // The callback undoes the two lines above. It holds the document through a QPointer, because
    // the document may be destroyed before the conversion ends, and its address separately as the
    // key of the set.
    stamping->setEnded([key, document = QPointer<RZPDFDocument>(&m_document)](bool done) {
        // Comes before the check for a destroyed document; otherwise the stale address would stay
        // in the set and block a later document created at the same address.
        stampingDocuments().remove(key);
        if (!document)
            return;
        document->holdForPageJob(false);
        platform::UndoManager *undo = document->undoManager();
        // The step is named only after success, and not while an undo is running.
        if (done && undo && !undo->isUndoing())
            undo->setActionName(RZLocalizedString(QStringLiteral("Insert Header, Footer, Page Numbers")));
    });
    return stamping;
}

bool RZPDFHeaderFooterStamping::isStamping(const RZPDFDocument &document)
{
    return stampingDocuments().contains(&document);
}
