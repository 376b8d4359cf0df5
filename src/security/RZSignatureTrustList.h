#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

// The certificates the user chose to trust for signatures, besides the
// system's authorities: DER files in the application's data folder. Only
// this list is ever changed; the system's trust store never is.
namespace RZSignatureTrustList {

QString folder();
QList<QByteArray> certificates();
bool contains(const QByteArray &der);
// Adds the certificate and hands the list to the engine; false when it
// could not be stored.
bool trust(const QByteArray &der);
// Hands the stored list to the engine (at start).
void load();

} // namespace RZSignatureTrustList
