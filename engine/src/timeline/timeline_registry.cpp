#include "timeline/timeline_registry.hpp"
