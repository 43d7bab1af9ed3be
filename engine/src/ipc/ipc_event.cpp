#include "ipc/ipc_event.hpp"
