/*
 * Holds back a page's images until the device is closed. fillImage records each one with its
 * drawing parameters in the vector kept as the device's state, closeDevice replays the vector into
 * the target, and dropPictures releases the images and the vector.
 */
#include "DocxPictures.h"

#include "PassThroughDevice.h"

#include <vector>

namespace {

struct Picture {
    fz_image *image;
    fz_matrix ctm;
    float alpha;
    fz_color_params params;
};

using Pictures = std::vector<Picture>;

void fillImage(fz_context *ctx, fz_device *dev, fz_image *image, fz_matrix ctm, float alpha, fz_color_params params)
{
    // Kept before it is listed, so that a failed listing holds nothing.
    fz_keep_image(ctx, image);
    // fz_throw leaves by longjmp, which must not jump out of a C++ handler, so the failure is
    // noted here and raised after the catch block has ended.
    bool listed = true;
    try {
        PassThroughDevice::stateOf<Pictures>(dev).push_back({image, ctm, alpha, params});
    } catch (...) {
        listed = false;
    }
    if (!listed) {
        fz_drop_image(ctx, image);
        fz_throw(ctx, FZ_ERROR_MEMORY, "the page's pictures could not be kept");
    }
}

void closeDevice(fz_context *ctx, fz_device *dev)
{
    // The references stay held after the replay; dropPictures gives them up.
    for (const Picture &picture : PassThroughDevice::stateOf<Pictures>(dev))
        fz_fill_image(ctx, PassThroughDevice::targetOf(dev), picture.image, picture.ctm, picture.alpha, picture.params);
}

void dropPictures(fz_context *ctx, void *state)
{
    auto *pictures = static_cast<Pictures *>(state);
    for (const Picture &picture : *pictures)
        fz_drop_image(ctx, picture.image);
    delete pictures;
}

} // namespace

namespace DocxPictures {

fz_device *newPicturesLastDevice(fz_context *ctx, fz_device *target)
{
    fz_device *device = PassThroughDevice::make(ctx, target, new Pictures, dropPictures);
    device->close_device = closeDevice;
    device->fill_image = fillImage;
    return device;
}

} // namespace DocxPictures
