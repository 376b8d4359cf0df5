#pragma once

#include "widgets/RZViewController.h"

class QLabel;

// A tab of the document window's sidebar until the sidebar subsystem
// supplies it: its title and a line naming the document it would show.
class RZSidebarPlaceholderViewController : public RZViewController {
    Q_OBJECT
public:
    explicit RZSidebarPlaceholderViewController(const QString &title, QWidget *parent = nullptr);

    void setRepresentedObject(platform::Document *document) override;

private:
    QLabel *m_text = nullptr;
};
