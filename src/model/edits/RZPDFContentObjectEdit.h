#pragma once

#include <QRectF>
#include <QTransform>

#include <functional>
#include <memory>
#include <optional>

class KWPDFPage;
class RZPDFPage;
struct KWPDFPageContentState;

// Changes of what a page's content draws, object by object (a block of
// text, a picture, a group of paths as the engine divides the content):
// moving and scaling one, deleting one. Each is one undoable step holding
// the page's content as it was before and after (snapshots of the engine
// page), so undo and redo put the content back byte for byte, whatever
// other content edits were undone or redone in between; the engine page's
// own history is never replayed. Views follow
// RZPDFEditContentObjectChangedNotification. Main thread only.
class RZPDFContentObjectEdit {
public:
    // An object of the content: its index among the engine page's content
    // objects of `generation` (0: unknown), its kind and its bounds there
    // (engine page space), by which it is found again once the content
    // changed.
    struct Object {
        int index = -1;
        quint64 generation = 0;
        int kind = 0;
        QRectF bounds;
    };

    explicit RZPDFContentObjectEdit(std::shared_ptr<RZPDFPage> page) : m_page(std::move(page)) {}

    // Moves and scales `object` onto `target` (engine page space); an object
    // without width or height keeps its size along that side. Afterwards the
    // object is announced for selection where it went. False, with the
    // content as it was, when the object is gone or the engine refused.
    bool position(const Object &object, const QRectF &target);
    // Takes `object` out of the content, with the pictures and forms no
    // longer drawn. False, with the content as it was, when the object is
    // gone or the engine refused.
    bool remove(const Object &object);

    // The object of the engine page's current content of `kind` within a
    // point of `bounds`, the closest; -1 when there is none.
    static int find(const KWPDFPage &engine, int kind, const QRectF &bounds);

private:
    struct Change;
    // The object as the content has it now: the index when the content
    // still holds it there, else found by kind and place.
    std::optional<Object> current(const Object &object) const;
    // Runs `edit` on the object as the content has it now and records the
    // step, views selecting what `selectAfter` names; puts the content back
    // when the object is gone or `edit` fails.
    bool change(const Object &object, const std::function<bool(KWPDFPage &, const Object &)> &edit,
                const std::function<std::optional<Object>(KWPDFPage &, const Object &)> &selectAfter);
    // The object at `index` of the current content.
    std::optional<Object> objectAt(int index) const;
    // Records a change made just now and registers its undo.
    void record(const std::shared_ptr<KWPDFPageContentState> &before, const std::optional<Object> &selectedBefore,
                const std::optional<Object> &selectedAfter);
    // Puts one side of a change back and registers the other.
    static void apply(const std::shared_ptr<const Change> &change, bool undoing);
    static void registerStep(const std::shared_ptr<const Change> &change, bool undoing);
    // The page shows what its engine page holds now; views select `selected`.
    static void refresh(RZPDFPage &page, const std::optional<Object> &selected);

    std::shared_ptr<RZPDFPage> m_page;
};
