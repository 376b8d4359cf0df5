/*
 * Lets the colour command recolour the selected annotations. Whether the command is enabled,
 * whether the responder answers for it and what it changes all come from selectedAnnotations(), so
 * the three agree.
 */
#include "editing/RZPDFDocDisplayAnnotationStyle.h"

#include "model/RZPDFDocument.h"
#include "model/imprints/RZPDFAnnotationInk.h"
#include "view/RZPDFDocDisplay.h"
#include "view/RZPDFDocDisplaySelection.h"

#include <QColorDialog>

RZPDFDocDisplayAnnotationStyle::RZPDFDocDisplayAnnotationStyle(RZPDFDocDisplay &view) : QObject(&view), m_view(view)
{
    addCommand(QStringLiteral("orderFrontColorPanel:"),
               {[this](QAction *) { chooseColor(); },
                [this](platform::ActionState &s) { s.enabled = !selectedAnnotations().empty(); }});
}

RZPDFImprintList RZPDFDocDisplayAnnotationStyle::selectedAnnotations() const
{
    RZPDFImprintList found;
    // An object counts if it reports a valid colour; ink annotations count even without one.
    for (const auto &object : m_view.selection().selection())
        if (valueOf(*object, Property::Color).isValid() || dynamic_cast<RZPDFAnnotationInk *>(object.get()))
            found.push_back(object);
    return found;
}

void RZPDFDocDisplayAnnotationStyle::chooseColor()
{
    // Taken before the dialog opens, so the chosen colour goes to the objects selected at that
    // moment.
    const RZPDFImprintList objects = selectedAnnotations();
    RZPDFDocument *document = m_view.document();
    if (objects.empty() || !document)
        return;
    const QColor color = QColorDialog::getColor(objects.front()->color(), &m_view, QString(),
                                                QColorDialog::ShowAlphaChannel);
    // Cancelling the dialog returns an invalid colour, and then nothing is written.
    if (color.isValid())
        setProperty(*document, objects, Property::Color, color, QStringLiteral("Color"));
}

bool RZPDFDocDisplayAnnotationStyle::respondsTo(const QString &selector) const
{
    if (selector == QLatin1String("orderFrontColorPanel:"))
        return !selectedAnnotations().empty();
    // Other selectors are left to the base class.
    return Responder::respondsTo(selector);
}
