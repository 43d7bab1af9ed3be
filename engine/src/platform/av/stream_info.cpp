#include "platform/av/stream_info.hpp"

#include "platform/av/media_probe.hpp"

namespace platform::av::detail {

std::uint32_t codec_fourcc_of(const AVCodecParameters& parameters) {
    switch (parameters.codec_id) {
        case AV_CODEC_ID_H264:
            return parameters.codec_tag == fourcc('3', 'c', 'v', 'a') ? fourcc('a', 'v', 'c', '3') : fourcc('a', 'v', 'c', '1');
        case AV_CODEC_ID_HEVC:
            return parameters.codec_tag == fourcc('1', 'v', 'e', 'h') ? fourcc('h', 'e', 'v', '1') : fourcc('h', 'v', 'c', '1');
        case AV_CODEC_ID_AV1:
            return fourcc('a', 'v', '0', '1');
        case AV_CODEC_ID_PRORES:
            switch (parameters.profile) {
                case FF_PROFILE_PRORES_PROXY: return fourcc('a', 'p', 'c', 'o');
                case FF_PROFILE_PRORES_LT: return fourcc('a', 'p', 'c', 's');
                case FF_PROFILE_PRORES_HQ: return fourcc('a', 'p', 'c', 'h');
                case FF_PROFILE_PRORES_4444: return fourcc('a', 'p', '4', 'h');
                case FF_PROFILE_PRORES_XQ: return fourcc('a', 'p', '4', 'x');
                case FF_PROFILE_PRORES_STANDARD: return fourcc('a', 'p', 'c', 'n');
                default: break;
            }
            break;
        default:
            break;
    }
    // Container tags are stored least significant byte first.
    std::uint32_t tag = parameters.codec_tag;
    return ((tag & 0xFFu) << 24) | ((tag & 0xFF00u) << 8) | ((tag >> 8) & 0xFF00u) | (tag >> 24);
}

PictureColour colour_of(AVColorPrimaries primaries, AVColorTransferCharacteristic transfer, AVColorRange range) {
    PictureColour colour;
    switch (primaries) {
        case AVCOL_PRI_BT709: colour.color_primaries = "ITU_R_709_2"; break;
        case AVCOL_PRI_BT2020: colour.color_primaries = "ITU_R_2020"; break;
        case AVCOL_PRI_SMPTE432: colour.color_primaries = "P3_D65"; break;
        case AVCOL_PRI_SMPTE431: colour.color_primaries = "DCI_P3"; break;
        case AVCOL_PRI_BT470BG:
        case AVCOL_PRI_SMPTE170M: colour.color_primaries = "SMPTE_C_601"; break;
        default: break;
    }
    switch (transfer) {
        case AVCOL_TRC_BT709:
        case AVCOL_TRC_SMPTE170M:
        case AVCOL_TRC_BT2020_10:
        case AVCOL_TRC_BT2020_12: colour.transfer_function = "ITU_R_709_2"; break;
        case AVCOL_TRC_SMPTE2084: colour.transfer_function = "SMPTE_ST_2084_PQ"; break;
        case AVCOL_TRC_ARIB_STD_B67: colour.transfer_function = "ITU_R_2100_HLG"; break;
        case AVCOL_TRC_LINEAR: colour.transfer_function = "Linear"; break;
        case AVCOL_TRC_IEC61966_2_1: colour.transfer_function = "IEC_sRGB"; break;
        default: break;
    }
    colour.full_range = range == AVCOL_RANGE_JPEG;
    return colour;
}

int first_stream_of(const AVFormatContext& context, AVMediaType type) {
    for (unsigned index = 0; index < context.nb_streams; ++index) {
        const AVStream* stream = context.streams[index];
        if (stream->codecpar->codec_type != type) {
            continue;
        }
        // Cover art is a video stream of one picture; a clip's picture is not it.
        if (type == AVMEDIA_TYPE_VIDEO && (stream->disposition & AV_DISPOSITION_ATTACHED_PIC) != 0) {
            continue;
        }
        return static_cast<int>(index);
    }
    return -1;
}

}  // namespace platform::av::detail
