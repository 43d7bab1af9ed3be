#include "syphon/syphon_layer_manager.hpp"
