// Member tables of the airplay family of control commands.
#include "ipc/protocol/command_kinds.hpp"

namespace ipc::detail {
namespace {

using json::field;
using json::optional;

const json::RecordDef kAirPlayStart{"struct variant IpcCommand::AirPlayStart",
    {field<&AirPlayStart::airplay_id>("airplay_id"),
     field<&AirPlayStart::rtp_port>("rtp_port"),
     field<&AirPlayStart::resolution>("resolution", optional),
     field<&AirPlayStart::enable_h265>("enable_h265", optional)}};

const json::RecordDef kAirPlayStop{"struct variant IpcCommand::AirPlayStop",
    {field<&AirPlayStop::airplay_id>("airplay_id")}};

const json::RecordDef kAirPlayStartShm{"struct variant IpcCommand::AirPlayStartShm",
    {field<&AirPlayStartShm::airplay_id>("airplay_id"),
     field<&AirPlayStartShm::shm_path>("shm_path"),
     field<&AirPlayStartShm::audio_port>("audio_port"),
     field<&AirPlayStartShm::enable_h265>("enable_h265", optional)}};

const json::RecordDef kAirPlayStopShm{"struct variant IpcCommand::AirPlayStopShm",
    {field<&AirPlayStopShm::airplay_id>("airplay_id")}};

const json::RecordDef kAirPlayStartStdout{"struct variant IpcCommand::AirPlayStartStdout",
    {field<&AirPlayStartStdout::airplay_id>("airplay_id"),
     field<&AirPlayStartStdout::name>("name"),
     field<&AirPlayStartStdout::resolution>("resolution", optional),
     field<&AirPlayStartStdout::base_port>("base_port", optional),
     field<&AirPlayStartStdout::enable_h265>("enable_h265", optional),
     field<&AirPlayStartStdout::mac_address>("mac_address", optional),
     field<&AirPlayStartStdout::uxplay_path>("uxplay_path", optional)}};

const json::RecordDef kAirPlayStopStdout{"struct variant IpcCommand::AirPlayStopStdout",
    {field<&AirPlayStopStdout::airplay_id>("airplay_id")}};

const json::RecordDef kAirPlayStartNative{"struct variant IpcCommand::AirPlayStartNative",
    {field<&AirPlayStartNative::airplay_id>("airplay_id"),
     field<&AirPlayStartNative::name>("name"),
     field<&AirPlayStartNative::resolution>("resolution", optional),
     field<&AirPlayStartNative::base_port>("base_port", optional),
     field<&AirPlayStartNative::enable_h265>("enable_h265", optional),
     field<&AirPlayStartNative::enable_hls>("enable_hls", optional),
     field<&AirPlayStartNative::mac_address>("mac_address", optional)}};

const json::RecordDef kAirPlayStopNative{"struct variant IpcCommand::AirPlayStopNative",
    {field<&AirPlayStopNative::airplay_id>("airplay_id")}};

const json::RecordDef kAirPlayRename{"struct variant IpcCommand::AirPlayRename",
    {field<&AirPlayRename::airplay_id>("airplay_id"),
     field<&AirPlayRename::name>("name"),
     field<&AirPlayRename::message_id>("message_id", optional)}};

const json::RecordDef kAirPlayGetResolution{"struct variant IpcCommand::AirPlayGetResolution",
    {field<&AirPlayGetResolution::airplay_id>("airplay_id"),
     field<&AirPlayGetResolution::message_id>("message_id", optional)}};

const json::RecordDef kAirPlayList{"struct variant IpcCommand::AirPlayList",
    {field<&AirPlayList::message_id>("message_id", optional)}};

}  // namespace

void add_airplay_kinds(KindTable& kinds) {
    put<121>(kinds, kAirPlayStart);
    put<122>(kinds, kAirPlayStop);
    put<123>(kinds, kAirPlayStartShm);
    put<124>(kinds, kAirPlayStopShm);
    put<125>(kinds, kAirPlayStartStdout);
    put<126>(kinds, kAirPlayStopStdout);
    put<127>(kinds, kAirPlayStartNative);
    put<128>(kinds, kAirPlayStopNative);
    put<129>(kinds, kAirPlayRename);
    put<130>(kinds, kAirPlayGetResolution);
    put<131>(kinds, kAirPlayList);
}

}  // namespace ipc::detail
