/*
 * Moves a picture of a window from one rectangle to another and then runs a callback. The running
 * animation sets the label's geometry, and both its natural end and finishNow() arrive in land(),
 * which acts once. Landing removes the picture, schedules this object for deletion and calls
 * `done` last.
 */
#include "editing/RZPDFNoteAnimation.h"

#include <QGraphicsOpacityEffect>
#include <QLabel>
#include <QPixmap>
#include <QVariantAnimation>

#include <utility>

const char *const RZPDFNoteAnimation::pictureName = "RZPDFNoteAnimation";

RZPDFNoteAnimation::RZPDFNoteAnimation(QWidget *host, const QPixmap &picture, const QRect &from, const QRect &to,
                                       QEasingCurve::Type curve, std::function<void()> done, QObject *owner)
    : QObject(owner), m_done(std::move(done))
{
    m_picture = new QLabel(host);
    m_picture->setObjectName(QString::fromLatin1(pictureName));
    m_picture->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_picture->setPixmap(picture);
    m_picture->setScaledContents(true);
    auto *opacity = new QGraphicsOpacityEffect(m_picture);
    opacity->setOpacity(0.95);
    m_picture->setGraphicsEffect(opacity);
    m_picture->setGeometry(from);
    m_picture->show();
    m_picture->raise();

    m_animation = new QVariantAnimation(this);
    m_animation->setDuration(durationMs);
    m_animation->setEasingCurve(curve);
    m_animation->setStartValue(from);
    m_animation->setEndValue(to);
    connect(m_animation, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
        if (m_picture)
            m_picture->setGeometry(value.toRect());
    });
    connect(m_animation, &QVariantAnimation::finished, this, &RZPDFNoteAnimation::land);
    m_animation->start();
}

void RZPDFNoteAnimation::finishNow()
{
    // Stopping before the end does not emit finished(), so land() has to be called here.
    m_animation->stop();
    land();
}

void RZPDFNoteAnimation::land()
{
    if (m_landed)
        return;
    m_landed = true;
    delete m_picture.data();
    // `done` may start the next animation, which replaces this one.
    deleteLater();
    // The callback is moved into a local first, so it runs at most once and stays alive even if
    // the call destroys this object.
    if (const std::function<void()> done = std::exchange(m_done, nullptr))
        done();
}

RZPDFNoteAnimation::~RZPDFNoteAnimation()
{
    // The label is a child of the host, not of this object, so it must be deleted here; after
    // landing the pointer is null and this does nothing.
    delete m_picture.data();
}
