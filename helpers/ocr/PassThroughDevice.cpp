/*
 * Builds a MuPDF device that hands the drawing calls set up here on to a second device, with their
 * arguments unchanged. Each callback is a captureless lambda, so it converts to the plain function
 * pointer MuPDF expects and finds its target through the device it is given. The caller's state
 * rides along untouched by the forwarding and is released through dropState when the device is
 * dropped. The target is neither kept, closed nor dropped here, so it must outlive the device and
 * be closed by its owner.
 */
#include "PassThroughDevice.h"

namespace PassThroughDevice {

// Takes over `state` from the moment of the call: if the allocation throws, it is dropped before
// the error goes on, so the caller must not drop it again.
fz_device *make(fz_context *ctx, fz_device *target, void *state, DropState dropState)
{
    Device *dev = nullptr;
    // fz_try rests on setjmp, so a local assigned inside it needs fz_var to have a dependable
    // value after a throw.
    fz_var(dev);
    fz_try(ctx) { dev = fz_new_derived_device(ctx, Device); }
    fz_catch(ctx)
    {
        dropState(ctx, state);
        fz_rethrow(ctx);
    }
    // Nothing between the allocation and these assignments can throw, so drop_device never meets
    // an unset dropState.
    dev->target = target;
    dev->state = state;
    dev->dropState = dropState;
    fz_device &device = dev->super;
    // The cast back to Device relies on `super` being its first member, as fz_new_derived_device
    // requires.
    device.drop_device = [](fz_context *c, fz_device *d) {
        reinterpret_cast<Device *>(d)->dropState(c, reinterpret_cast<Device *>(d)->state);
    };
    // Forwarding goes through the public fz_ calls, not the target's own pointers: they skip
    // callbacks the target lacks and keep its stack of open clips, masks and groups.
    device.fill_path
        = [](fz_context *c, fz_device *d, const fz_path *p, int eo, fz_matrix m, fz_colorspace *cs, const float *col,
              float a, fz_color_params cp) { fz_fill_path(c, targetOf(d), p, eo, m, cs, col, a, cp); };
    device.stroke_path = [](fz_context *c, fz_device *d, const fz_path *p, const fz_stroke_state *s, fz_matrix m,
                             fz_colorspace *cs, const float *col, float a,
                             fz_color_params cp) { fz_stroke_path(c, targetOf(d), p, s, m, cs, col, a, cp); };
    device.clip_path = [](fz_context *c, fz_device *d, const fz_path *p, int eo, fz_matrix m, fz_rect r) {
        fz_clip_path(c, targetOf(d), p, eo, m, r);
    };
    device.clip_stroke_path = [](fz_context *c, fz_device *d, const fz_path *p, const fz_stroke_state *s, fz_matrix m,
                                  fz_rect r) { fz_clip_stroke_path(c, targetOf(d), p, s, m, r); };
    device.fill_text
        = [](fz_context *c, fz_device *d, const fz_text *t, fz_matrix m, fz_colorspace *cs, const float *col, float a,
              fz_color_params cp) { fz_fill_text(c, targetOf(d), t, m, cs, col, a, cp); };
    device.stroke_text = [](fz_context *c, fz_device *d, const fz_text *t, const fz_stroke_state *s, fz_matrix m,
                             fz_colorspace *cs, const float *col, float a,
                             fz_color_params cp) { fz_stroke_text(c, targetOf(d), t, s, m, cs, col, a, cp); };
    device.clip_text = [](fz_context *c, fz_device *d, const fz_text *t, fz_matrix m, fz_rect r) {
        fz_clip_text(c, targetOf(d), t, m, r);
    };
    device.clip_stroke_text = [](fz_context *c, fz_device *d, const fz_text *t, const fz_stroke_state *s, fz_matrix m,
                                  fz_rect r) { fz_clip_stroke_text(c, targetOf(d), t, s, m, r); };
    // Invisible text draws nothing but still matters to a target that collects text, so it is
    // passed on too.
    device.ignore_text
        = [](fz_context *c, fz_device *d, const fz_text *t, fz_matrix m) { fz_ignore_text(c, targetOf(d), t, m); };
    device.fill_shade = [](fz_context *c, fz_device *d, fz_shade *s, fz_matrix m, float a, fz_color_params cp) {
        fz_fill_shade(c, targetOf(d), s, m, a, cp);
    };
    device.fill_image = [](fz_context *c, fz_device *d, fz_image *i, fz_matrix m, float a, fz_color_params cp) {
        fz_fill_image(c, targetOf(d), i, m, a, cp);
    };
    device.fill_image_mask
        = [](fz_context *c, fz_device *d, fz_image *i, fz_matrix m, fz_colorspace *cs, const float *col, float a,
              fz_color_params cp) { fz_fill_image_mask(c, targetOf(d), i, m, cs, col, a, cp); };
    device.clip_image_mask = [](fz_context *c, fz_device *d, fz_image *i, fz_matrix m, fz_rect r) {
        fz_clip_image_mask(c, targetOf(d), i, m, r);
    };
    // Ends a clip opened by any of the clip callbacks, and also a mask, which acts as a clip once
    // end_mask has run. Dropping either half of a pair would unbalance the target's stack.
    device.pop_clip = [](fz_context *c, fz_device *d) { fz_pop_clip(c, targetOf(d)); };
    device.begin_mask = [](fz_context *c, fz_device *d, fz_rect r, int lum, fz_colorspace *cs, const float *bc,
                            fz_color_params cp) { fz_begin_mask(c, targetOf(d), r, lum, cs, bc, cp); };
    device.end_mask = [](fz_context *c, fz_device *d) { fz_end_mask(c, targetOf(d)); };
    device.begin_group = [](fz_context *c, fz_device *d, fz_rect r, fz_colorspace *cs, int iso, int ko, int bm,
                             float a) { fz_begin_group(c, targetOf(d), r, cs, iso, ko, bm, a); };
    device.end_group = [](fz_context *c, fz_device *d) { fz_end_group(c, targetOf(d)); };
    // The result must be returned: non-zero tells the interpreter that the target already has this
    // tile cached, so its contents need not be drawn again.
    device.begin_tile = [](fz_context *c, fz_device *d, fz_rect area, fz_rect view, float xs, float ys, fz_matrix m,
                            int id) { return fz_begin_tile_id(c, targetOf(d), area, view, xs, ys, m, id); };
    device.end_tile = [](fz_context *c, fz_device *d) { fz_end_tile(c, targetOf(d)); };
    device.render_flags
        = [](fz_context *c, fz_device *d, int set, int clear) { fz_render_flags(c, targetOf(d), set, clear); };
    device.set_default_colorspaces = [](fz_context *c, fz_device *d, fz_default_colorspaces *cs) {
        fz_set_default_colorspaces(c, targetOf(d), cs);
    };
    device.begin_layer = [](fz_context *c, fz_device *d, const char *name) { fz_begin_layer(c, targetOf(d), name); };
    device.end_layer = [](fz_context *c, fz_device *d) { fz_end_layer(c, targetOf(d)); };
    // This is the address of `super` inside the allocation, so fz_drop_device on it releases the
    // state and frees the whole Device.
    return &device;
}

} // namespace PassThroughDevice
