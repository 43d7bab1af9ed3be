#include "webrtc/webrtc_manager.hpp"
