#pragma once

#include <QEasingCurve>
#include <QObject>
#include <QPointer>
#include <QRect>

#include <functional>

class QLabel;
class QPixmap;
class QVariantAnimation;
class QWidget;

// A note window flying out of its annotation or back into it: a picture of
// the window, slightly transparent, grows or shrinks between two rectangles
// of `host` in a quarter of a second, then `done` runs. The picture goes
// with the animation; destroying the animation before it lands skips `done`.
class RZPDFNoteAnimation : public QObject {
    Q_OBJECT
public:
    static constexpr int durationMs = 250;
    // The name of the picture widget while it flies.
    static const char *const pictureName;

    RZPDFNoteAnimation(QWidget *host, const QPixmap &picture, const QRect &from, const QRect &to,
                       QEasingCurve::Type curve, std::function<void()> done, QObject *owner);
    ~RZPDFNoteAnimation() override;

    // Lands at once: `done` runs now.
    void finishNow();

private:
    void land();

    QPointer<QLabel> m_picture;
    QVariantAnimation *m_animation = nullptr;
    std::function<void()> m_done;
    bool m_landed = false;
};
