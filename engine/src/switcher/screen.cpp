#include <algorithm>
#include <ostream>
#include <utility>

#include "common/log_line_stream.hpp"
#include "switcher/screen.hpp"

namespace switcher {
namespace {

const char* bool_text(bool value) { return value ? "true" : "false"; }

}  // namespace

void TransitionState::start(TransitionType type, float duration_seconds, Clock::time_point now) {
    active = true;
    progress = 0.0f;
    duration = duration_seconds;
    transition_type = type;
    started_at = now;
}

bool TransitionState::update(Clock::time_point now) {
    if (!active || !started_at) return false;
    // `!(duration > 0)` also catches NaN, which would otherwise never finish.
    if (transition_type == TransitionType::cut || !(duration > 0.0f)) {
        progress = 1.0f;
        active = false;
        started_at.reset();
        return true;
    }
    const float elapsed_seconds = std::chrono::duration<float>(now - *started_at).count();
    progress = std::clamp(elapsed_seconds / duration, 0.0f, 1.0f);
    if (progress < 1.0f) return false;
    active = false;
    started_at.reset();
    return true;
}

Screen Screen::create(std::string id) {
    Screen screen;
    screen.id = std::move(id);
    return screen;
}

const LayerStack& Screen::get_bus(BusType bus) const { return bus == BusType::pgm ? pgm : pvw; }
LayerStack& Screen::get_bus(BusType bus) { return bus == BusType::pgm ? pgm : pvw; }

void Screen::cut(bool swap_buses) {
    if (swap_buses) {
        swap();
    } else {
        pgm = pvw;
    }
}

void Screen::take_with_transition(bool swap_buses, TransitionType type, float duration_seconds) {
    take_with_transition(swap_buses, type, duration_seconds, Clock::now());
}

void Screen::take_with_transition(bool swap_buses, TransitionType type, float duration_seconds,
                                  Clock::time_point now) {
    swap_on_complete = swap_buses;
    transition.start(type, duration_seconds, now);
}

void Screen::swap() { std::swap(pgm, pvw); }
void Screen::copy_pgm_to_pvw() { pvw = pgm; }
void Screen::clear_pvw() { pvw.reset(); }

float Screen::get_blend_factor() const { return transition.active ? transition.progress : 0.0f; }

bool Screen::update() { return update(Clock::now()); }
bool Screen::update(Clock::time_point now) {
    common::LogLineStream diagnostics(common::LogLevel::info);
    return update(now, diagnostics);
}

bool Screen::update(Clock::time_point now, std::ostream& diagnostics) {
    if (!transition.update(now)) return false;
    diagnostics << "[Switcher] Transition complete - "
                << (swap_on_complete ? "swapping PGM and PVW" : "copying PVW to PGM") << '\n';
    for (const Layer& layer : pvw.layers)
        diagnostics << "[Switcher]   PVW Layer " << layer.id << ": restart_on_take=" << bool_text(layer.restart_on_take)
                    << '\n';
    cut(swap_on_complete);
    swap_on_complete = false;
    for (const Layer& layer : pgm.layers)
        diagnostics << "[Switcher]   PGM Layer " << layer.id
                    << " (after transition): restart_on_take=" << bool_text(layer.restart_on_take) << '\n';
    return true;
}

ScreenInfo ScreenInfo::from(const Screen& screen) {
    return ScreenInfo{screen.id, screen.output_enabled, screen.transition.active, screen.transition.progress};
}

}  // namespace switcher
