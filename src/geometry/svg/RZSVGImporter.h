#pragma once

#include "geometry/RZBezierPath.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <memory>

class RZSVGGroup;
class RZXMLData;

// One proofreader mark of a marks drawing: the paths of each of its
// drawings, one list of paths per drawing, sorted by where the mark is used.
struct RZSVGMark {
    QString name;
    QList<RZBezierPathList> editing;
    QList<RZBezierPathList> proofreading;
    QList<RZBezierPathList> margin;
};

// Reads an SVG drawing into named groups of bezier paths. Only the
// structure and the shapes are read (path, polyline, line, circle, with
// stroke width, caps, joins and whether they are filled and stroked); no
// style sheet, transform, colour or inherited property. Plain and
// namespaced SVG read alike.
class RZSVGImporter {
public:
    RZSVGImporter();
    ~RZSVGImporter();

    // True when the data could be read; otherwise the earlier tree stays.
    // A drawing whose shapes span more than numbers reach, together or
    // alone, is not read.
    bool importData(const QByteArray &data);
    // The root group of the last drawing read, or null.
    const RZSVGGroup *tree() const { return m_tree.get(); }

    // One mark per node below the root group. A mark's drawings are the
    // children whose names begin with "e" (editing), "p" (proofreading) or
    // "m" (margin); other names are logged and dropped.
    QList<RZSVGMark> marksToArrayOfDicts() const;

private:
    // Adds what `element` draws to `parent`: a group with its content, a
    // shape, or nothing for elements that are not read.
    void processItem(const RZXMLData &element, RZSVGGroup &parent);

    std::unique_ptr<RZSVGGroup> m_tree;
};
