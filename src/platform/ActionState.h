#pragma once

#include <QString>
#include <Qt>

class QAction;

namespace platform {

// What validation decides about one menu or toolbar item. The dispatcher
// fills it from the item, the answering object adjusts it, and the
// dispatcher applies it back to the item.
struct ActionState {
    QAction *action = nullptr; // the item being validated; may be null
    QString selector;
    int tag = 0;

    bool enabled = true;
    Qt::CheckState checked = Qt::Unchecked; // PartiallyChecked is "mixed"
    QString title;
    bool hidden = false;
};

} // namespace platform
