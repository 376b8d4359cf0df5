#pragma once

#include <QDBusContext>
#include <QObject>
#include <QString>

#include <memory>

class RZPDFImprint;

// A page object as scripts see it: its kind, place, size and text.
class RZScriptImprintObject : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.ledrinpro.Ledrin.PageObject")
    Q_PROPERTY(QString kind READ kind)
    Q_PROPERTY(double x READ x)
    Q_PROPERTY(double y READ y)
    Q_PROPERTY(double width READ width)
    Q_PROPERTY(double height READ height)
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

private:
    std::weak_ptr<RZPDFImprint> m_imprint;
};
