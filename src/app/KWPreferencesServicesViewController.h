#pragma once

#include "app/KWPreferencesViewController.h"

class QLineEdit;

// The Services preference pane: where the note service (File ▸ Save to
// Evernote…) is, and the consumer key and secret it issued for the
// application. The address and the key are settings; the secret goes to
// the secret store only (the desktop keyring), never to the settings file.
// Its field starts empty: left empty, a stored secret stays.
class KWPreferencesServicesViewController : public KWPreferencesViewController {
    Q_OBJECT
public:
    explicit KWPreferencesServicesViewController(KWPreferencesManager *preferences, QWidget *parent = nullptr);
    ~KWPreferencesServicesViewController() override;

    QLineEdit *noteServiceAddressField() const { return m_address; }
    QLineEdit *consumerKeyField() const { return m_key; }
    QLineEdit *consumerSecretField() const { return m_secret; }

    // Keeps the typed secret, if any, and empties the field; false (after
    // an alert) when the secret store could not keep it.
    bool storeConsumerSecret();

protected:
    void viewWillAppear() override;

private:
    void showStoredSettings();

    QLineEdit *m_address = nullptr;
    QLineEdit *m_key = nullptr;
    QLineEdit *m_secret = nullptr;
};
