#include "screen_assembly/composition_profiles.hpp"

#include "engine_state/compositions.hpp"
#include "engine_state/previews.hpp"
#include "screen_assembly/screen_ids.hpp"

namespace screen_assembly {

settings::CompositionSettings set_screen_composition_profile(engine::Compositions& compositions, const std::string& screen_id,
                                                             settings::CompositionSettings profile) {
    settings::CompositionSettings stored = engine::normalize_composition_profile(profile);
    stored.target_fps = settings::normalize_global_composition_fps(*compositions.composition_fps.read());
    (*compositions.screen_compositions.write())[screen_id] = stored;
    if (screen_id == kMainScreenId) {
        *compositions.composition_size.write() = {stored.width, stored.height};
        *compositions.composition_fps.write() = stored.target_fps;
    }
    return stored;
}

}  // namespace screen_assembly
