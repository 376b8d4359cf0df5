/*
 * Builds check boxes and radio buttons as PDF widgets, reads and switches their state, and draws
 * their appearances as hand-written PDF operators. One name, the on state, ties the entries
 * together: it keys the drawn appearance, and it goes into V and AS when the button is switched
 * on. Setters store their entries first and then call appearanceChanged() or update(), because
 * update() reads everything back from the annotation. It returns at once unless ref()->stale is
 * set, and clears that mark when it runs.
 */
#include "kwpdf/KWPDFAnnotationWidgetButton.h"

#include "kwpdf/KWPDFAnnotationPrivate.h"
#include "kwpdf/KWPDFDocument.h"
#include "kwpdf/KWPDFPage.h"
#include "kwpdf/KWPDFPrivateDictionary.h"

#include <QtMath>

namespace {
const QByteArray styleKey = "RZ_Style";
const QByteArray captionKey = "RZ_Caption";
// The ZapfDingbats characters other readers use for the six marks.
const char styleChars[] = {'4', 'l', '8', 'u', 'n', 'H'};

// Fixed notation matters here: PDF numbers have no exponent form, so 0.00001 has to come out as
// 0.000 and not as 1e-05.
QByteArray n(double v)
{
    return QByteArray::number(v, 'f', 3);
}

QByteArray colorOp(const QColor &c, bool stroke)
{
    // The colour may be held in another model such as HSV or CMYK, while RG and rg take red, green
    // and blue from 0 to 1.
    const QColor rgb = c.toRgb();
    return n(rgb.redF()) + ' ' + n(rgb.greenF()) + ' ' + n(rgb.blueF()) + (stroke ? " RG\n" : " rg\n");
}

// A closed ellipse path through four Bezier curves.
QByteArray ellipse(double cx, double cy, double rx, double ry)
{
    // Distance of the control points from the axis, as a fraction of the radius, at which a Bezier
    // curve closely follows a quarter circle. With a radius of 10 they sit 5.523 away.
    const double k = 0.5523;
    return n(cx + rx) + ' ' + n(cy) + " m\n" + n(cx + rx) + ' ' + n(cy + ry * k) + ' ' + n(cx + rx * k) + ' ' + n(cy + ry)
           + ' ' + n(cx) + ' ' + n(cy + ry) + " c\n" + n(cx - rx * k) + ' ' + n(cy + ry) + ' ' + n(cx - rx) + ' '
           + n(cy + ry * k) + ' ' + n(cx - rx) + ' ' + n(cy) + " c\n" + n(cx - rx) + ' ' + n(cy - ry * k) + ' '
           + n(cx - rx * k) + ' ' + n(cy - ry) + ' ' + n(cx) + ' ' + n(cy - ry) + " c\n" + n(cx + rx * k) + ' '
           + n(cy - ry) + ' ' + n(cx + rx) + ' ' + n(cy - ry * k) + ' ' + n(cx + rx) + ' ' + n(cy) + " c\nh\n";
}

QByteArray polygon(const QList<QPointF> &points)
{
    QByteArray out;
    // The first point starts the path and the others draw lines to it. No paint operator is added,
    // so the caller appends its own, such as f.
    for (int i = 0; i < points.size(); ++i)
        out += n(points[i].x()) + ' ' + n(points[i].y()) + (i == 0 ? " m\n" : " l\n");
    return out + "h\n";
}

// The mark of a style drawn in a w x h box.
QByteArray markOps(quint8 style, double w, double h, const QColor &ink)
{
    // Marks scale with the shorter side and sit in the middle, so they keep their shape in an
    // oblong box. In a 40 x 20 box s is 20, and the circle has radius 5 around (20, 10).
    const double s = std::min(w, h);
    const double cx = w / 2, cy = h / 2;
    // Both colours are set because some marks are filled and others, the cross and the check, are
    // stroked.
    QByteArray ops = colorOp(ink, false) + colorOp(ink, true);
    switch (style) {
    case KWPDFAnnotationWidgetButton::StyleCircle:
        return ops + ellipse(cx, cy, s * 0.25, s * 0.25) + "f\n";
    case KWPDFAnnotationWidgetButton::StyleCross:
        return ops + n(s * 0.12) + " w 1 J\n" + n(cx - s * 0.28) + ' ' + n(cy - s * 0.28) + " m " + n(cx + s * 0.28) + ' '
               + n(cy + s * 0.28) + " l\n" + n(cx - s * 0.28) + ' ' + n(cy + s * 0.28) + " m " + n(cx + s * 0.28) + ' '
               + n(cy - s * 0.28) + " l S\n";
    case KWPDFAnnotationWidgetButton::StyleDiamond:
        return ops + polygon({{cx, cy + s * 0.32}, {cx + s * 0.32, cy}, {cx, cy - s * 0.32}, {cx - s * 0.32, cy}}) + "f\n";
    case KWPDFAnnotationWidgetButton::StyleSquare:
        return ops + n(cx - s * 0.25) + ' ' + n(cy - s * 0.25) + ' ' + n(s * 0.5) + ' ' + n(s * 0.5) + " re f\n";
    case KWPDFAnnotationWidgetButton::StyleStar: {
        QList<QPointF> star;
        // Ten points 36 degrees apart make five tips. Even steps lie on the outer radius and odd
        // ones on the inner, and starting at 90 degrees puts the first tip at the top, as y grows
        // upwards in PDF.
        for (int i = 0; i < 10; ++i) {
            const double r = (i % 2 ? 0.15 : 0.35) * s;
            const double a = qDegreesToRadians(90.0 + 36.0 * i);
            star.append(QPointF(cx + r * std::cos(a), cy + r * std::sin(a)));
        }
        return ops + polygon(star) + "f\n";
    }
    // The check mark, also used for a style that has no case above. In a 20 x 20 box it runs from
    // (4.4, 10) down to (8.4, 5.6) and up to (16, 15.2), with round caps and joins.
    default:
        return ops + n(s * 0.12) + " w 1 J 1 j\n" + n(cx - s * 0.28) + ' ' + n(cy) + " m " + n(cx - s * 0.08) + ' '
               + n(cy - s * 0.22) + " l " + n(cx + s * 0.3) + ' ' + n(cy + s * 0.26) + " l S\n";
    }
}
} // namespace

static KWPDFAnnotationWidgetButton::Ptr makeButton(const QString &name, const QRectF &frame, const QString &exportValue,
                                                   const std::shared_ptr<KWPDFPage> &page, bool radio, bool hasBorder,
                                                   quint8 style)
{
    auto a = KWPDFAnnotationAccess::make<KWPDFAnnotationWidgetButton>();
    // An on state needs a name, so an empty export value becomes Yes.
    const QString on = exportValue.isEmpty() ? QStringLiteral("Yes") : exportValue;
    // V and AS both start as Off, so a new button is off. The remainder keeps the style inside
    // styleChars: 7 is stored as 1. CA gives the same mark as a character for readers that draw it
    // themselves.
    KWPDFObject::Entries extra{{"V", KWPDFMakeName(QStringLiteral("Off"))},
                               {"AS", KWPDFMakeName(QStringLiteral("Off"))},
                               {styleKey, KWPDFMakeInteger(style % 6)},
                               {"RZ_Export", KWPDFMakeName(on)},
                               {"MK", KWPDFMakeDictionary({{"CA", KWPDFMakeString(QString(QChar(styleChars[style % 6])))},
                                                           {"BG", kwpdf::colorArray(Qt::white)}})}};
    // Bits 15 and 14 are the standard Radio and NoToggleToOff field flags. Without the first,
    // buttonType() would answer CheckBox.
    if (radio)
        extra.emplace_back("Ff", KWPDFMakeInteger((1 << 15) | (1 << 14)));
    // Annotation flag 4 is Print, and size 0 in DA means a font size chosen to fit the field. If
    // the annotation can't be created, the caller gets a null pointer.
    if (!KWPDFAnnotationAccess::createRaw(a.get(), "Widget", frame, page,
                                          KWPDFObject::Entries{{"FT", KWPDFMakeName(QStringLiteral("Btn"))},
                                                               {"T", KWPDFMakeString(name)},
                                                               {"F", KWPDFMakeInteger(4)},
                                                               {"DA", KWPDFMakeString(QStringLiteral("/ZaDb 0 Tf 0 g"))}}))
        return nullptr;
    for (const auto &[key, value] : extra)
        a->setObjectForKey(key, value);
    // The border has to be settled before update(), which takes its line width from hasBorder().
    a->setHasBorder(hasBorder);
    a->update();
    return a;
}

KWPDFAnnotationWidgetButton::Ptr KWPDFAnnotationWidgetButton::initCheckbox(const QString &name, const QRectF &frame,
                                                                          const QString &exportValue,
                                                                          const std::shared_ptr<KWPDFPage> &page,
                                                                          bool hasBorder, quint8 appearanceStyle)
{
    return makeButton(name, frame, exportValue, page, false, hasBorder, appearanceStyle);
}

KWPDFAnnotationWidgetButton::Ptr KWPDFAnnotationWidgetButton::initRadio(const QString &name, const QRectF &frame,
                                                                       const QString &exportValue,
                                                                       const std::shared_ptr<KWPDFPage> &page,
                                                                       quint8 appearanceStyle)
{
    return makeButton(name, frame, exportValue, page, true, true, appearanceStyle);
}

int KWPDFAnnotationWidgetButton::buttonType() const
{
    // Flag positions count from 1, hence the shift by one less. The push button flag is tested
    // first and wins over the radio flag; with neither set the field is a check box.
    const int ff = fieldFlags();
    if (ff & (1 << (FieldPushButton - 1)))
        return PushButton;
    if (ff & (1 << (FieldRadio - 1)))
        return RadioButton;
    return CheckBox;
}

bool KWPDFAnnotationWidgetButton::isSubmitButton() const
{
    return false;
}

QString KWPDFAnnotationWidgetButton::exportValue() const
{
    // The name of the on state.
    for (const char *which : {"N", "D"}) {
        // The keys of the drawn appearance come before the stored name, since AS has to match one
        // of them for the mark to show. The first key other than Off is taken, from N if it has
        // one and else from D.
        const KWPDFObject states = appearance().objectForKey(which).resolved();
        for (const auto &[key, value] : states.entries())
            if (key != "Off")
                return QString::fromUtf8(key);
    }
    // With no on state drawn yet, the name stored at creation or by setExportValue() serves, and
    // Yes if that is empty.
    const QString stored = objectForKey("RZ_Export").stringValue();
    return stored.isEmpty() ? QStringLiteral("Yes") : stored;
}

void KWPDFAnnotationWidgetButton::setExportValue(const QString &value)
{
    // Off is the key of the off appearance, so an on state of that name could not be told apart
    // from it.
    if (value.isEmpty() || value == QLatin1String("Off"))
        return;
    // Read before anything changes, to know below whether V and AS must be renamed too.
    const bool on = isOn();
    // The old appearance has to go before update() runs. exportValue() looks at its keys first, so
    // the new drawing would otherwise be filed under the old name again.
    setObjectForKey("RZ_Export", KWPDFMakeName(value));
    // Appearances are drawn under the new state name.
    setAppearance(KWPDFObject());
    appearanceChanged();
    update();
    // A button that is on must stay on under its new name. After renaming Yes to Agree, an AS
    // still saying Yes would match no appearance.
    if (on) {
        setFieldEntry("V", KWPDFMakeName(value));
        setObjectForKey("AS", KWPDFMakeName(value));
    }
}

bool KWPDFAnnotationWidgetButton::isOn() const
{
    // AS belongs to this widget, while the field value is shared, so each button of a radio group
    // answers for itself. A missing AS counts as off.
    const QByteArray as = objectForKey("AS").nameValue();
    return !as.isEmpty() && as != "Off";
}

bool KWPDFAnnotationWidgetButton::toggleState()
{
    const int type = buttonType();
    if (type == PushButton)
        return false;
    const bool on = isOn();
    // A radio button is left by choosing another one, so clicking it while it is on changes
    // nothing.
    if (on && type == RadioButton)
        return false;
    const QString state = on ? QStringLiteral("Off") : exportValue();
    // The field's other widgets (a radio group's other buttons) follow.
    setFieldValue(KWPDFMakeName(state));
    return true;
}

quint8 KWPDFAnnotationWidgetButton::appearanceStyle() const
{
    // The style is looked for in three places: the stored number, then the mark character in CA,
    // then the default for the button type. Numbers outside 0 to 5 are passed over.
    const KWPDFObject s = objectForKey(styleKey);
    if (s.objectType() == KWPDFObject::Integer && s.integerValue() >= 0 && s.integerValue() < 6)
        return quint8(s.integerValue());
    // A CA of exactly one known character gives its position in styleChars, so "l" gives 1,
    // StyleCircle.
    const QByteArray ca = mkEntry("CA").rawStringValue();
    for (int i = 0; i < 6; ++i)
        if (ca.size() == 1 && ca[0] == styleChars[i])
            return quint8(i);
    return buttonType() == RadioButton ? StyleCircle : StyleCheck;
}

void KWPDFAnnotationWidgetButton::setAppearanceStyle(quint8 style)
{
    style %= 6;
    setObjectForKey(styleKey, KWPDFMakeInteger(style));
    // In a push button CA is the caption, and writing a mark character there would overwrite it.
    if (buttonType() != PushButton)
        setMkEntry("CA", KWPDFMakeString(QString(QChar(styleChars[style]))));
    appearanceChanged();
    update();
}

void KWPDFAnnotationWidgetButton::setHasBorderAndRedraw(bool border)
{
    setHasBorder(border);
    update();
}

QString KWPDFAnnotationWidgetButton::title() const
{
    // Check boxes and radio buttons use CA for their mark character, so their caption lives under
    // a key of its own.
    if (buttonType() == PushButton)
        return mkEntry("CA").stringValue();
    return objectForKey(captionKey).stringValue();
}

void KWPDFAnnotationWidgetButton::setTitle(const QString &title)
{
    if (buttonType() == PushButton)
        setMkEntry("CA", KWPDFMakeString(title));
    else
        setObjectForKey(captionKey, title.isEmpty() ? KWPDFObject() : KWPDFMakeString(title));
    appearanceChanged();
}

QByteArray KWPDFAnnotationWidgetButton::pdfDataForButton() const
{
    return pdfDataForAppearance(QStringLiteral("N"));
}

QByteArray KWPDFAnnotationWidgetButton::PDFDataOfAppearanceForIconOfSize(const QSizeF &size, quint8 buttonStyle)
{
    if (size.isEmpty())
        return {};
    auto doc = KWPDFDocument::emptyDocument();
    // The page is made exactly as large as the icon, so the mark fills it without any scaling.
    auto page = doc ? doc->insertBlankPage(0, size) : nullptr;
    if (!page)
        return {};
    const QByteArray ops = "q\n" + markOps(buttonStyle % 6, size.width(), size.height(), Qt::black) + "Q\n";
    KWPDFObject dict = page->pageDictionary();
    // The stream goes in as a new object first, because its number is needed for the page's
    // Contents reference. Then the page dictionary is written back under its own number; a failure
    // of either gives empty data.
    const int contents = doc->setObject(KWPDFMakeStream({}, ops), 0);
    dict.addEntriesFromDictionary({{"Contents", KWPDFMakeReference(contents)}}, {});
    if (contents <= 0 || doc->setObject(dict, page->pageObjectNumber()) <= 0)
        return {};
    return doc->dataRepresentationForUpdatedDocument();
}

void KWPDFAnnotationWidgetButton::update()
{
    if (!ref()->stale)
        return;
    ref()->stale = false;
    const QSizeF size = rect().size();
    if (size.isEmpty())
        return;
    const double w = size.width(), h = size.height();
    const bool radio = buttonType() == RadioButton;
    const QColor border = color();
    const QColor background = fillColor();
    // Without a border the width is 0, which also removes the inset below.
    const double width = hasBorder() ? strokeWidth() : 0;
    QColor ink = textColor();
    if (!ink.isValid())
        ink = Qt::black;

    QByteArray frame = "q\n";
    // A PDF stroke lies half on each side of its path, so the path moves in by half the width. A
    // border of 2 in a 20 x 20 box is drawn as 1 1 18 18 and its outer edge meets the box.
    const double inset = width / 2;
    if (background.isValid()) {
        frame += colorOp(background, false);
        frame += radio ? ellipse(w / 2, h / 2, w / 2 - inset, h / 2 - inset) + "f\n"
                       : "0 0 " + n(w) + ' ' + n(h) + " re f\n";
    }
    if (border.isValid() && width > 0) {
        frame += colorOp(border, true) + n(width) + " w\n";
        frame += radio ? ellipse(w / 2, h / 2, w / 2 - inset, h / 2 - inset) + "S\n"
                       : n(inset) + ' ' + n(inset) + ' ' + n(w - width) + ' ' + n(h - width) + " re S\n";
    }
    frame += "Q\n";
    // The on appearance is the frame with the mark or caption on top. The frame alone serves as
    // the off appearance further down.
    QByteArray onOps = frame;
    if (buttonType() == PushButton) {
        // A caption in Helvetica, centred.
        QByteArray caption;
        // The caption is written one byte per character, so control characters and those from 256
        // up become question marks.
        for (QChar c : title())
            caption += (c.unicode() < 256 && c.unicode() >= 32) ? char(c.unicode()) : '?';
        // Backslashes are escaped first; done last, this would double the ones just put before the
        // parentheses.
        caption.replace('\\', "\\\\").replace('(', "\\(").replace(')', "\\)");
        // The text is at most 12 high and its width is estimated at half the font size per
        // character. "Send" in a 72 x 24 button gets size 12 and starts at (72 - 24) / 2 = 24.
        const double fs = std::min(12.0, h * 0.6);
        const double tx = std::max(2.0, (w - 0.5 * fs * caption.size()) / 2);
        onOps += "BT /Helv " + n(fs) + " Tf " + colorOp(ink, false) + n(tx) + ' ' + n((h - fs * 0.7) / 2) + " Td ("
                 + caption + ") Tj ET\n";
    } else {
        onOps += "q\n" + markOps(appearanceStyle(), w, h, ink) + "Q\n";
    }
    const bool ok = kwpdf::withAnnotation(this, false, [&](const kwpdf::AnnotationContext &c) {
        // Both streams share this form dictionary. Its BBox starts at 0, 0 to match the operators,
        // and Helv is the font name the caption refers to.
        const KWPDFObject::Entries form{
            {"Type", KWPDFMakeName(QStringLiteral("XObject"))},
            {"Subtype", KWPDFMakeName(QStringLiteral("Form"))},
            {"BBox", kwpdf::rectArray(QRectF(0, 0, w, h))},
            {"Resources",
             KWPDFMakeDictionary({{"Font", KWPDFMakeDictionary({{"Helv", KWPDFMakeDictionary({
                                                                     {"Type", KWPDFMakeName(QStringLiteral("Font"))},
                                                                     {"Subtype", KWPDFMakeName(QStringLiteral("Type1"))},
                                                                     {"BaseFont", KWPDFMakeName(QStringLiteral("Helvetica"))},
                                                                     {"Encoding", KWPDFMakeName(QStringLiteral("WinAnsiEncoding"))},
                                                                 })}})}})}};
        const int on = c.d->put(KWPDFMakeStream(form, onOps), 0);
        if (on <= 0)
            return false;
        // A push button has no states, so N is the single stream and no off appearance is stored.
        if (buttonType() == PushButton)
            return c.d->putKey(c.number, "AP", KWPDFMakeDictionary({{"N", KWPDFMakeReference(on)}}));
        const int off = c.d->put(KWPDFMakeStream(form, frame), 0);
        if (off <= 0)
            return false;
        // The name must be the one AS takes when the button is on. With Yes the dictionary becomes
        // Yes for the marked stream and Off for the bare frame, and N and D share it, so a pressed
        // button looks the same.
        const QByteArray state = exportValue().toUtf8();
        const KWPDFObject states = KWPDFMakeDictionary({{state, KWPDFMakeReference(on)}, {"Off", KWPDFMakeReference(off)}});
        return c.d->putKey(c.number, "AP", KWPDFMakeDictionary({{"N", states}, {"D", states}}));
    });
    // The change is reported only if the streams and the AP entry were stored.
    if (ok)
        changed();
}
