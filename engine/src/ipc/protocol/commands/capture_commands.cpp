// Member tables of the capture family of control commands.
#include "ipc/protocol/command_kinds.hpp"

namespace ipc::detail {
namespace {

using json::defaulted;
using json::field;
using json::optional;

const json::RecordDef kCaptureListDevices{"struct variant IpcCommand::CaptureListDevices",
    {field<&CaptureListDevices::message_id>("message_id", optional)}};

const json::RecordDef kCaptureStart{"struct variant IpcCommand::CaptureStart",
    {field<&CaptureStart::capture_id>("capture_id"),
     field<&CaptureStart::device_id>("device_id"),
     field<&CaptureStart::connector_id>("connector_id", defaulted),
     field<&CaptureStart::width>("width", defaulted),
     field<&CaptureStart::height>("height", defaulted),
     field<&CaptureStart::fps>("fps", defaulted)}};

const json::RecordDef kCaptureStop{"struct variant IpcCommand::CaptureStop",
    {field<&CaptureStop::capture_id>("capture_id")}};

const json::RecordDef kDesktopCaptureListSources{"struct variant IpcCommand::DesktopCaptureListSources",
    {field<&DesktopCaptureListSources::message_id>("message_id", optional)}};

const json::RecordDef kDesktopCaptureStart{"struct variant IpcCommand::DesktopCaptureStart",
    {field<&DesktopCaptureStart::capture_id>("capture_id"),
     field<&DesktopCaptureStart::mode>("mode"),
     field<&DesktopCaptureStart::target_id>("target_id", defaulted),
     field<&DesktopCaptureStart::width>("width", defaulted),
     field<&DesktopCaptureStart::height>("height", defaulted),
     field<&DesktopCaptureStart::fps>("fps", defaulted),
     field<&DesktopCaptureStart::show_cursor>("show_cursor", defaulted)}};

const json::RecordDef kDesktopCaptureStop{"struct variant IpcCommand::DesktopCaptureStop",
    {field<&DesktopCaptureStop::capture_id>("capture_id")}};

const json::RecordDef kDesktopCaptureListSessions{"struct variant IpcCommand::DesktopCaptureListSessions",
    {field<&DesktopCaptureListSessions::message_id>("message_id", optional)}};

}  // namespace

void add_capture_kinds(KindTable& kinds) {
    put<86>(kinds, kCaptureListDevices);
    put<87>(kinds, kCaptureStart);
    put<88>(kinds, kCaptureStop);
    put<89>(kinds, kDesktopCaptureListSources);
    put<90>(kinds, kDesktopCaptureStart);
    put<91>(kinds, kDesktopCaptureStop);
    put<92>(kinds, kDesktopCaptureListSessions);
}

}  // namespace ipc::detail
