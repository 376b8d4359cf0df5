#pragma once

#include "model/RZPDFPage.h"

#include <QByteArray>
#include <QImage>
#include <QRectF>
#include <QString>

#include <functional>
#include <memory>

class KWPDFImage;
class RZPDFDocument;

// The pictures of image objects and content images as whole-image edits:
// a content image made a placed image object, a new bitmap stored in an
// object's place (a content image keeps living in the page content), and a
// vector picture cut to a part of itself. Each registers its inverse on the
// document's undo manager, so a caller's undo group takes several of them
// back at once. Main thread only.
class RZPDFImageObjectEdit {
public:
    explicit RZPDFImageObjectEdit(RZPDFDocument &document) : m_document(document) {}

    // Exactly a placed image object or a content image.
    static bool isImageObject(const RZPDFImprint &imprint);
    // The engine image the object shows: a content image's own, or the
    // only image of a placed object's picture (none when that picture has
    // no image or several).
    static std::shared_ptr<KWPDFImage> engineImage(const RZPDFImprintPtr &imprint);
    // The object's pixels at their own size when they come from one engine
    // image, else the object's bitmap for editing.
    static QImage sourcePixels(const RZPDFImprintPtr &imprint);

    // Puts a placed image object with the same picture in the content
    // image's place in the page's list (the content no longer draws it).
    // Answers the new object, or `proxy` itself when it is no content image
    // or cannot be converted.
    RZPDFImprintPtr placeContentImage(const RZPDFImprintPtr &proxy);
    // Stores `image` as the object's picture in `bounds` (a content image
    // in the page content, in its present placement); `jpegQuality` 1 to
    // 100 stores the pixels as a JPEG of that quality, 0 as usual. False
    // when nothing was stored.
    bool replaceImage(const RZPDFImprintPtr &imprint, const QImage &image, const QRectF &bounds,
                      int jpegQuality = 0);
    // Stores `image` in `bounds` as the picture of a placed image object, a
    // content image being made one first; one undo step takes both back.
    // Answers the object that shows the picture, null when nothing changed.
    RZPDFImprintPtr replaceImageAsObject(const RZPDFImprintPtr &object, const QImage &image, const QRectF &bounds);
    // Makes the placed object show only `fraction` of its picture (the
    // picture's unit square, y up), as PDF: nothing is rasterised; the
    // object takes `bounds`. False when the part has no area.
    bool cropPicture(const RZPDFImprintPtr &imprint, const QRectF &fraction, const QRectF &bounds);
    // The commands made of several of these edits, each one undo step the
    // Edit menu names after it (Resample leaves the name to the edits).
    enum class Command { CropImage, StraightenAndAdjust, Resample };
    // Calls `apply`, which makes the edits of this class through the edit
    // it is given, as one step of `command`.
    void change(const std::function<void(RZPDFImageObjectEdit &)> &apply, Command command);
    // Calls `apply` with each page of the document, in order, where it makes
    // the edits of this class: every picture of the document changes in one
    // step of `command`.
    void changeEveryPage(const std::function<void(RZPDFPage &)> &apply, Command command);

private:
    // Stores the picture's image anew through the engine (`quality` 0:
    // lossless, else a JPEG of that quality): a grey image stays grey.
    static void storeThroughEngine(const RZPDFImprintPtr &imprint, const QImage &image, int quality);
    // The control points that give the object `bounds`, upright.
    static std::vector<QPointF> pointsFor(const RZPDFImprintPtr &imprint, const QRectF &bounds);
    // Registers the step back to `oldData` in `oldPoints`, announced.
    void registered(const RZPDFImprintPtr &imprint, const QByteArray &oldData, const std::vector<QPointF> &oldPoints);
    void setPicture(const RZPDFImprintPtr &imprint, const QByteArray &data, const std::vector<QPointF> &points);
    void swapObjects(const RZPDFPagePtr &page, const RZPDFImprintPtr &out, const RZPDFImprintPtr &in, int index);

    RZPDFDocument &m_document;
};
