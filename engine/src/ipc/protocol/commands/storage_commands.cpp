// Member tables of the media storage family of control commands.
#include "ipc/protocol/command_kinds.hpp"

namespace ipc::detail {
namespace {

using json::field;
using json::optional;

const json::RecordDef kStorageList{"struct variant IpcCommand::StorageList",
    {field<&StorageList::message_id>("message_id", optional)}};

const json::RecordDef kStorageUpload{"struct variant IpcCommand::StorageUpload",
    {field<&StorageUpload::media_id>("media_id"),
     field<&StorageUpload::filename>("filename"),
     field<&StorageUpload::data>("data"),
     field<&StorageUpload::message_id>("message_id", optional)}};

const json::RecordDef kStorageDelete{"struct variant IpcCommand::StorageDelete",
    {field<&StorageDelete::media_id>("media_id"),
     field<&StorageDelete::message_id>("message_id", optional)}};

const json::RecordDef kStorageGetPath{"struct variant IpcCommand::StorageGetPath",
    {field<&StorageGetPath::media_id>("media_id"),
     field<&StorageGetPath::message_id>("message_id", optional)}};

}  // namespace

void add_storage_kinds(KindTable& kinds) {
    put<77>(kinds, kStorageList);
    put<78>(kinds, kStorageUpload);
    put<79>(kinds, kStorageDelete);
    put<80>(kinds, kStorageGetPath);
}

}  // namespace ipc::detail
