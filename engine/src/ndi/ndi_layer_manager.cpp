#include "ndi/ndi_layer_manager.hpp"
