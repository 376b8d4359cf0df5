#pragma once

#include <QColor>
#include <QFont>
#include <QString>
#include <QVariantMap>

#include "model/edits/RZPDFPaginationArtifacts.h"

#include <functional>
#include <memory>
#include <optional>

class RZPDFDocument;
class RZPageNumberingFormatter;
namespace platform {
class Error;
class Progress;
}

// The settings dictionary's keys. The last two strings are crossed with
// their meaning on purpose: scripts and stored settings use them so.
extern const QString RZPageNumberPositionKey;
extern const QString RZPageNumberAlignementKey;
extern const QString RZPageNumberEnabledKey;
extern const QString RZPageNumberFormatKey;
extern const QString RZPageNumberBatesPrefixKey;
extern const QString RZPageNumberBatesDigitsKey;
extern const QString RZPageNumberStartingPageKey;
extern const QString RZPageNumberShowOnFirstPageKey;
extern const QString RZPageNumberTemplateStringKey;
extern const QString RZPageSetupLeftMarginKey;
extern const QString RZPageSetupRightMarginKey;
extern const QString RZPageSetupTopMarginKey;
extern const QString RZPageSetupBottomMarginKey;
extern const QString RZPageSetupHeaderMarginKey;
extern const QString RZPageSetupFooterMarginKey;
extern const QString RZPageNumberFontKey;
extern const QString RZPageNumberColorKey;
extern const QString RZPageNumberFromKey;
extern const QString RZPageNumberToKey;
extern const QString RZPageNumberLeftOtherTextKey;
extern const QString RZPageNumberCenterTextKey;   // "RightText": the centred text
extern const QString RZPageNumberRightTextKey;    // "CenterText": the right-aligned text

// One line of up to three texts (left, centre, right), one of which may be
// a page number built from a template, stamped near the top (header) or
// the bottom (footer) of every page of a range.
struct RZHeaderFooterSettings {
    enum Alignment { Left = 0, Center = 1, Right = 2, Outside = 3, Inside = 4 };
    int position = 1;                 // 0 header, else footer
    int alignment = Left;             // place of the number
    bool pageNumberEnabled = false;
    int format = 0;                   // RZPageNumberingFormatter::Format
    QString batesPrefix;
    quint64 batesDigits = 6;
    quint64 startingPage = 1;         // the number of the document's first page
    bool showOnFirstPage = true;
    QString templateString = QStringLiteral("&[Page]");
    quint64 leftMargin = 36, rightMargin = 36, headerMargin = 18, footerMargin = 18;
    QFont font = QFont(QStringLiteral("Helvetica"), 12);
    QColor color = Qt::black;
    quint64 fromPage = 1, toPage = 1; // 1-based, inclusive
    QString leftOtherText, centerText, rightText;

    // The longest text a script may give for a place of the line, the
    // page-number template, the Bates prefix or the font's name: more than
    // a line across the widest page shows at a size it can be read at.
    static constexpr qsizetype longestText = 4096;

    bool isHeader() const { return position == 0; }
    // From the dictionary; a missing number or flag reads as 0 or false, a
    // missing text as empty.
    static RZHeaderFooterSettings fromDictionary(const QVariantMap &dictionary);
    // From a script's "Properties" record (sub-records
    // "PageNumberingSettings" and "PageSetupMargins", and "FontName",
    // "FontSize", "Color", "FromPage", "ToPage" and the three texts), with
    // the scripting defaults for what it leaves out: the number is on
    // exactly when "PageNumberingSettings" is given; the range is the
    // whole document. "Color" is red, green, blue (and alpha) from 0 to
    // 65535, or a colour name. A value given must be one the line can use
    // (a font size from 1 to 1000 points, whole page numbers, margins
    // within the widest page, a number format, alignment, digit count or
    // first number the page-numbering window offers, a colour, texts up
    // to longestText): otherwise nothing, with *error naming the value
    // and what is wrong with it. Pages past the document are kept within
    // it.
    static std::optional<RZHeaderFooterSettings> fromScriptProperties(const QVariantMap &properties, bool header,
                                                                      int pageCount, platform::Error *error = nullptr);
    QVariantMap dictionary() const;
};

// The stamping: renders each page's line and puts it into the page
// content as a header or footer artifact, replacing the page's earlier one,
// as one undoable step named "Insert Header, Footer, Page Numbers" that
// reaches every page of the range or none. Main thread only.
class RZPDFHeaderFooterStamping {
public:
    // The texts of the three places on one page.
    struct Line {
        QString left, right, center;
    };

    explicit RZPDFHeaderFooterStamping(RZPDFDocument &document) : m_document(document) {}

    // |s + min(s / 3, 12)| for the whole point size s.
    static int lineHeight(double pointSize);
    // The texts of the page at 0-based `index` of a document of `pageCount` pages.
    static Line lineForPage(const RZHeaderFooterSettings &settings, int index, int pageCount,
                            const RZPageNumberingFormatter &formatter);

    // Stamps the range, clamped to the document; `progress` counts the
    // pages of the range done. False, with the document unchanged and
    // *error set, when the range holds no page, a page cannot be edited or
    // the progress was cancelled.
    // While one runs, another on the same document (a script's command
    // arriving while the pages are stamped) is refused.
    bool addHeaderOrFooterWithSettings(const RZHeaderFooterSettings &settings, platform::Error *error = nullptr,
                                       platform::Progress *progress = nullptr);
    // The same begun, to be stepped a page a turn; null with *error when
    // refused at once. Until it ends the document is held for a page job.
    std::unique_ptr<RZPDFPaginationArtifacts::Conversion> begin(const RZHeaderFooterSettings &settings,
                                                                platform::Error *error = nullptr,
                                                                platform::Progress *progress = nullptr);
    static bool isStamping(const RZPDFDocument &document);

private:
    RZPDFDocument &m_document;
};
