#pragma once

#include <QDBusContext>
#include <QDBusVariant>
#include <QObject>
#include <QPointF>
#include <QString>

#include <functional>
#include <memory>
#include <utility>

class RZPDFImprint;

// A page object as scripts see it: its kind, place and size (which a
// script may change; a line's place is its start and its size the step to
// its end), the text of a text box, note or comment, and where a link
// leads.
class RZScriptImprintObject : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.ledrinpro.Ledrin.PageObject")
    Q_PROPERTY(QString kind READ kind)
    Q_PROPERTY(double x READ x WRITE setX)
    Q_PROPERTY(double y READ y WRITE setY)
    Q_PROPERTY(double width READ width WRITE setWidth)
    Q_PROPERTY(double height READ height WRITE setHeight)
    Q_PROPERTY(QString text READ text)
public:
    RZScriptImprintObject(const std::shared_ptr<RZPDFImprint> &imprint, QObject *parent);
    std::shared_ptr<RZPDFImprint> object() const { return m_imprint.lock(); }

    QString kind() const;
    double x() const;
    double y() const;
    double width() const;
    double height() const;
    QString text() const;
    void setX(double x);
    void setY(double y);
    void setWidth(double width);
    void setHeight(double height);

public slots:
    // The text of a text box, or the contents of a note or comment; other
    // objects have no text a script sets (-1728).
    void setText(const QString &text);
    // Where a link leads: its URL as a string, the page it leads to as that
    // page's path, "/" when it leads nowhere. Not a link: -1728.
    QDBusVariant destination();
    // A string becomes the link's URL, a page of the link's document the
    // page it leads to, "/" clears it; a page elsewhere is refused (-50).
    void setDestination(const QDBusVariant &destination);

private:
    // The object, or null after replying "no such object".
    std::shared_ptr<RZPDFImprint> live();
    // The same for a change, or null after replying why the document does
    // not allow it (-1723).
    std::shared_ptr<RZPDFImprint> changeable();
    // Moves or sizes the object through `set` (a line: places its two ends
    // as `line` says), then marks it changed.
    void setGeometry(void (RZPDFImprint::*set)(float), double value,
                     const std::function<std::pair<QPointF, QPointF>(QPointF, QPointF)> &line);
    // The same for a place or a size, refused (-50) where RZPDFPageScripting's
    // checks refuse it (a line's size may also go below 0), as the answer
    // to the property write.
    void setPlace(void (RZPDFImprint::*set)(float), double value,
                  const std::function<std::pair<QPointF, QPointF>(QPointF, QPointF)> &line);
    void setSize(void (RZPDFImprint::*set)(float), double value,
                 const std::function<std::pair<QPointF, QPointF>(QPointF, QPointF)> &line);
    // Marks the document of the object changed.
    static void changed(const RZPDFImprint &imprint);

    std::weak_ptr<RZPDFImprint> m_imprint;
};
