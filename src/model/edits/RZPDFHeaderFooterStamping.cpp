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
const QString RZPageNumberFontKey = QStringLiteral("Font");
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
constexpr int evenPagePlaces[] = {2, 1, 0, 1};
enum Place { LeftPlace = 0, RightPlace = 1, CenterPlace = 2 };

quint64 unsignedValue(const QVariantMap &d, const QString &key)
{
    return d.value(key).toULongLong();
}

QSet<const RZPDFDocument *> &stampingDocuments()
{
    static QSet<const RZPDFDocument *> documents;
    return documents;
}

QColor scriptColor(const QVariant &value)
{
    if (value.userType() == QMetaType::QString) {
        const QColor named = QColor::fromString(value.toString());
        return named.isValid() ? named : QColor(Qt::black);
    }
    const QVariantList parts = value.toList();
    if (parts.size() != 3 && parts.size() != 4)
        return Qt::black;
    int channel[4] = {0, 0, 0, 65535};
    for (int i = 0; i < int(parts.size()); ++i) {
        bool ok = false;
        const double v = parts[i].toDouble(&ok);
        if (!ok || !std::isfinite(v))
            return Qt::black;
        channel[i] = int(std::clamp(v, 0.0, 65535.0));
    }
    return QColor::fromRgba64(quint16(channel[0]), quint16(channel[1]), quint16(channel[2]), quint16(channel[3]));
}

} // namespace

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

RZHeaderFooterSettings RZHeaderFooterSettings::fromScriptProperties(const QVariantMap &p, bool header, int pageCount)
{
    RZHeaderFooterSettings s;
    s.position = header ? 0 : 1;
    const QVariantMap numbering = p.value(QStringLiteral("PageNumberingSettings")).toMap();
    s.pageNumberEnabled = p.contains(QStringLiteral("PageNumberingSettings"));
    s.alignment = numbering.value(RZPageNumberAlignementKey, 0).toInt();
    s.format = numbering.value(RZPageNumberFormatKey, 0).toInt();
    s.batesPrefix = numbering.value(RZPageNumberBatesPrefixKey).toString();
    s.batesDigits = numbering.value(RZPageNumberBatesDigitsKey, 6).toULongLong();
    s.showOnFirstPage = numbering.value(RZPageNumberShowOnFirstPageKey, true).toBool();
    s.startingPage = numbering.value(RZPageNumberStartingPageKey, 1).toULongLong();
    s.templateString = numbering.value(RZPageNumberTemplateStringKey, QStringLiteral("&[Page]")).toString();
    const QVariantMap margins = p.value(QStringLiteral("PageSetupMargins")).toMap();
    s.leftMargin = margins.value(RZPageSetupLeftMarginKey, 36).toULongLong();
    s.rightMargin = margins.value(RZPageSetupRightMarginKey, 36).toULongLong();
    s.headerMargin = margins.value(RZPageSetupHeaderMarginKey, 18).toULongLong();
    s.footerMargin = margins.value(RZPageSetupFooterMarginKey, 18).toULongLong();
    const QString family = p.value(QStringLiteral("FontName"), QStringLiteral("Helvetica")).toString();
    double size = p.value(QStringLiteral("FontSize"), 12.0).toDouble();
    if (!std::isfinite(size) || size <= 0 || size > 1000)
        size = 12;
    s.font = QFont(QFontDatabase::hasFamily(family) ? family : QStringLiteral("Helvetica"));
    s.font.setPointSizeF(size);
    s.color = p.contains(RZPageNumberColorKey) ? scriptColor(p.value(RZPageNumberColorKey)) : QColor(Qt::black);
    s.fromPage = p.value(RZPageNumberFromKey, 1).toULongLong();
    s.toPage = p.value(RZPageNumberToKey, pageCount).toULongLong();
    s.leftOtherText = p.value(RZPageNumberLeftOtherTextKey).toString();
    s.centerText = p.value(RZPageNumberCenterTextKey).toString();
    s.rightText = p.value(RZPageNumberRightTextKey).toString();
    return s;
}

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
    const long long s = std::isfinite(pointSize) ? static_cast<long long>(std::trunc(pointSize)) : 0;
    return int(std::llabs(s + std::min(s / 3, 12LL)));
}

RZPDFHeaderFooterStamping::Line RZPDFHeaderFooterStamping::lineForPage(const RZHeaderFooterSettings &s, int index,
                                                                       int pageCount,
                                                                       const RZPageNumberingFormatter &formatter)
{
    Line line{s.leftOtherText, s.rightText, s.centerText};
    if (!s.pageNumberEnabled || (!s.showOnFirstPage && index == 0))
        return line;
    QString number = s.templateString;
    number.replace(QStringLiteral("&[Page]"), formatter.stringForUnsignedInteger(s.startingPage + quint64(index)));
    number.replace(QStringLiteral("&[Pages]"), QString::number(pageCount));
    const bool outsideOrInside = s.alignment == RZHeaderFooterSettings::Outside
        || s.alignment == RZHeaderFooterSettings::Inside;
    const int place = s.alignment >= 1 && s.alignment <= 4
        ? (index % 2 == 0 ? oddPagePlaces : evenPagePlaces)[s.alignment - 1]
        : LeftPlace;
    switch (place) {
    case LeftPlace:
        // The left text stands opposite the number.
        if (outsideOrInside)
            line.right = line.left;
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
    while (how == Step::More)
        how = stamping->step(error);
    return how == Step::Done;
}

std::unique_ptr<RZPDFPaginationArtifacts::Conversion>
RZPDFHeaderFooterStamping::begin(const RZHeaderFooterSettings &s, platform::Error *error, platform::Progress *progress)
{
    if (isStamping(m_document)) {
        platform::Error::assign(error, platform::Error(RZPDFPaginationArtifacts::errorDomain, 3,
                                                       QStringLiteral("Headers or footers are being inserted already.")));
        return nullptr;
    }
    const int pageCount = m_document.pageCount();
    // A script may give any range: it is kept within the document.
    const quint64 from = std::max<quint64>(s.fromPage, 1);
    const quint64 to = std::min<quint64>(s.toPage, quint64(pageCount));
    if (from > to) {
        platform::Error::assign(error, platform::Error(RZPDFPaginationArtifacts::errorDomain, 2,
                                                       QStringLiteral("The page range holds no page of the document.")));
        return nullptr;
    }
    RZPageIndexes pages;
    for (quint64 p = from; p <= to; ++p)
        pages.push_back(int(p - 1));
    const int height = lineHeight(s.font.pointSizeF());
    const RZPageNumberingFormatter formatter(s.format, s.batesPrefix, s.batesDigits);
    // Every page's line first, drawn into one PDF: the font is embedded
    // there once, and so goes into the file once, whatever the page count.
    std::vector<RZPDFTextRenderer> renderers;
    std::vector<int> rendered(size_t(pageCount), -1);
    for (int index : pages) {
        const RZPDFPagePtr page = m_document.pageAtIndex(index);
        const auto engine = page ? page->pdfPage() : nullptr;
        if (!engine)
            continue;
        const QRectF crop = engine->cropBox();   // y up: top() is the bottom edge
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
        if (!line.center.isEmpty())
            renderer.addText(line.center, s.font, QPointF(crop.center().x(), y), RZPDFTextRenderer::Center, s.color);
        if (renderer.isEmpty())
            continue;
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
    if (!stamping)
        return nullptr;
    // Until it ends, another stamping is refused and scripts are kept off
    // the document.
    stampingDocuments().insert(&m_document);
    m_document.holdForPageJob(true);
    const RZPDFDocument *key = &m_document;
    stamping->setEnded([key, document = QPointer<RZPDFDocument>(&m_document)](bool done) {
        stampingDocuments().remove(key);
        if (!document)
            return;
        document->holdForPageJob(false);
        platform::UndoManager *undo = document->undoManager();
        if (done && undo && !undo->isUndoing())
            undo->setActionName(RZLocalizedString(QStringLiteral("Insert Header, Footer, Page Numbers")));
    });
    return stamping;
}

bool RZPDFHeaderFooterStamping::isStamping(const RZPDFDocument &document)
{
    return stampingDocuments().contains(&document);
}
