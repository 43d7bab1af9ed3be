// Member tables of the media family of control commands.
#include "ipc/protocol/command_kinds.hpp"

namespace ipc::detail {
namespace {

using json::defaulted;
using json::field;
using json::optional;

const json::RecordDef kVideoLoad{"struct variant IpcCommand::VideoLoad",
    {field<&VideoLoad::video_id>("video_id"),
     field<&VideoLoad::path>("path")}};

const json::RecordDef kVideoUnload{"struct variant IpcCommand::VideoUnload",
    {field<&VideoUnload::video_id>("video_id")}};

const json::RecordDef kVideoPlay{"struct variant IpcCommand::VideoPlay",
    {field<&VideoPlay::video_id>("video_id")}};

const json::RecordDef kVideoPause{"struct variant IpcCommand::VideoPause",
    {field<&VideoPause::video_id>("video_id")}};

const json::RecordDef kVideoStop{"struct variant IpcCommand::VideoStop",
    {field<&VideoStop::video_id>("video_id")}};

const json::RecordDef kVideoSeek{"struct variant IpcCommand::VideoSeek",
    {field<&VideoSeek::video_id>("video_id"),
     field<&VideoSeek::time>("time")}};

const json::RecordDef kVideoSetLoop{"struct variant IpcCommand::VideoSetLoop",
    {field<&VideoSetLoop::video_id>("video_id"),
     field<&VideoSetLoop::enabled>("enabled")}};

const json::RecordDef kVideoSetPlaybackMode{"struct variant IpcCommand::VideoSetPlaybackMode",
    {field<&VideoSetPlaybackMode::video_id>("video_id"),
     field<&VideoSetPlaybackMode::mode>("mode")}};

const json::RecordDef kVideoSetSpeed{"struct variant IpcCommand::VideoSetSpeed",
    {field<&VideoSetSpeed::video_id>("video_id"),
     field<&VideoSetSpeed::speed>("speed")}};

const json::RecordDef kVideoSetVolume{"struct variant IpcCommand::VideoSetVolume",
    {field<&VideoSetVolume::video_id>("video_id"),
     field<&VideoSetVolume::volume>("volume")}};

const json::RecordDef kVideoSetMute{"struct variant IpcCommand::VideoSetMute",
    {field<&VideoSetMute::video_id>("video_id"),
     field<&VideoSetMute::mute>("mute")}};

const json::RecordDef kVideoGetInfo{"struct variant IpcCommand::VideoGetInfo",
    {field<&VideoGetInfo::video_id>("video_id")}};

const json::RecordDef kPdfGetInfo{"struct variant IpcCommand::PdfGetInfo",
    {field<&PdfGetInfo::pdf_id>("pdf_id"),
     field<&PdfGetInfo::path>("path", defaulted),
     field<&PdfGetInfo::message_id>("message_id", optional)}};

const json::RecordDef kPdfPageSet{"struct variant IpcCommand::PdfPageSet",
    {field<&PdfPageSet::screen_id>("screen_id"),
     field<&PdfPageSet::bus>("bus"),
     field<&PdfPageSet::layer_id>("layer_id"),
     field<&PdfPageSet::page>("page"),
     field<&PdfPageSet::transition_enabled>("transition_enabled", defaulted),
     field<&PdfPageSet::transition_duration>("transition_duration", defaulted),
     field<&PdfPageSet::message_id>("message_id", optional)}};

const json::RecordDef kPdfPageNext{"struct variant IpcCommand::PdfPageNext",
    {field<&PdfPageNext::screen_id>("screen_id"),
     field<&PdfPageNext::bus>("bus"),
     field<&PdfPageNext::layer_id>("layer_id"),
     field<&PdfPageNext::transition_enabled>("transition_enabled", defaulted),
     field<&PdfPageNext::transition_duration>("transition_duration", defaulted),
     field<&PdfPageNext::message_id>("message_id", optional)}};

const json::RecordDef kPdfPagePrev{"struct variant IpcCommand::PdfPagePrev",
    {field<&PdfPagePrev::screen_id>("screen_id"),
     field<&PdfPagePrev::bus>("bus"),
     field<&PdfPagePrev::layer_id>("layer_id"),
     field<&PdfPagePrev::transition_enabled>("transition_enabled", defaulted),
     field<&PdfPagePrev::transition_duration>("transition_duration", defaulted),
     field<&PdfPagePrev::message_id>("message_id", optional)}};

const json::RecordDef kVideoSetDirection{"struct variant IpcCommand::VideoSetDirection",
    {field<&VideoSetDirection::video_id>("video_id"),
     field<&VideoSetDirection::direction>("direction")}};

const json::RecordDef kVideoSetSeekIn{"struct variant IpcCommand::VideoSetSeekIn",
    {field<&VideoSetSeekIn::video_id>("video_id"),
     field<&VideoSetSeekIn::time>("time", optional)}};

const json::RecordDef kVideoSetSeekOut{"struct variant IpcCommand::VideoSetSeekOut",
    {field<&VideoSetSeekOut::video_id>("video_id"),
     field<&VideoSetSeekOut::time>("time", optional)}};

const json::RecordDef kImageLoad{"struct variant IpcCommand::ImageLoad",
    {field<&ImageLoad::image_id>("image_id"),
     field<&ImageLoad::path>("path")}};

const json::RecordDef kImageUnload{"struct variant IpcCommand::ImageUnload",
    {field<&ImageUnload::image_id>("image_id")}};
}  // namespace

void add_media_kinds(KindTable& kinds) {
    put<8>(kinds, kVideoLoad);
    put<9>(kinds, kVideoUnload);
    put<10>(kinds, kVideoPlay);
    put<11>(kinds, kVideoPause);
    put<12>(kinds, kVideoStop);
    put<13>(kinds, kVideoSeek);
    put<14>(kinds, kVideoSetLoop);
    put<15>(kinds, kVideoSetPlaybackMode);
    put<16>(kinds, kVideoSetSpeed);
    put<17>(kinds, kVideoSetVolume);
    put<18>(kinds, kVideoSetMute);
    put<19>(kinds, kVideoGetInfo);
    put<20>(kinds, kPdfGetInfo);
    put<21>(kinds, kPdfPageSet);
    put<22>(kinds, kPdfPageNext);
    put<23>(kinds, kPdfPagePrev);
    put<24>(kinds, kVideoSetDirection);
    put<25>(kinds, kVideoSetSeekIn);
    put<26>(kinds, kVideoSetSeekOut);
    put<27>(kinds, kImageLoad);
    put<28>(kinds, kImageUnload);
}

}  // namespace ipc::detail
