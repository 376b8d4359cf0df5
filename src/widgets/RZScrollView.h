#pragma once

#include <QScrollArea>

// A scroll area that draws nothing of its own (no frame, no background), so
// only its content shows; form fields put their text in one.
class RZScrollView : public QScrollArea {
    Q_OBJECT
public:
    explicit RZScrollView(QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;
};
