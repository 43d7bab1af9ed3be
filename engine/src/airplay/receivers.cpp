#include "airplay/receivers.hpp"
