#pragma once

#include "kwpdf/KWPDFError.h"
#include "kwpdf/KWPDFObject.h"

#include <QByteArray>
#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <QTransform>
#include <QVariantMap>

#include <memory>

class KWPDFDocument;
class KWPDFPage;
struct KWPDFImprintSource;

// One engine page object. The base class is an application object stored in
// the page content: its look is page 0 of a one-page PDF of its own (its
// "document"), placed on the page at `rect` (engine page space: PDF space, y
// up, media box origin) and then transformed by `matrix`; it carries the
// application's private dictionary. Annotations (KWPDFAnnotation) derive from
// it and keep their state in the annotation dictionary instead.
//
// Imprints are used on the main thread; a background thread may read one
// while the page's document is locked by the engine.
class KWPDFImprint : public std::enable_shared_from_this<KWPDFImprint>
{
public:
    using Ptr = std::shared_ptr<KWPDFImprint>;

    enum ImprintType {
        ContentImprint = 1,    // an application object drawn in the page content
        AnnotationImprint = 2, // a PDF annotation
    };

    // A new object showing page 0 of `pdfData` (a blank Letter page when the
    // data is empty or unreadable), at `location` with the page's size.
    static Ptr imprintWithData(const QByteArray &pdfData, const QPointF &location);
    virtual ~KWPDFImprint();

    virtual int imprintType() const { return ContentImprint; }
    bool isAnnotation() const { return imprintType() == AnnotationImprint; }

    // The page that lists this object, or none.
    std::shared_ptr<KWPDFPage> page() const;

    // The appearance as a one-page engine document. Replacing it resets the
    // matrix: a new appearance is drawn where the object now stands.
    virtual std::shared_ptr<KWPDFDocument> document() const;
    virtual bool setDocument(const std::shared_ptr<KWPDFDocument> &document, KWPDFError *error = nullptr);

    // The application's private dictionary. Values: QString, QByteArray,
    // bool, int/qint64, double, QColor, QDateTime, QVariantList and
    // QVariantMap; they come back with the same types after save and reopen.
    virtual QVariantMap dictionary() const;
    virtual void setDictionary(const QVariantMap &dictionary);

    virtual QPointF location() const;
    virtual void setLocation(const QPointF &location);
    virtual QSizeF size() const;
    virtual void setSize(const QSizeF &size);
    QRectF rect() const { return QRectF(location(), size()); }
    virtual QTransform matrix() const;
    virtual void setMatrix(const QTransform &matrix);

    // Merged into the page (layer -1): drawn below the other objects.
    virtual bool flatten() const;
    virtual void setFlatten(bool flatten);

    // The file the object was made from, kept with it until forgotten.
    QString fileName() const;
    void setFileName(const QString &name);
    void removeFileName() { setFileName(QString()); }

    // One-page PDF data of an appearance ("N" normal, "R" rollover, "D"
    // down); empty when there is none.
    virtual QByteArray pdfDataForAppearance(const QString &which = QStringLiteral("N")) const;
    // The appearance dictionary (annotations); invalid for content objects.
    virtual KWPDFObject appearance() const;
    virtual bool setAppearance(const KWPDFObject &appearance);

    // An independent copy on no page.
    virtual Ptr copy() const;

    // Bumped on every change of the object.
    quint64 generation() const { return m_generation; }

    struct State;
    State *state() const { return m_state.get(); }

protected:
    KWPDFImprint();
    void changed();
    // The page list an object belongs to is kept by the page.
    friend class KWPDFPage;
    friend struct KWPDFImprintAccess;
    void setPage(const std::shared_ptr<KWPDFPage> &page);

private:
    std::unique_ptr<State> m_state;
    quint64 m_generation = 1;
};
