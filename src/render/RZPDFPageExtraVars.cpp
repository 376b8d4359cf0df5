#include "render/RZPDFPageExtraVars.h"

#include "model/imprints/RZPDFImprint.h"

RZPDFPageExtraVars::RZPDFPageExtraVars() = default;

RZPDFPageExtraVars::~RZPDFPageExtraVars() = default;

RZPDFPageExtraVars::Thumbnail RZPDFPageExtraVars::cachedThumbnail() const
{
    const std::lock_guard<std::mutex> locker(m_thumbnailLock);
    return m_thumbnail;
}

void RZPDFPageExtraVars::setCachedThumbnail(const Thumbnail &thumbnail)
{
    const std::lock_guard<std::mutex> locker(m_thumbnailLock);
    m_thumbnail = thumbnail;
}

RZPDFPageExtraVars::Thumbnail RZPDFPageExtraVars::takeThumbnail(bool stale)
{
    const std::lock_guard<std::mutex> locker(m_thumbnailLock);
    if (stale)
        m_thumbnail = Thumbnail();
    return m_thumbnail;
}

QImage RZPDFPageExtraVars::objectBitmap(const std::shared_ptr<RZPDFImprint> &imprint, const QSizeF &size) const
{
    const std::lock_guard<std::mutex> locker(m_objectLock);
    const auto it = m_imprintCache.find(imprint);
    if (it == m_imprintCache.end() || it->second.size != size)
        return {};
    return it->second.image;
}

void RZPDFPageExtraVars::setObjectBitmap(const std::shared_ptr<RZPDFImprint> &imprint, const QImage &image,
                                         const QSizeF &size)
{
    const std::lock_guard<std::mutex> locker(m_objectLock);
    // Objects released since leave their entries behind; drop those now.
    for (auto it = m_imprintCache.begin(); it != m_imprintCache.end();)
        it = it->first.expired() ? m_imprintCache.erase(it) : std::next(it);
    m_imprintCache[imprint] = ObjectBitmap{image, size};
}

void RZPDFPageExtraVars::releaseObjectBitmap(const std::shared_ptr<RZPDFImprint> &imprint)
{
    const std::lock_guard<std::mutex> locker(m_objectLock);
    m_imprintCache.erase(imprint);
}

QImage RZPDFPageExtraVars::imageNamed(const QString &name) const
{
    const std::lock_guard<std::mutex> locker(m_objectLock);
    return m_imageCache.value(name);
}

void RZPDFPageExtraVars::setImageNamed(const QString &name, const QImage &image)
{
    const std::lock_guard<std::mutex> locker(m_objectLock);
    m_imageCache.insert(name, image);
}

void RZPDFPageExtraVars::releaseAllObjectBitmaps(bool images)
{
    const std::lock_guard<std::mutex> locker(m_objectLock);
    m_imprintCache.clear();
    if (images)
        m_imageCache.clear();
}

qint64 RZPDFPageExtraVars::objectBitmapBytes() const
{
    const std::lock_guard<std::mutex> locker(m_objectLock);
    qint64 bytes = 0;
    for (const auto &[key, entry] : m_imprintCache)
        bytes += entry.image.sizeInBytes();
    for (const QImage &image : m_imageCache)
        bytes += image.sizeInBytes();
    return bytes;
}

int RZPDFPageExtraVars::objectBitmapCount() const
{
    const std::lock_guard<std::mutex> locker(m_objectLock);
    return int(m_imprintCache.size());
}
