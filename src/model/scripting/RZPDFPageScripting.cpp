/*
 * Carries out what a script asks of one page: listing, adding and removing its objects, turning
 * it, and reading its size and text. A script's object numbers skip the run of image proxies at
 * the front of the page's imprint list, so inserting and removing both convert between the two
 * countings. Inserting, removing and turning ask RZPDFDocumentScripting for permission first when
 * the page has a document, and report a change to that document only once the work is done.
 * Refusals come back as false or null with a script error filled in.
 */
#include "model/scripting/RZPDFPageScripting.h"

#include "foundation/RZLocalizedString.h"
#include "kwpdf/KWPDFAnnotationLink.h"
#include "kwpdf/KWPDFAnnotationText.h"
#include "kwpdf/KWPDFAnnotationWidgetButton.h"
#include "kwpdf/KWPDFPage.h"
#include "model/RZPDFDocument.h"
#include "model/RZPDFDocumentExport.h"
#include "model/scripting/RZPDFDocumentScripting.h"
#include "model/RZPDFPage.h"
#include "model/edits/RZPDFPageRotation.h"
#include "model/imprints/RZPDFImprint.h"
#include "model/imprints/RZPDFTextImprint.h"
#include "platform/FileKind.h"

#include <QColor>
#include <QImageReader>
#include <QTextDocument>

#include <cmath>

using platform::Error;

namespace {

// A field name made of `base` and the first number no field of the
// document has yet.
QString newFieldName(const RZPDFPage &page, const QString &base)
{
    // The names are read once, and a page without a document has none, so it gets `base` followed
    // by 1. With Checkbox1 and Checkbox3 taken, the result is Checkbox2: gaps are filled before
    // the numbers grow.
    const QStringList names = page.document() ? page.document()->widgetNames() : QStringList();
    for (int n = 1;; ++n) {
        const QString name = base + QString::number(n);
        if (!names.contains(name))
            return name;
    }
}

} // namespace

// Matches without regard to case, so "CheckBox" and "checkbox" give the same kind. On an unknown
// name `kind` is left as it was, so callers must look at the result before using it.
bool RZPDFPageScripting::kindFromName(const QString &name, NewKind *kind)
{
    static const std::pair<const char *, NewKind> names[] = {
        {"text", NewKind::Text},  {"image", NewKind::Image}, {"checkbox", NewKind::CheckBox},
        {"radio", NewKind::RadioButton}, {"note", NewKind::Note}, {"link", NewKind::Link}};
    for (const auto &[text, value] : names) {
        if (name.compare(QLatin1String(text), Qt::CaseInsensitive) == 0) {
            *kind = value;
            return true;
        }
    }
    return false;
}

RZPDFPageScripting::RZPDFPageScripting(RZPDFPage &page) : m_page(page) {}

// Called after a change has succeeded, never before, so a refused call leaves the document's
// change count alone. A page without a document has nothing to record.
void RZPDFPageScripting::markChanged()
{
    if (RZPDFDocument *document = m_page.document())
        document->updateChangeCount(platform::Document::ChangeDone);
}

// Counts only the unbroken run of proxies at the start of the list. The other methods use this
// count as the offset between a script's index and the page's own, which holds only while proxies
// stay in front.
int RZPDFPageScripting::imageProxyCount()
{
    // Must come before the list is read, so that the count describes the list as it stands after
    // this call.
    m_page.processEmbeddedImages();
    int count = 0;
    for (const RZPDFImprintPtr &imprint : m_page.imprints()) {
        if (imprint->kind() != RZPDFImprint::Kind::ProxyImage)
            break;
        ++count;
    }
    return count;
}

// The objects a script sees, in page order; index 0 is the first imprint after the proxies. The
// result is a separate vector, so removing an imprint from the page does not disturb a list
// already fetched.
std::vector<RZPDFImprintPtr> RZPDFPageScripting::imprintsViaScript()
{
    const int proxies = imageProxyCount();
    const RZPDFImprintList all = m_page.imprints();
    return std::vector<RZPDFImprintPtr>(all.begin() + std::min<size_t>(size_t(proxies), all.size()), all.end());
}

// Builds the object but neither places it nor adds it to the page; insertInImprintsViaScript does
// both. A null result may come without an error when one of the factories yields nothing, and the
// caller then supplies a general one.
RZPDFImprintPtr RZPDFPageScripting::makeImprint(const NewObject &object, Error *error)
{
    // Tested once for all kinds, although only the annotation kinds pass the engine page on.
    const RZPDFPage::EnginePage engine = m_page.pdfPage();
    if (!engine) {
        Error::assign(error, RZPDFDocumentScripting::scriptError(RZPDFDocumentScripting::ScriptParameterError,
                                                                 RZLocalizedString(QStringLiteral("The page has no contents."))));
        return nullptr;
    }
    switch (object.kind) {
    case NewKind::Text: {
        QTextDocument text;
        text.setDefaultFont(RZPDFPage::defaultFont());
        text.setPlainText(object.text.isEmpty() ? RZLocalizedString(QStringLiteral("LedrinTextImprintText"))
                                                : object.text);
        return RZPDFTextImprint::imprintWithTextStorage(&text, &m_page);
    }
    case NewKind::Image: {
        // Only a regular file is read: a FIFO would hold the call until
        // something writes to it.
        if (const QString refused = platform::FileKind::refusal(object.path, false); !refused.isEmpty()) {
            Error::assign(error, RZPDFDocumentScripting::scriptError(RZPDFDocumentScripting::ScriptParameterError,
                                                                     refused));
            return nullptr;
        }
        QImageReader reader(object.path);
        // Applies the orientation stored in the image's metadata, so a photo taken sideways comes
        // in upright.
        reader.setAutoTransform(true);
        const QImage image = reader.read();
        if (image.isNull()) {
            Error::assign(error, RZPDFDocumentScripting::scriptError(
                                     RZPDFDocumentScripting::ScriptParameterError,
                                     RZLocalizedString(QStringLiteral("The image file could not be read."))));
            return nullptr;
        }
        return RZPDFImprint::imprintWithImageRep(image, &m_page);
    }
    case NewKind::CheckBox:
        return RZPDFPage::wrapperForAnnotation(
            KWPDFAnnotationWidgetButton::initCheckbox(newFieldName(m_page, QStringLiteral("Checkbox")),
                                                      QRectF(0, 0, 24, 24), QStringLiteral("TRUE"), engine, true),
            &m_page);
    case NewKind::RadioButton:
        return RZPDFPage::wrapperForAnnotation(
            KWPDFAnnotationWidgetButton::initRadio(newFieldName(m_page, QStringLiteral("Radio")),
                                                   QRectF(0, 0, 24, 24), QStringLiteral("TRUE"), engine),
            &m_page);
    case NewKind::Note: {
        const QString note = RZLocalizedString(QStringLiteral("Note"));
        return RZPDFPage::wrapperForAnnotation(
            KWPDFAnnotationText::annotationWithContents(note, QRectF(100, 100, 200, 200), note, engine,
                                                        QRectF(100, 100, 20, 18), QColor(Qt::yellow)),
            &m_page);
    }
    // Begins with a null rectangle and an empty address; a width and height given by the script
    // are applied later, on insertion.
    case NewKind::Link:
        return RZPDFPage::wrapperForAnnotation(
            KWPDFAnnotationLink::annotationWithRectDestinationURL(QRectF(), QString(), engine), &m_page);
    }
    return nullptr;
}

// Accepts both ends of the range and negative places. Infinity and NaN are refused.
bool RZPDFPageScripting::checkPlace(double value, Error *error)
{
    if (std::isfinite(value) && std::abs(value) <= LargestExtent)
        return true;
    Error::assign(error, RZPDFDocumentScripting::scriptError(
                             RZPDFDocumentScripting::ScriptParameterError,
                             RZLocalizedString(QStringLiteral("A page object's place must be a number from -14400 "
                                                              "to 14400 points."))));
    return false;
}

// With `zeroKeeps`, 0 passes as "not given" and the object keeps its own size; without it, 0 is
// refused like any other value below SmallestExtent. NaN fails every comparison here and so is
// refused too.
bool RZPDFPageScripting::checkSize(double value, bool zeroKeeps, Error *error)
{
    if ((zeroKeeps && value == 0) || (value >= SmallestExtent && value <= LargestExtent))
        return true;
    Error::assign(error, RZPDFDocumentScripting::scriptError(
                             RZPDFDocumentScripting::ScriptParameterError,
                             RZLocalizedString(QStringLiteral("A page object's width and height must be numbers "
                                                              "from 1 to 14400 points."))));
    return false;
}

// Unlike a size, a line's step may be zero or negative, since a line can run in either direction.
// NaN needs no test of its own because the comparison is false for it.
bool RZPDFPageScripting::checkLineStep(double value, Error *error)
{
    if (std::abs(value) <= LargestExtent)
        return true;
    Error::assign(error, RZPDFDocumentScripting::scriptError(
                             RZPDFDocumentScripting::ScriptParameterError,
                             RZLocalizedString(QStringLiteral("A line's width and height must be numbers from "
                                                              "-14400 to 14400 points."))));
    return false;
}

// Judges by the page the imprint is on now. An imprint without a page, or on a page without a
// document, may be changed freely, as there are no permissions to ask.
bool RZPDFPageScripting::mayChangeObject(const RZPDFImprint &imprint, Error *error)
{
    const RZPDFPagePtr page = imprint.page();
    RZPDFDocument *document = page ? page->document() : nullptr;
    using Change = RZPDFDocumentScripting::Change;
    return !document
        || RZPDFDocumentScripting(*document).mayChange(imprint.isAnnotation() ? Change::Annotation : Change::Content,
                                                       error);
}

// Everything that can be refused from the arguments alone is checked before the object is made.
// `index` counts as scripts do, and -1 means after the last object.
RZPDFImprintPtr RZPDFPageScripting::insertInImprintsViaScript(const NewObject &object, int index, Error *error)
{
    // What the window's tool for the kind needs.
    using Change = RZPDFDocumentScripting::Change;
    const Change change = object.kind == NewKind::Text || object.kind == NewKind::Image ? Change::Content
                          : object.kind == NewKind::Note                                ? Change::Note
                                                                                        : Change::Annotation;
    if (RZPDFDocument *document = m_page.document(); document && !RZPDFDocumentScripting(*document).mayChange(change, error))
        return nullptr;
    const int proxies = imageProxyCount();
    if (!checkPlace(object.xPosition, error) || !checkPlace(object.yPosition, error)
        || !checkSize(object.width, true, error) || !checkSize(object.height, true, error))
        return nullptr;
    // The index just past the last object is allowed and appends. With 5 imprints of which 3 are
    // proxies, -1 to 2 are accepted.
    if (index < -1 || index > int(m_page.imprints().size()) - proxies) {
        Error::assign(error, RZPDFDocumentScripting::scriptError(
                                 RZPDFDocumentScripting::ScriptNoSuchObjectError,
                                 RZLocalizedString(QStringLiteral("There is no such place among the page's "
                                                                  "objects."))));
        return nullptr;
    }
    const RZPDFImprintPtr imprint = makeImprint(object, error);
    if (!imprint) {
        // Keeps a more exact error from makeImprint, such as an unreadable image file, and fills
        // in this one only if none was set.
        if (error && error->isNull())
            Error::assign(error, RZPDFDocumentScripting::scriptError(
                                     RZPDFDocumentScripting::ScriptParameterError,
                                     RZLocalizedString(QStringLiteral("The object could not be made."))));
        return nullptr;
    }
    imprint->stillBeingInitialized();
    imprint->setPageWithoutRedraw(&m_page);
    // A new object starts at the page origin at its default size, fitted to
    // the page; a note keeps its own place.
    if (object.kind != NewKind::Note) {
        const QSizeF size = imprint->drawnBounds().size();
        imprint->setRectControlPointsOrigin(QPointF(0, 0), QPointF(size.width(), size.height()), 0);
        // Comes before the script's own values are applied, so this fitting does not shrink a size
        // the script asked for.
        imprint->sizeToFit(m_page.bounds());
    }
    // Zero stands for "not given" in each of the four values. With x 10 and width 50 given, and
    // the object's own y 0 and height 24, the corners become (10, 0) and (60, 24).
    if (object.xPosition != 0 || object.yPosition != 0 || object.width != 0 || object.height != 0) {
        const float x = object.xPosition != 0 ? object.xPosition : imprint->xPosition();
        const float y = object.yPosition != 0 ? object.yPosition : imprint->yPosition();
        const float w = object.width != 0 ? object.width : imprint->width();
        const float h = object.height != 0 ? object.height : imprint->height();
        imprint->setRectControlPointsOrigin(QPointF(x, y), QPointF(x + w, y + h), 0);
    }
    imprint->doneInitialization();
    const int count = int(m_page.imprints().size());
    // Turns the script's index into the page's: with 3 proxies, index 1 becomes 4. The minimum
    // keeps the place within the list as it is now.
    const int at = index < 0 ? count : std::min(count, index + proxies);
    if (!m_page.insertImprint(imprint, at)) {
        Error::assign(error, RZPDFDocumentScripting::scriptError(
                                 RZPDFDocumentScripting::ScriptParameterError,
                                 RZLocalizedString(QStringLiteral("The object could not be placed on the page."))));
        return nullptr;
    }
    markChanged();
    return imprint;
}

bool RZPDFPageScripting::removeFromImprintsViaScriptAtIndex(int index, Error *error)
{
    const std::vector<RZPDFImprintPtr> listed = imprintsViaScript();
    // The range is tested first because the permission depends on the object itself. A permission
    // refusal returns here with its own error, so the "no such object" error below does not
    // replace it.
    if (index >= 0 && index < int(listed.size()) && !mayChangeObject(*listed[size_t(index)], error))
        return false;
    if (index < 0 || index >= int(listed.size()) || !m_page.removeImprint(listed[size_t(index)])) {
        Error::assign(error, RZPDFDocumentScripting::scriptError(
                                 RZPDFDocumentScripting::ScriptNoSuchObjectError,
                                 RZLocalizedString(QStringLiteral("There is no such page object."))));
        return false;
    }
    markChanged();
    return true;
}

float RZPDFPageScripting::width() const
{
    return float(m_page.bounds().width());
}

float RZPDFPageScripting::height() const
{
    return float(m_page.bounds().height());
}

// The remainder of a negative number is negative in C++, hence the added 360: a sum of -90 gives
// 270, and 450 gives 90.
float RZPDFPageScripting::rotationFromScript() const
{
    // The engine keeps no rotation for the turns applied to the content.
    return float(((m_page.rotationAngle() + m_page.appliedRotation()) % 360 + 360) % 360);
}

bool RZPDFPageScripting::setRotationFromScript(double degrees, Error *error)
{
    if (RZPDFDocument *document = m_page.document();
        document && !RZPDFDocumentScripting(*document).mayChange(RZPDFDocumentScripting::Change::Pages, error))
        return false;
    // Fractions are dropped before the test, so 90.7 counts as 90, while 45 is refused.
    const double turn = std::fmod(std::trunc(degrees), 360);
    // Written as a negated condition so that NaN, which fails every comparison, is refused. The
    // limit lets a full turn of 360 through, which becomes 0.
    if (!(std::abs(degrees) < 361 && std::fmod(turn, 90) == 0)) {
        Error::assign(error, RZPDFDocumentScripting::scriptError(
                                 RZPDFDocumentScripting::ScriptParameterError,
                                 RZLocalizedString(QStringLiteral("A page turns in quarter turns only: 0, 90, "
                                                                  "180 or 270 degrees."))));
        return false;
    }
    // `turn` lies between -270 and 270 here, so adding 360 makes it positive: -90 becomes 270.
    const int target = (int(turn) + 360) % 360;
    const int current = int(rotationFromScript());
    RZPDFDocument *document = m_page.document();
    const int index = document ? document->indexOfPage(&m_page) : -1;
    // The turn handed over is current minus target and may be negative: from 90 to 180 it is -90.
    if (index >= 0 && target != current)
        RZPDFPageRotation(*document).rotatePages({index}, current - target);
    else
        m_page.setRotationAngle(target);
    markChanged();
    return true;
}

QString RZPDFPageScripting::plainText() const
{
    // The export works on a list of shared page pointers, so this page is passed as a list of one.
    // The page must be owned by a shared pointer, or the entry is null.
    return RZPDFDocumentExport::plainText({m_page.weak_from_this().lock()});
}

QByteArray RZPDFPageScripting::richText() const
{
    return RZPDFDocumentExport::richTextData({m_page.weak_from_this().lock()});
}
