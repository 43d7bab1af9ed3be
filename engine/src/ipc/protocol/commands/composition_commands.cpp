// Member tables of the composition family of control commands.
#include "ipc/protocol/command_kinds.hpp"

namespace ipc::detail {

void add_composition_kinds(KindTable& kinds) {
    put_unit<118>(kinds);  // snapshot.request
    put_unit<119>(kinds);  // composition.get
    put_unit<120>(kinds);  // composition.set
    put_unit<152>(kinds);  // settings.get
    put_unit<153>(kinds);  // settings.save
}

}  // namespace ipc::detail
