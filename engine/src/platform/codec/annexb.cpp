#include "platform/codec/annexb.hpp"

#include <array>

namespace platform::codec {

namespace {

constexpr std::array<std::uint8_t, 4> kStartCode{0, 0, 0, 1};

// Index of the first byte after the next start code at or after from, and
// where that start code begins; none when no start code follows.
struct StartCode {
    std::size_t begin = 0;
    std::size_t payload = 0;
};

std::optional<StartCode> next_start_code(std::span<const std::uint8_t> stream, std::size_t from) {
    for (std::size_t i = from; i + 3 <= stream.size(); ++i) {
        if (stream[i] == 0 && stream[i + 1] == 0) {
            if (stream[i + 2] == 1) {
                // A four-byte code is a zero byte before a three-byte one.
                const std::size_t begin = (i > from && stream[i - 1] == 0) ? i - 1 : i;
                return StartCode{begin, i + 3};
            }
        }
    }
    return std::nullopt;
}

void append_unit(std::vector<std::uint8_t>& out, std::span<const std::uint8_t> unit) {
    out.insert(out.end(), kStartCode.begin(), kStartCode.end());
    out.insert(out.end(), unit.begin(), unit.end());
}

template <class TypeOf>
ParameterSets collect(std::span<const std::uint8_t> annexb, TypeOf type_of, int vps_type, int sps_type, int pps_type) {
    ParameterSets sets;
    for (const auto unit : annexb_nal_units(annexb)) {
        const int type = type_of(unit);
        auto store = [&](std::optional<std::vector<std::uint8_t>>& slot) {
            if (!slot) {
                slot.emplace(unit.begin(), unit.end());
            }
        };
        if (type == vps_type) {
            store(sets.vps);
        } else if (type == sps_type) {
            store(sets.sps);
        } else if (type == pps_type) {
            store(sets.pps);
        }
    }
    return sets;
}

}  // namespace

std::vector<std::span<const std::uint8_t>> annexb_nal_units(std::span<const std::uint8_t> stream) {
    std::vector<std::span<const std::uint8_t>> units;
    auto current = next_start_code(stream, 0);
    while (current) {
        const auto next = next_start_code(stream, current->payload);
        const std::size_t end = next ? next->begin : stream.size();
        if (end > current->payload) {
            units.push_back(stream.subspan(current->payload, end - current->payload));
        }
        current = next;
    }
    return units;
}

ParameterSets h264_parameter_sets(std::span<const std::uint8_t> annexb) {
    return collect(annexb, [](auto unit) { return h264_nal_type(unit); }, -2, 7, 8);
}

ParameterSets hevc_parameter_sets(std::span<const std::uint8_t> annexb) {
    return collect(annexb, [](auto unit) { return hevc_nal_type(unit); }, 32, 33, 34);
}

std::vector<std::uint8_t> convert_avcc_to_annexb(std::span<const std::uint8_t> sample, bool keyframe,
                                                 const ParameterSets& parameter_sets) {
    std::vector<std::uint8_t> out;
    out.reserve(sample.size() + 64);
    if (keyframe) {
        if (parameter_sets.vps) {
            append_unit(out, *parameter_sets.vps);
        }
        // An SPS without its PPS (or the reverse) cannot start a decoder, so
        // a pair is written whole or not at all.
        if (parameter_sets.sps && parameter_sets.pps) {
            append_unit(out, *parameter_sets.sps);
            append_unit(out, *parameter_sets.pps);
        }
    }
    std::size_t offset = 0;
    while (offset + 4 <= sample.size()) {
        const std::uint32_t length = (std::uint32_t{sample[offset]} << 24) | (std::uint32_t{sample[offset + 1]} << 16) |
                                     (std::uint32_t{sample[offset + 2]} << 8) | std::uint32_t{sample[offset + 3]};
        offset += 4;
        if (length > sample.size() - offset) {
            break;
        }
        append_unit(out, sample.subspan(offset, length));
        offset += length;
    }
    return out;
}

std::optional<std::string> webcodecs_codec_string_from_sps(std::span<const std::uint8_t> sps) {
    if (sps.size() < 4 || h264_nal_type(sps) != 7) {
        return std::nullopt;
    }
    constexpr char kHex[] = "0123456789ABCDEF";
    std::string text = "avc1.";
    for (std::size_t i = 1; i <= 3; ++i) {
        text += kHex[sps[i] >> 4];
        text += kHex[sps[i] & 0x0F];
    }
    return text;
}

}  // namespace platform::codec
