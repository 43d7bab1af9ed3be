#include "orvane_display/orvane_display_layer_manager.hpp"
