#include "command_cases.hpp"
