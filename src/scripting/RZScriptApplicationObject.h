#pragma once

#include <QDBusContext>
#include <QDBusObjectPath>
#include <QList>
#include <QObject>
#include <QString>

// The application as scripts see it (/app): opening documents, with a
// password when they need one, and listing the open ones.
class RZScriptApplicationObject : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.ledrinpro.Ledrin.Application")
    Q_PROPERTY(QString name READ name)
public:
    explicit RZScriptApplicationObject(QObject *parent = nullptr);
    QString name() const;

public slots:
    // Opens the file (or finds it open) and answers its document; the
    // password, when given, unlocks it once and is wiped.
    QDBusObjectPath open(const QString &path, const QString &password);
    QList<QDBusObjectPath> documents();
};
