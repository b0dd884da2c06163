/*
 * Connects to the Wayland compositor, binds the globals announced through the registry and puts
 * one background layer surface on each wl_output, anchored to all four edges. Configure, scale and
 * fractional-scale events feed applyScale, which computes each surface's buffer size and reports
 * changes through the owner's onOutputChanged; dropping a surface reports through onOutputRemoved.
 * Foreign-toplevel events track which outputs are covered by maximized or fullscreen windows and
 * trigger onWindowsChanged. Connect needs a strict order: a roundtrip to bind the globals, then
 * the seat and clipboard, then the surfaces, then two more roundtrips so that names, scales and
 * first configures are in. ProbeWaylandLayerShell is separate; it opens a short connection that
 * only looks for layer-shell.
 */
#include "desktop/WaylandLayerShell.h"

#include <wayland-client.h>

#include <poll.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "fractional-scale-v1-client-protocol.h"
#include "viewporter-client-protocol.h"
#include "wlr-foreign-toplevel-management-unstable-v1-client-protocol.h"
#include "wlr-layer-shell-unstable-v1-client-protocol.h"

namespace corvanne::desktop {

namespace {

// The versions whose requests and events this client knows.
constexpr std::uint32_t kCompositorVersion = 4;
// Each bind uses the smaller of the version the compositor advertises and the version here.
constexpr std::uint32_t kOutputVersion = 4;
constexpr std::uint32_t kLayerShellVersion = 4;
constexpr std::uint32_t kToplevelManagerVersion = 3;
constexpr std::uint32_t kSeatVersion = 5;
constexpr std::uint32_t kDataDeviceManagerVersion = 3;
// Fractional scales come in 120ths.
constexpr int kFractionalDenominator = 120;
// The namespace string passed with every layer surface the code creates.
constexpr const char* kLayerNamespace = "wallpaper";

// One per wl_output global. Its address is the data pointer of the output, layer-surface and
// fractional-scale listeners, so it is held by unique_ptr to keep that address fixed.
struct Output {
    WaylandLayerShell::State* state = nullptr;
    LayerOutput view;
    wl_output* output = nullptr;
    zwlr_layer_surface_v1* layerSurface = nullptr;
    wp_viewport* viewport = nullptr;
    wp_fractional_scale_v1* fractional = nullptr;
    int integerScale = 1;
    // When this is above 0 and a viewport exists, applyScale uses it instead of integerScale.
    int fractional120 = 0; // 0 until the compositor names a fractional scale
    bool configured = false;
    // Kept alongside the pixel size so that applyScale can tell whether anything changed since its
    // last report.
    int appliedWidth = 0, appliedHeight = 0; // the logical size the pixel size was made for
};

// A window of another client, as the foreign-toplevel protocol describes it.
struct Toplevel {
    WaylandLayerShell::State* state = nullptr;
    zwlr_foreign_toplevel_handle_v1* handle = nullptr;
    // The outputs the window is on, compared by pointer with Output::output.
    std::vector<wl_output*> outputs;
    // Pending until the compositor's "done".
    bool maximized = false, fullscreen = false, minimized = false;
    // Derived from the three flags only at "done", so a half-delivered state never counts.
    bool covers = false;
};

} // namespace

struct WaylandLayerShell::State {
    WaylandLayerShell* owner = nullptr;
    wl_display* display = nullptr;
    wl_registry* registry = nullptr;
    wl_compositor* compositor = nullptr;
    zwlr_layer_shell_v1* layerShell = nullptr;
    wp_viewporter* viewporter = nullptr;
    wp_fractional_scale_manager_v1* fractionalManager = nullptr;
    zwlr_foreign_toplevel_manager_v1* toplevelManager = nullptr;
    wl_shm* shm = nullptr;
    // Ownership of the proxy passes to `seat` in Connect, and this field is then cleared. If no
    // seat is made, the destructor destroys the proxy.
    wl_seat* seatProxy = nullptr; // until `seat` owns it
    std::unique_ptr<WaylandSeat> seat;
    // Handed to the clipboard, which destroys it itself; this field is then cleared so it is not
    // destroyed twice.
    wl_data_device_manager* dataDeviceManager = nullptr; // until `clipboard` owns it
    std::unique_ptr<WaylandClipboard> clipboard;
    bool takesInput = false;
    std::vector<std::unique_ptr<Toplevel>> toplevels;
    // The bound version, already lowered to what this code knows; applyScale checks it before
    // set_buffer_scale.
    std::uint32_t compositorVersion = 0;
    // Surfaces are made once the globals they need are bound (after the first roundtrip).
    bool ready = false;
    std::vector<std::unique_ptr<Output>> outputs;

    // The clipboard and seat go before the surfaces and outputs, and the display is disconnected
    // last, after a flush of whatever destruction requests are still queued.
    ~State() {
        clipboard.reset();
        if (dataDeviceManager) wl_data_device_manager_destroy(dataDeviceManager);
        seat.reset();
        if (seatProxy) wl_seat_destroy(seatProxy);
        // No announcement is made during teardown. Surfaces are all dropped before any output is
        // released.
        for (auto& output : outputs) dropSurface(*output, false);
        for (auto& output : outputs) releaseOutput(*output);
        outputs.clear();
        for (auto& toplevel : toplevels) zwlr_foreign_toplevel_handle_v1_destroy(toplevel->handle);
        toplevels.clear();
        if (toplevelManager) zwlr_foreign_toplevel_manager_v1_destroy(toplevelManager);
        if (fractionalManager) wp_fractional_scale_manager_v1_destroy(fractionalManager);
        if (viewporter) wp_viewporter_destroy(viewporter);
        if (shm) wl_shm_destroy(shm);
        if (layerShell) {
            // Older layer-shell versions have no destroy request, so only the client-side proxy is
            // freed.
            if (zwlr_layer_shell_v1_get_version(layerShell) >= ZWLR_LAYER_SHELL_V1_DESTROY_SINCE_VERSION) {
                zwlr_layer_shell_v1_destroy(layerShell);
            } else {
                wl_proxy_destroy(reinterpret_cast<wl_proxy*>(layerShell));
            }
        }
        if (compositor) wl_compositor_destroy(compositor);
        if (registry) wl_registry_destroy(registry);
        if (display) {
            wl_display_flush(display);
            wl_display_disconnect(display);
        }
    }

    void addOutput(std::uint32_t name, std::uint32_t version) {
        auto output = std::make_unique<Output>();
        output->state = this;
        output->view.globalName = name;
        output->output = static_cast<wl_output*>(
            wl_registry_bind(registry, name, &wl_output_interface, std::min(version, kOutputVersion)));
        wl_output_add_listener(output->output, &kOutputListener, output.get());
        // Before Connect marks the state ready, surface creation waits; after that, an output that
        // appears later gets its surface at once.
        if (ready) makeSurface(*output);
        outputs.push_back(std::move(output));
    }

    // Called for every removed global. A name that is not one of our outputs is ignored, which
    // covers all the other globals too.
    void removeOutput(std::uint32_t name) {
        auto it = std::find_if(outputs.begin(), outputs.end(),
                               [name](const auto& output) { return output->view.globalName == name; });
        if (it == outputs.end()) return;
        dropSurface(**it, true);
        wl_output* gone = (*it)->output;
        // The windows' output lists must drop the gone output first; otherwise coversEveryOutput
        // could match a stale pointer.
        for (auto& toplevel : toplevels) std::erase(toplevel->outputs, gone);
        releaseOutput(**it);
        outputs.erase(it);
        windowsChanged();
    }

    // Only configured outputs with a surface are considered, and the result is false when there
    // are none. With two such outputs and a maximized window on only one of them, the result is
    // false.
    bool coversEveryOutput() const {
        bool any = false;
        for (const auto& output : outputs) {
            if (!output->configured || !output->view.surface) continue;
            any = true;
            const bool covered = std::any_of(toplevels.begin(), toplevels.end(), [&](const auto& toplevel) {
                return toplevel->covers && std::find(toplevel->outputs.begin(), toplevel->outputs.end(),
                                                     output->output) != toplevel->outputs.end();
            });
            if (!covered) return false;
        }
        return any;
    }

    void windowsChanged() {
        // Without a toplevel manager no window state is known, so nothing is reported.
        if (toplevelManager && owner->onWindowsChanged) owner->onWindowsChanged();
    }

    void makeSurface(Output& output) {
        wl_surface* surface = wl_compositor_create_surface(compositor);
        output.view.surface = surface;
        output.layerSurface = zwlr_layer_shell_v1_get_layer_surface(
            layerShell, surface, output.output, ZWLR_LAYER_SHELL_V1_LAYER_BACKGROUND, kLayerNamespace);
        zwlr_layer_surface_v1_add_listener(output.layerSurface, &kLayerSurfaceListener, &output);
        // A size of 0 in both directions with all four edges anchored lets the compositor size the
        // surface to the output.
        zwlr_layer_surface_v1_set_size(output.layerSurface, 0, 0);
        zwlr_layer_surface_v1_set_anchor(output.layerSurface,
                                         ZWLR_LAYER_SURFACE_V1_ANCHOR_TOP | ZWLR_LAYER_SURFACE_V1_ANCHOR_BOTTOM |
                                             ZWLR_LAYER_SURFACE_V1_ANCHOR_LEFT | ZWLR_LAYER_SURFACE_V1_ANCHOR_RIGHT);
        // -1: the whole output, panels' reserved edges included.
        zwlr_layer_surface_v1_set_exclusive_zone(output.layerSurface, -1);
        // Input settings go in before the first commit, so the surface's initial state already has
        // them.
        applyInput(output);
        // The fractional path needs both globals. Without both, the surface uses only the integer
        // output scale.
        if (viewporter && fractionalManager) {
            output.viewport = wp_viewporter_get_viewport(viewporter, surface);
            output.fractional = wp_fractional_scale_manager_v1_get_fractional_scale(fractionalManager, surface);
            wp_fractional_scale_v1_add_listener(output.fractional, &kFractionalListener, &output);
        }
        // The first commit, without a buffer, asks for the first configure.
        wl_surface_commit(surface);
    }

    // Without input the surfaces' input region is empty: clicks go through to whatever the
    // compositor puts under the wallpaper. Keyboard focus on demand needs layer-shell 4; the
    // older exclusive focus would take the keyboard from every window, so there is none then.
    void applyInput(Output& output) {
        // Keyboard interactivity is on demand only when input is wanted and the layer surface's
        // version supports it; in every other case it is none.
        const bool keyboard = takesInput && zwlr_layer_surface_v1_get_version(output.layerSurface) >=
                                                ZWLR_LAYER_SURFACE_V1_KEYBOARD_INTERACTIVITY_ON_DEMAND_SINCE_VERSION;
        zwlr_layer_surface_v1_set_keyboard_interactivity(
            output.layerSurface, keyboard ? ZWLR_LAYER_SURFACE_V1_KEYBOARD_INTERACTIVITY_ON_DEMAND
                                          : ZWLR_LAYER_SURFACE_V1_KEYBOARD_INTERACTIVITY_NONE);
        if (takesInput) {
            // A null region is the infinite region, so the whole surface takes input.
            wl_surface_set_input_region(output.view.surface, nullptr); // the whole surface
        } else {
            wl_region* empty = wl_compositor_create_region(compositor);
            wl_surface_set_input_region(output.view.surface, empty);
            // The region can be destroyed at once because the surface keeps a copy of its contents
            // on the request.
            wl_region_destroy(empty);
        }
    }

    void seatEvent(const SeatEvent& event) {
        if (!owner->onSeatEvent) return;
        // An event for a surface that belongs to no output, or to an output not yet configured, is
        // dropped.
        for (const auto& output : outputs)
            if (output->view.surface == event.surface && output->configured) {
                owner->onSeatEvent(output->view, event);
                return;
            }
    }

    // `announce`: tell the owner first, so it lets go of what it made on the surface.
    void dropSurface(Output& output, bool announce) {
        // Outputs without a surface are skipped, so dropping twice is harmless.
        if (!output.view.surface) return;
        if (seat) seat->SurfaceGone(output.view.surface);
        // The owner is told only about outputs it saw configured, while the surface still exists.
        if (announce && output.configured && owner->onOutputRemoved) owner->onOutputRemoved(output.view);
        output.configured = false;
        // Objects are destroyed from the objects tied to the surface down to the wl_surface
        // itself.
        if (output.fractional) wp_fractional_scale_v1_destroy(output.fractional);
        if (output.viewport) wp_viewport_destroy(output.viewport);
        if (output.layerSurface) zwlr_layer_surface_v1_destroy(output.layerSurface);
        wl_surface_destroy(output.view.surface);
        output.fractional = nullptr;
        output.viewport = nullptr;
        output.layerSurface = nullptr;
        output.view.surface = nullptr;
        // Zero pixel size keeps the output out of Outputs() until a new surface is configured.
        output.view.pixelWidth = output.view.pixelHeight = 0;
    }

    static void releaseOutput(Output& output) {
        if (!output.output) return;
        // Outputs bound at a version without release can only be destroyed on the client side.
        if (wl_output_get_version(output.output) >= WL_OUTPUT_RELEASE_SINCE_VERSION) {
            wl_output_release(output.output);
        } else {
            wl_output_destroy(output.output);
        }
        output.output = nullptr;
    }

    // Buffer size and scale from the configured size and the output's scale; tells the owner
    // when they changed.
    void applyScale(Output& output) {
        // Nothing happens before the first configure or after the surface is dropped.
        if (!output.configured || !output.view.surface) return;
        const int w = output.view.logicalWidth, h = output.view.logicalHeight;
        int pw = 0, ph = 0;
        // Fractional path: the buffer is drawn at scale 1 and the viewport maps it onto the
        // logical size. A 1280x720 output with a preferred scale of 180 gives 1.5 and a 1920x1080
        // buffer.
        if (output.viewport && output.fractional120 > 0) {
            const double scale = static_cast<double>(output.fractional120) / kFractionalDenominator;
            // Rounding is to the nearest pixel, with at least 1 pixel.
            pw = std::max(1, static_cast<int>(std::lround(w * scale)));
            ph = std::max(1, static_cast<int>(std::lround(h * scale)));
            wl_surface_set_buffer_scale(output.view.surface, 1);
            wp_viewport_set_destination(output.viewport, w, h);
        } else {
            // Integer path: at scale 2, a 1280x720 output gives a 2560x1440 buffer.
            const int scale = std::max(1, output.integerScale);
            pw = w * scale;
            ph = h * scale;
            // The request is sent only when the bound compositor version has it.
            if (compositorVersion >= WL_SURFACE_SET_BUFFER_SCALE_SINCE_VERSION)
                wl_surface_set_buffer_scale(output.view.surface, scale);
            // A viewport also exists when no fractional scale has arrived yet; its destination is
            // still set to the logical size.
            if (output.viewport) wp_viewport_set_destination(output.viewport, w, h);
        }
        // The whole surface is opaque: the compositor need not draw what is under it.
        wl_region* opaque = wl_compositor_create_region(compositor);
        // The region is in logical (surface) coordinates, so it uses w and h, not the pixel size.
        wl_region_add(opaque, 0, 0, w, h);
        wl_surface_set_opaque_region(output.view.surface, opaque);
        wl_region_destroy(opaque);
        // Both pixel and logical sizes must be unchanged to skip the report; when either differs,
        // the owner hears of it.
        if (pw == output.view.pixelWidth && ph == output.view.pixelHeight && w == output.appliedWidth &&
            h == output.appliedHeight)
            return;
        output.appliedWidth = w;
        output.appliedHeight = h;
        output.view.pixelWidth = pw;
        output.view.pixelHeight = ph;
        if (owner->onOutputChanged) owner->onOutputChanged(output.view);
    }

    static State* of(void* data) { return static_cast<State*>(data); }

    // Binds the first instance of each single global, lowered to the versions above, and adds
    // every wl_output. Anything else is ignored.
    static void global(void* data, wl_registry* registry, std::uint32_t name, const char* interface,
                       std::uint32_t version) {
        State* s = of(data);
        if (std::strcmp(interface, wl_compositor_interface.name) == 0 && !s->compositor) {
            s->compositorVersion = std::min(version, kCompositorVersion);
            s->compositor = static_cast<wl_compositor*>(
                wl_registry_bind(registry, name, &wl_compositor_interface, s->compositorVersion));
        } else if (std::strcmp(interface, zwlr_layer_shell_v1_interface.name) == 0 && !s->layerShell) {
            s->layerShell = static_cast<zwlr_layer_shell_v1*>(wl_registry_bind(
                registry, name, &zwlr_layer_shell_v1_interface, std::min(version, kLayerShellVersion)));
        } else if (std::strcmp(interface, wp_viewporter_interface.name) == 0 && !s->viewporter) {
            s->viewporter = static_cast<wp_viewporter*>(wl_registry_bind(registry, name, &wp_viewporter_interface, 1));
        } else if (std::strcmp(interface, wp_fractional_scale_manager_v1_interface.name) == 0 &&
                   !s->fractionalManager) {
            s->fractionalManager = static_cast<wp_fractional_scale_manager_v1*>(
                wl_registry_bind(registry, name, &wp_fractional_scale_manager_v1_interface, 1));
        } else if (std::strcmp(interface, zwlr_foreign_toplevel_manager_v1_interface.name) == 0 &&
                   !s->toplevelManager) {
            s->toplevelManager = static_cast<zwlr_foreign_toplevel_manager_v1*>(
                wl_registry_bind(registry, name, &zwlr_foreign_toplevel_manager_v1_interface,
                                 std::min(version, kToplevelManagerVersion)));
            // The listener is added right after binding, so handle events that follow are caught.
            zwlr_foreign_toplevel_manager_v1_add_listener(s->toplevelManager, &kManagerListener, s);
        } else if (std::strcmp(interface, wl_seat_interface.name) == 0 && !s->seatProxy && !s->seat) {
            s->seatProxy = static_cast<wl_seat*>(
                wl_registry_bind(registry, name, &wl_seat_interface, std::min(version, kSeatVersion)));
        } else if (std::strcmp(interface, wl_data_device_manager_interface.name) == 0 && !s->dataDeviceManager &&
                   !s->clipboard) {
            s->dataDeviceManager = static_cast<wl_data_device_manager*>(wl_registry_bind(
                registry, name, &wl_data_device_manager_interface, std::min(version, kDataDeviceManagerVersion)));
        } else if (std::strcmp(interface, wl_shm_interface.name) == 0 && !s->shm) {
            s->shm = static_cast<wl_shm*>(wl_registry_bind(registry, name, &wl_shm_interface, 1));
        } else if (std::strcmp(interface, wl_output_interface.name) == 0) {
            s->addOutput(name, version);
        }
    }
    // Only outputs are handled on removal; losing any other global is ignored here.
    static void globalRemove(void* data, wl_registry*, std::uint32_t name) { of(data)->removeOutput(name); }
    static constexpr wl_registry_listener kRegistryListener = {global, globalRemove};

    static Output* outputOf(void* data) { return static_cast<Output*>(data); }
    // Unused events still need entries, because the listener table is positional.
    static void outputGeometry(void*, wl_output*, std::int32_t, std::int32_t, std::int32_t, std::int32_t, std::int32_t,
                               const char*, const char*, std::int32_t) {}
    static void outputMode(void*, wl_output*, std::uint32_t, std::int32_t, std::int32_t, std::int32_t) {}
    // Scale and name events are grouped before "done", so the scale is applied only once the group
    // is complete.
    static void outputDone(void* data, wl_output*);
    static void outputScale(void* data, wl_output*, std::int32_t factor) {
        // Factors outside 1 to 16 are clamped, which keeps buffer sizes bounded.
        outputOf(data)->integerScale = std::clamp(factor, 1, 16);
    }
    static void outputName(void* data, wl_output*, const char* name) { outputOf(data)->view.name = name ? name : ""; }
    static void outputDescription(void*, wl_output*, const char*) {}
    static constexpr wl_output_listener kOutputListener = {outputGeometry, outputMode, outputDone,
                                                           outputScale,    outputName, outputDescription};

    static void configure(void* data, zwlr_layer_surface_v1* layerSurface, std::uint32_t serial, std::uint32_t width,
                          std::uint32_t height);
    static void closed(void* data, zwlr_layer_surface_v1*);
    static constexpr zwlr_layer_surface_v1_listener kLayerSurfaceListener = {configure, closed};

    static void preferredScale(void* data, wp_fractional_scale_v1*, std::uint32_t scale);

    // The listener's data is the new Toplevel; the handle is destroyed later in toplevelClosed or
    // in the destructor.
    static void toplevel(void* data, zwlr_foreign_toplevel_manager_v1*, zwlr_foreign_toplevel_handle_v1* handle) {
        State* s = of(data);
        auto t = std::make_unique<Toplevel>();
        t->state = s;
        t->handle = handle;
        zwlr_foreign_toplevel_handle_v1_add_listener(handle, &kToplevelListener, t.get());
        s->toplevels.push_back(std::move(t));
    }
    static void managerFinished(void* data, zwlr_foreign_toplevel_manager_v1* manager) {
        State* s = of(data);
        // After finished the manager is destroyed and cleared. From then on WatchesWindows and
        // CoversEveryOutput are false, and windowsChanged stays silent.
        zwlr_foreign_toplevel_manager_v1_destroy(manager);
        s->toplevelManager = nullptr;
    }
    static constexpr zwlr_foreign_toplevel_manager_v1_listener kManagerListener = {toplevel, managerFinished};

    static Toplevel* toplevelOf(void* data) { return static_cast<Toplevel*>(data); }
    static void toplevelTitle(void*, zwlr_foreign_toplevel_handle_v1*, const char*) {}
    static void toplevelAppId(void*, zwlr_foreign_toplevel_handle_v1*, const char*) {}
    static void toplevelOutputEnter(void* data, zwlr_foreign_toplevel_handle_v1*, wl_output* output) {
        Toplevel* t = toplevelOf(data);
        // An output is recorded only once, however many enter events name it.
        if (std::find(t->outputs.begin(), t->outputs.end(), output) == t->outputs.end()) t->outputs.push_back(output);
    }
    static void toplevelOutputLeave(void* data, zwlr_foreign_toplevel_handle_v1*, wl_output* output) {
        std::erase(toplevelOf(data)->outputs, output);
    }
    static void toplevelState(void* data, zwlr_foreign_toplevel_handle_v1*, wl_array* states) {
        Toplevel* t = toplevelOf(data);
        // Each state event lists the complete state, so all three flags are reset before it is
        // read.
        t->maximized = t->fullscreen = t->minimized = false;
        const std::size_t count = states->size / sizeof(std::uint32_t);
        const auto* values = static_cast<const std::uint32_t*>(states->data);
        for (std::size_t i = 0; i < count; ++i) {
            if (values[i] == ZWLR_FOREIGN_TOPLEVEL_HANDLE_V1_STATE_MAXIMIZED) t->maximized = true;
            if (values[i] == ZWLR_FOREIGN_TOPLEVEL_HANDLE_V1_STATE_FULLSCREEN) t->fullscreen = true;
            if (values[i] == ZWLR_FOREIGN_TOPLEVEL_HANDLE_V1_STATE_MINIMIZED) t->minimized = true;
        }
    }
    static void toplevelDone(void* data, zwlr_foreign_toplevel_handle_v1*) {
        Toplevel* t = toplevelOf(data);
        // A window that is maximized but minimized does not cover.
        t->covers = (t->maximized || t->fullscreen) && !t->minimized;
        t->state->windowsChanged();
    }
    static void toplevelClosed(void* data, zwlr_foreign_toplevel_handle_v1* handle) {
        Toplevel* t = toplevelOf(data);
        // The state is taken before erase_if, because erasing frees the Toplevel that t points to.
        State* s = t->state;
        zwlr_foreign_toplevel_handle_v1_destroy(handle);
        std::erase_if(s->toplevels, [t](const auto& other) { return other.get() == t; });
        s->windowsChanged();
    }
    static void toplevelParent(void*, zwlr_foreign_toplevel_handle_v1*, zwlr_foreign_toplevel_handle_v1*) {}
    static constexpr zwlr_foreign_toplevel_handle_v1_listener kToplevelListener = {
        toplevelTitle, toplevelAppId, toplevelOutputEnter, toplevelOutputLeave,
        toplevelState, toplevelDone,  toplevelClosed,      toplevelParent};
    static constexpr wp_fractional_scale_v1_listener kFractionalListener = {preferredScale};
};

void WaylandLayerShell::State::outputDone(void* data, wl_output*) {
    Output& output = *outputOf(data);
    output.state->applyScale(output);
}

void WaylandLayerShell::State::configure(void* data, zwlr_layer_surface_v1* layerSurface, std::uint32_t serial,
                                         std::uint32_t width, std::uint32_t height) {
    Output& output = *outputOf(data);
    // The configure is acknowledged before the new size is applied, so the next commit carries it.
    zwlr_layer_surface_v1_ack_configure(layerSurface, serial);
    // Anchored to all edges the compositor gives the output's size; sizes beyond any screen are
    // refused so that a buffer never gets absurd.
    constexpr std::uint32_t kMaxLogicalSize = 16384;
    // A zero size from the compositor becomes 1, which keeps buffer sizes positive.
    output.view.logicalWidth = static_cast<int>(std::clamp<std::uint32_t>(width, 1, kMaxLogicalSize));
    output.view.logicalHeight = static_cast<int>(std::clamp<std::uint32_t>(height, 1, kMaxLogicalSize));
    output.configured = true;
    output.state->applyScale(output);
}

void WaylandLayerShell::State::closed(void* data, zwlr_layer_surface_v1*) {
    // The compositor took the surface away (its output is going): the output's removal follows.
    Output& output = *outputOf(data);
    // The owner is told now, and removeOutput later finds no surface and only releases the output.
    output.state->dropSurface(output, true);
}

void WaylandLayerShell::State::preferredScale(void* data, wp_fractional_scale_v1*, std::uint32_t scale) {
    Output& output = *outputOf(data);
    // Clamped to 1 through 1920 (that is, up to 16x), in the same range as the integer scale.
    output.fractional120 = static_cast<int>(std::clamp<std::uint32_t>(scale, 1, 16 * kFractionalDenominator));
    output.state->applyScale(output);
}

namespace {

// wl_display_roundtrip that gives up after `timeoutMs`: a compositor that accepts the connection
// and never answers must not hang the start.
bool RoundtripWithin(wl_display* display, int timeoutMs) {
    bool answered = false;
    // The sync callback's "done" sets answered, which marks that everything sent before it has
    // been handled.
    wl_callback* callback = wl_display_sync(display);
    static const wl_callback_listener kListener = {
        [](void* data, wl_callback*, std::uint32_t) { *static_cast<bool*>(data) = true; }};
    wl_callback_add_listener(callback, &kListener, &answered);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    bool ok = true;
    while (ok && !answered) {
        // prepare_read fails while events are already queued; those are dispatched, and the loop
        // tries again.
        if (wl_display_prepare_read(display) != 0) {
            ok = wl_display_dispatch_pending(display) >= 0;
            continue;
        }
        // The flush sends the sync request before the wait.
        wl_display_flush(display);
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
        pollfd fd{wl_display_get_fd(display), POLLIN, 0};
        // Once prepare_read has succeeded, a read that will not happen must be cancelled.
        if (left <= 0 || poll(&fd, 1, static_cast<int>(left)) <= 0) {
            wl_display_cancel_read(display);
            ok = false;
            break;
        }
        ok = wl_display_read_events(display) >= 0 && wl_display_dispatch_pending(display) >= 0;
    }
    // The callback is destroyed whether or not it fired.
    wl_callback_destroy(callback);
    return ok && answered;
}

} // namespace

// Uses a short connection of its own that binds nothing and only checks whether the registry lists
// layer-shell. No answer within 5 seconds counts as no compositor.
WaylandSupport ProbeWaylandLayerShell(std::string* detail) {
    const char* name = std::getenv("WAYLAND_DISPLAY");
    if (!name || !*name) {
        if (detail) *detail = "WAYLAND_DISPLAY is not set";
        return WaylandSupport::NoCompositor;
    }
    wl_display* display = wl_display_connect(nullptr);
    if (!display) {
        if (detail) *detail = std::string("cannot connect to the Wayland compositor at ") + name;
        return WaylandSupport::NoCompositor;
    }
    bool found = false;
    wl_registry* registry = wl_display_get_registry(display);
    // The listener lives on the stack, which works because the registry is destroyed before this
    // function returns.
    const wl_registry_listener listener = {
        [](void* data, wl_registry*, std::uint32_t, const char* interface, std::uint32_t) {
            if (std::strcmp(interface, zwlr_layer_shell_v1_interface.name) == 0) *static_cast<bool*>(data) = true;
        },
        [](void*, wl_registry*, std::uint32_t) {}};
    wl_registry_add_listener(registry, &listener, &found);
    constexpr int kAnswerTimeoutMs = 5000;
    const bool answered = RoundtripWithin(display, kAnswerTimeoutMs);
    wl_registry_destroy(registry);
    wl_display_disconnect(display);
    if (!answered) {
        if (detail) *detail = std::string("the Wayland compositor at ") + name + " does not answer";
        return WaylandSupport::NoCompositor;
    }
    return found ? WaylandSupport::LayerShell : WaylandSupport::NoLayerShell;
}

// Callbacks reach the public members through `owner`.
WaylandLayerShell::WaylandLayerShell() : state_(std::make_unique<State>()) { state_->owner = this; }

WaylandLayerShell::~WaylandLayerShell() {
    // The owner's callbacks may point at things already gone.
    onOutputChanged = nullptr;
    onOutputRemoved = nullptr;
    onWindowsChanged = nullptr;
    onSeatEvent = nullptr;
    // The state is torn down only after every callback has been emptied.
    state_.reset();
}

// Every failure returns null. Destroying `shell` then frees whatever was already bound and
// disconnects.
std::unique_ptr<WaylandLayerShell> WaylandLayerShell::Connect(std::string* error) {
    auto fail = [&](const std::string& reason) {
        if (error) *error = reason;
        return nullptr;
    };
    std::unique_ptr<WaylandLayerShell> shell(new WaylandLayerShell());
    State& s = *shell->state_;
    // A null name makes libwayland use WAYLAND_DISPLAY.
    s.display = wl_display_connect(nullptr);
    if (!s.display) return fail("cannot connect to the Wayland compositor (is WAYLAND_DISPLAY right?)");
    s.registry = wl_display_get_registry(s.display);
    wl_registry_add_listener(s.registry, &State::kRegistryListener, &s);
    // This first roundtrip delivers the global list, and `global` binds each entry as it arrives.
    if (wl_display_roundtrip(s.display) < 0) return fail("the Wayland compositor does not answer");
    if (!s.compositor) return fail("the Wayland compositor offers no wl_compositor");
    if (!s.layerShell) return fail("the Wayland compositor does not offer the layer-shell protocol");
    // From here on, addOutput makes surfaces at once.
    s.ready = true;
    if (s.seatProxy) {
        s.seat = std::make_unique<WaylandSeat>(s.seatProxy, s.compositor, s.shm);
        s.seatProxy = nullptr;
        // The lambda captures s by reference; the seat is a member of s and is reset in its
        // destructor, so the lambda cannot outlive it.
        s.seat->onEvent = [&s](const SeatEvent& event) { s.seatEvent(event); };
        if (s.dataDeviceManager) {
            // The clipboard needs the seat. Without a seat, the data device manager stays with
            // State and is destroyed there.
            s.clipboard = std::make_unique<WaylandClipboard>(s.display, s.dataDeviceManager, s.seat->Seat());
            s.dataDeviceManager = nullptr;
        }
    }
    // Outputs announced in the first roundtrip get their surfaces only now, because the layer
    // shell and compositor had to be bound first.
    for (auto& output : s.outputs) s.makeSurface(*output);
    // Output names and scales, then the first configure of every surface.
    if (wl_display_roundtrip(s.display) < 0 || wl_display_roundtrip(s.display) < 0)
        return fail("the Wayland compositor closed the connection");
    return shell;
}

wl_display* WaylandLayerShell::Display() const { return state_->display; }

// For an external poll loop that waits on the connection.
int WaylandLayerShell::Fd() const { return wl_display_get_fd(state_->display); }

// Blocks until events arrive, then dispatches them.
bool WaylandLayerShell::Dispatch() { return wl_display_dispatch(state_->display) >= 0; }

bool WaylandLayerShell::DispatchPending() {
    if (wl_display_dispatch_pending(state_->display) < 0) return false;
    // EAGAIN from the flush means the socket is full; the requests stay buffered, so this still
    // counts as success.
    return wl_display_flush(state_->display) >= 0 || errno == EAGAIN;
}

bool WaylandLayerShell::Roundtrip() { return wl_display_roundtrip(state_->display) >= 0; }

void WaylandLayerShell::SetTakesInput(bool on) {
    State& s = *state_;
    // Setting the current value again does nothing.
    if (on == s.takesInput) return;
    s.takesInput = on;
    for (auto& output : s.outputs) {
        // Outputs without a layer surface are skipped; makeSurface applies the current setting
        // when one is made.
        if (!output->layerSurface) continue;
        s.applyInput(*output);
        wl_surface_commit(output->view.surface);
    }
    wl_display_flush(s.display);
}

WaylandClipboard* WaylandLayerShell::Clipboard() const { return state_->clipboard.get(); }

// Without a seat the serial is 0.
std::uint32_t WaylandLayerShell::LastInputSerial() const { return state_->seat ? state_->seat->LastSerial() : 0; }

bool WaylandLayerShell::WatchesWindows() const { return state_->toplevelManager != nullptr; }

// False when windows are not watched, whatever the toplevel list holds.
bool WaylandLayerShell::CoversEveryOutput() const { return state_->toplevelManager && state_->coversEveryOutput(); }

std::vector<const LayerOutput*> WaylandLayerShell::Outputs() const {
    std::vector<const LayerOutput*> ready;
    for (const auto& output : state_->outputs)
        if (output->configured && output->view.surface && output->view.pixelWidth > 0) ready.push_back(&output->view);
    return ready;
}

} // namespace corvanne::desktop
