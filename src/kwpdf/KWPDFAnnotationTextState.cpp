/*
 * Takes a copy of an annotation's entries and drawing flags so that its text can be replaced for a
 * while and put back later. The order is of(), then replaceText(), then restore() on the same
 * annotation. Restoring works on the difference between the two sets of entries, so those that did
 * not change are not written again.
 */
#include "kwpdf/KWPDFAnnotationTextState.h"

#include "kwpdf/KWPDFAnnotation.h"
#include "kwpdf/KWPDFAnnotationPrivate.h"

#include <algorithm>

KWPDFAnnotationTextState KWPDFAnnotationTextState::of(const KWPDFAnnotation &annotation)
{
    KWPDFAnnotationTextState state;
    state.m_entries = annotation.annotDict().entries();
    state.m_stale = annotation.ref()->stale;
    state.m_drawnByApplication = annotation.ref()->drawnByApplication;
    return state;
}

void KWPDFAnnotationTextState::restore(KWPDFAnnotation &annotation) const
{
    // Copied before the first write, so both loops compare against the same state while the
    // annotation changes.
    const KWPDFObject::Entries now = annotation.annotDict().entries();
    const auto find = [](const KWPDFObject::Entries &entries, const QByteArray &key) {
        return std::find_if(entries.begin(), entries.end(), [&](const auto &entry) { return entry.first == key; });
    };
    // Setting an invalid object removes the key.
    for (const auto &entry : now)
        if (find(m_entries, entry.first) == m_entries.end())
            annotation.setObjectForKey(entry.first, KWPDFObject());
    for (const auto &entry : m_entries) {
        const auto it = find(now, entry.first);
        if (it == now.end() || !(it->second == entry.second))
            annotation.setObjectForKey(entry.first, entry.second);
    }
    // Set after the entries, so the flags end up as taken whatever the writes above did to them.
    annotation.ref()->stale = m_stale;
    annotation.ref()->drawnByApplication = m_drawnByApplication;
    KWPDFAnnotationAccess::forgetDestination(annotation);
}

void KWPDFAnnotationTextState::replaceText(KWPDFAnnotation &annotation, const QString &text)
{
    annotation.setObjectForKey("RC", KWPDFObject());
    if (annotation.annotationType() != KWPDFAnnotation::FreeText) {
        annotation.setObjectForKey("Contents", KWPDFMakeString(text));
        return;
    }
    // Without an appearance the engine makes a new one rather than
    // rewriting the stream the old one is in.
    annotation.setObjectForKey("AP", KWPDFObject());
    // Cleared before the update, so that the engine does the drawing.
    annotation.ref()->drawnByApplication = false;
    annotation.setContents(text);
    annotation.update();
}
