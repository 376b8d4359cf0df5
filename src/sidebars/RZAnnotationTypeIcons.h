#pragma once

#include <QIcon>

// The kind icons of the annotation list: one per annotation type (the
// engine's type codes, which number the PDF subtypes in the standard's
// order) and one for text objects. The types that tools make share their
// tool's picture; text markups and stamps have their own. Types without
// an icon get an empty one. Main thread only.
class RZAnnotationTypeIcons {
public:
    static QIcon iconForType(int annotationType);
    static QIcon textObjectIcon();
};
