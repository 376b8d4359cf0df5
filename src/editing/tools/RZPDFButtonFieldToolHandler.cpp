/*
 * Creates check boxes and radio buttons and places a text label next to them. make() builds the
 * widget for the chosen kind with its stored mark style; once the drag or click is over, finish()
 * makes it square, works out on which side a label fits, and inserts both. When no label can be
 * made, the button goes in alone.
 */
#include "editing/tools/RZPDFButtonFieldToolHandler.h"

#include "editing/RZPDFDocDisplayInsertion.h"
#include "editing/RZPDFDocDisplayObjectFactory.h"
#include "editing/tools/RZPDFTextBoxToolHandler.h"
#include "kwpdf/KWPDFAnnotationWidgetButton.h"
#include "model/imprints/RZPDFAnnotationWidgetButton.h"
#include "model/imprints/RZPDFTextImprint.h"
#include "platform/UserDefaults.h"
#include "view/RZPDFDocDisplay.h"

#include <algorithm>

namespace {

// The mark style the properties panel last chose for new buttons of a kind.
quint8 newButtonStyle(const QString &key, quint8 fallback)
{
    const QVariant stored = platform::UserDefaults::standardUserDefaults().objectForKey(key);
    bool ok = false;
    const int style = stored.toInt(&ok);
    // An unset or non-numeric value leaves ok false. The range is checked on the int, before the
    // cast, since 258 would turn into 2 as a quint8.
    return ok && style >= KWPDFAnnotationWidgetButton::StyleCheck && style <= KWPDFAnnotationWidgetButton::StyleStar
        ? quint8(style)
        : fallback;
}

} // namespace

bool RZPDFButtonFieldToolHandler::grabs(const RZPDFImprint &imprint) const
{
    // m_button plays no part: both tools take whatever is of this class.
    return dynamic_cast<const RZPDFAnnotationWidgetButton *>(&imprint) != nullptr;
}

RZPDFImprintPtr RZPDFButtonFieldToolHandler::make(const RZPDFPagePtr &page, const QPointF &origin)
{
    if (m_button == Button::CheckBox)
        return wrap(KWPDFAnnotationWidgetButton::initCheckbox(
                        newFieldName("Checkbox"), QRectF(0, 0, 24, 24), QStringLiteral("YES"), page->pdfPage(), true,
                        newButtonStyle(QStringLiteral("CheckboxStyle"), KWPDFAnnotationWidgetButton::StyleCheck)),
                    page, origin);
    const QString own = newFieldName("Radio");
    return wrap(KWPDFAnnotationWidgetButton::initRadio(
                    own, QRectF(0, 0, 24, 24), own, page->pdfPage(),
                    newButtonStyle(QStringLiteral("RadioStyle"), KWPDFAnnotationWidgetButton::StyleCircle)),
                page, origin);
}

void RZPDFButtonFieldToolHandler::finish(const RZPDFImprintPtr &button, bool, bool)
{
    const RZPDFPagePtr page = m_view.editingPage();
    // A square, with its label beside it.
    const double w = button->width(), h = button->height();
    // Uses the width from before setWidth(): a 200 by 20 drag leaves 180 for gap and label, while
    // a 16 by 16 click gets the minimum of 84.
    const double labelWidth = std::max(minimumLabelWidth, w - h);
    button->setWidth(float(h));
    const auto label = page ? RZPDFTextBoxToolHandler::defaultTextBox(*page) : nullptr;
    if (!label) {
        insert(button);
        return;
    }
    // Read after setWidth(), so that the label is placed against the squared button.
    const std::vector<QPointF> &points = button->controlPoints();
    const double left = std::min(points[0].x(), points[2].x()), right = std::max(points[0].x(), points[2].x());
    // The label goes right of the button; where the page ends too soon, left
    // of it; with room for it on neither side, on the roomier one, as wide
    // as the page lets it be.
    const double roomRight = page->bounds().width() - (right + 4), roomLeft = left - 4;
    const double width = labelWidth - 4;
    // On a page 612 wide, a button from 540 to 560 with a label width of 80 has 48 free on the
    // right and 536 on the left, so the label runs from 456 to 536.
    const bool onLeft = roomRight < width && roomLeft > roomRight;
    const double from = onLeft ? std::max(0.0, left - 4 - width) : right + 4;
    // The lower limit of 1 keeps the label's width above zero even when the button reaches the
    // page's right edge.
    const double to = onLeft ? left - 4 : right + 4 + std::max(std::min(width, roomRight), 1.0);
    label->setRectControlPointsOrigin(QPointF(from, points[0].y()), QPointF(to, points[2].y()), 0);
    label->normalizeRectangle();
    RZPDFDocDisplayObjectFactory::of(m_view).setCurrentPropertiesInImprint(*label);
    RZPDFDocDisplayInsertion::of(m_view).addItems(RZPDFImprintList{button, label});
}
