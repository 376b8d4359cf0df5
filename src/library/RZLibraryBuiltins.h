#pragma once

#include "geometry/RZBezierPath.h"
#include "model/RZPDFPage.h"

#include <QImage>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

class RZPDFStrokeImprint;
class RZSVGImporter;

// The library's made-not-stored items: the four built-in shapes (square,
// oval, line, rounded square; the shape tools draw them too) and the
// proofreader marks read from the drawings "marks1" and "marks2" of the
// resources. Each is a stroke object with an icon. Proofreader marks come in
// rows of three (editing, proofreading, margin); an empty cell holds no
// object and a null icon. Main thread.
class RZLibraryBuiltins {
public:
    static constexpr int RowLength = 3;

    // The one set the library panel and the shape tools share.
    static RZLibraryBuiltins &shared();

    // The built-in shapes, made with their icons (48 high) on first use.
    const RZPDFImprintList &builtinsLibrary();
    const QList<QImage> &builtinsLibraryIcons();
    // The shared set's built-in shapes.
    static const RZPDFImprintList &globalBuiltinsLibrary();

    // The marks in rows of three, read once on first use; a null entry is
    // an empty cell.
    const RZPDFImprintList &proofreaderMarksLibrary();
    const QList<QImage> &proofreaderMarksLibraryIcons();
    // One tooltip (the mark group's name) per row.
    const QStringList &proofreaderRowToolTips();

    // Appends the importer's mark groups as rows: a group's first mark of
    // each kind, then (when any is left) its second marks; later ones are
    // not shown.
    void processSVGpaths(const RZSVGImporter &importer);
    // One entry: the paths (SVG space, y down) turned upright and moved to
    // the origin; none for an empty cell.
    void addProofreaderMark(const std::optional<RZBezierPathList> &paths);

    // A new stroke object (no page): black, no fill, width 1, its drawing
    // moved to the origin and the object fitted to it.
    static std::shared_ptr<RZPDFStrokeImprint> imprintFromArg(const QString &pathText);
    static std::shared_ptr<RZPDFStrokeImprint> imprintFromArg(const RZBezierPathList &paths);
    // The object's paths drawn black into an icon `size` high, lifted by
    // `yoffset`, strokes of even weight whatever the scale.
    static QImage iconFromStrokeImprint(const RZPDFStrokeImprint &imprint, int size = 40, float yoffset = 4);

private:
    void addBuiltIn(const RZBezierPath &path);

    std::optional<RZPDFImprintList> m_builtins;
    QList<QImage> m_builtinIcons;
    std::optional<RZPDFImprintList> m_marks;
    QList<QImage> m_markIcons;
    QStringList m_rowToolTips;
};
