#include "desktop_capture/desktop_capture_layer_manager.hpp"
