/*
 * Reads an MPEG audio file's stream properties from a few blocks of its data. Load resets
 * everything and loads both tags. It then scans the block after the ID3v2 tag, or failing that one
 * from the file's middle, for a frame header confirmed by the header right after it. From that
 * frame it reads a Xing, VBRI or Info header; without a VBR header it searches the block before
 * the ID3v1 tag for an encoder mark. The accessors derive bit rate, frame count, duration and
 * encoder from these saved values, and checkMpegAudio uses Load and Valid to accept or refuse a
 * file.
 */
#include "mpeg/MPEGaudio.h"

#include "tags/TagText.h"

#include "tags/FileAccess.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fcntl.h>
#include <limits>

namespace quillon {

// [version][layer][bit-rate index], kbit/s. Versions: 0 = MPEG 2.5, 1 =
// reserved, 2 = MPEG 2, 3 = MPEG 1. Layers: 0 = reserved, 1 = III, 2 = II, 3 = I.
const std::uint16_t BitRateTable[4][4][16] = {
    {
        {0},
        {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160, 0},
        {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160, 0},
        {0, 32, 48, 56, 64, 80, 96, 112, 128, 144, 160, 176, 192, 224, 256, 0},
    },
    {{0}, {0}, {0}, {0}},
    {
        {0},
        {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160, 0},
        {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160, 0},
        {0, 32, 48, 56, 64, 80, 96, 112, 128, 144, 160, 176, 192, 224, 256, 0},
    },
    {
        {0},
        {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 0},
        {0, 32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384, 0},
        {0, 32, 64, 96, 128, 160, 192, 224, 256, 288, 320, 352, 384, 416, 448, 0},
    },
};

const std::uint16_t SampleRateTable[4][4] = {
    {11025, 12000, 8000, 0},
    {0, 0, 0, 0},
    {22050, 24000, 16000, 0},
    {44100, 48000, 32000, 0},
};

const std::array<std::string_view, 4> VersionNames = {"MPEG 2.5", "MPEG ?", "MPEG 2", "MPEG 1"};
const std::array<std::string_view, 4> LayerNames = {"Layer ?", "Layer III", "Layer II", "Layer I"};
const std::array<std::string_view, 5> ChannelModeNames = {"Stereo", "Joint Stereo", "Dual Channel",
                                                          "Mono", "Unknown"};
const std::array<std::string_view, 4> EmphasisNames = {"None", "50/15 ms", "Unknown", "CCIT J.17"};
const std::array<std::string_view, 7> EncoderNames = {"Unknown", "Xing", "FhG",  "LAME",
                                                      "Blade",   "GoGo", "Shine"};

namespace {

constexpr std::uint8_t kVersionMpeg1 = 3;
constexpr std::uint8_t kLayerI = 3;
constexpr std::uint8_t kLayerIII = 1;
constexpr std::uint8_t kChannelModeMono = 3;
// Bytes of an ID3v1 tag at the end of a file.
constexpr int kID3v1Size = 128;

enum EncoderIndexes : std::uint8_t { Unknown, Xing, FhG, LAME, Blade, GoGo, Shine };

// Bytes 00 00 27 10 give 10000; a first byte of 0x80 or more gives a negative result.
std::int32_t bigEndian32At(const ScanBlock& block, int at) {
    const std::uint32_t value = (std::uint32_t{block[at]} << 24) |
                                (std::uint32_t{block[at + 1]} << 16) |
                                (std::uint32_t{block[at + 2]} << 8) | std::uint32_t{block[at + 3]};
    return static_cast<std::int32_t>(value);
}

bool bytesAre(const ScanBlock& block, int at, const char (&text)[5]) {
    // text is four bytes plus its terminator; a place with any of those four bytes outside the
    // block never matches.
    return at >= 0 && at + 4 <= ScanBlockSize && std::memcmp(block.data() + at, text, 4) == 0;
}

bool beginsWith(const std::string& text, std::string_view prefix) {
    // Compares only the first four characters, so every prefix passed must be four long.
    return text.size() >= 4 && text.compare(0, 4, prefix) == 0;
}

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

// Reads up to a block at `offset`; the rest of the block is zero bytes, which
// never form a header, an id or a mark.
bool readBlock(int fd, std::int64_t offset, ScanBlock& block, std::int64_t& count) {
    block.fill(0);
    // A short read near the file's end still succeeds with a smaller count; only a negative count
    // from readAt fails.
    count = readAt(fd, block.data(), block.size(), offset);
    return count >= 0;
}

} // namespace

bool IsFrameHeader(const std::uint8_t* header) {
    const std::uint8_t b1 = header[1], b2 = header[2], b3 = header[3];
    // The first byte and the top three bits of the second must all be set.
    if (header[0] != 0xFF || (b1 & 0xE0) != 0xE0)
        return false;
    // Refuses version code 1 and layer code 0, whose rows of BitRateTable and SampleRateTable hold
    // only zeros.
    if (((b1 >> 3) & 3) == 1 || ((b1 >> 1) & 3) == 0)
        return false;
    const int bitRateIndex = b2 >> 4;
    // Codes 0 and 15 hold 0 in every row of BitRateTable. A frame size of 0 would let a header
    // confirm itself as its own successor in FindFrame.
    if (bitRateIndex == 15 || bitRateIndex == 0)
        return false;
    // Sample rate code 3 is 0 in every row of SampleRateTable.
    if (((b2 >> 2) & 3) == 3)
        return false;
    return (b3 & 3) != 2;
}

void DecodeHeader(const std::uint8_t* header, FrameData& frame) {
    std::memcpy(frame.HeaderBytes.data(), header, 4);
    const std::uint8_t b1 = header[1], b2 = header[2], b3 = header[3];
    // Fields are split without being checked; the table lookups mask the indexes again before use.
    frame.VersionIndex = (b1 >> 3) & 3;
    frame.LayerIndex = (b1 >> 1) & 3;
    // A cleared bit means the frame carries a CRC.
    frame.CrcProtected = (b1 & 1) == 0;
    frame.BitRateIndex = b2 >> 4;
    frame.SampleRateIndex = (b2 >> 2) & 3;
    frame.Padded = (b2 >> 1) & 1;
    frame.PrivateBit = b2 & 1;
    frame.ChannelModeIndex = b3 >> 6;
    frame.ModeExtension = (b3 >> 4) & 3;
    frame.Copyrighted = (b3 >> 3) & 1;
    frame.Original = (b3 >> 2) & 1;
    frame.EmphasisIndex = b3 & 3;
}

// Gives 48 for Layer I, 72 for Layer III outside MPEG 1, and 144 for Layer II of any version or
// Layer III of MPEG 1. Times eight these are the samples per frame, which Duration and BitRate
// rely on.
std::uint8_t FrameSizeFactor(const FrameData& frame) {
    if (frame.LayerIndex == kLayerI)
        return 48;
    if (frame.LayerIndex == kLayerIII && frame.VersionIndex != kVersionMpeg1)
        return 72;
    return 144;
}

std::uint16_t HeaderBitRate(const FrameData& frame) {
    return BitRateTable[frame.VersionIndex & 3][frame.LayerIndex & 3][frame.BitRateIndex & 15];
}

std::uint16_t HeaderSampleRate(const FrameData& frame) {
    return SampleRateTable[frame.VersionIndex & 3][frame.SampleRateIndex & 3];
}

std::uint8_t PaddingSize(const FrameData& frame) {
    if (!frame.Padded)
        return 0;
    return frame.LayerIndex == kLayerI ? 4 : 1;
}

std::uint16_t CalcFrameSize(const FrameData& frame) {
    const std::uint32_t sampleRate = HeaderSampleRate(frame);
    // Guards the division; the frame Reset leaves, and any reserved sample rate code, reads 0
    // here.
    if (sampleRate == 0)
        return 0;
    const std::uint32_t bitRate = HeaderBitRate(frame) * 1000u;
    // Layer I frames are made of 4-byte slots; the others of single bytes.
    const std::uint32_t bytes = frame.LayerIndex == kLayerI
                                    ? 4 * (12 * bitRate / sampleRate)
                                    : FrameSizeFactor(frame) * bitRate / sampleRate;
    return static_cast<std::uint16_t>(bytes + PaddingSize(frame));
}

// Gives the place, counted from the frame's first byte, where FindVbrHeader and readInfoHeader
// look; it depends only on whether the stream is MPEG 1 and whether it is mono.
std::uint8_t VbrHeaderOffset(const FrameData& frame) {
    const bool mono = frame.ChannelModeIndex == kChannelModeMono;
    if (frame.VersionIndex == kVersionMpeg1)
        return mono ? 21 : 36;
    return mono ? 13 : 21;
}

void FindFrame(const ScanBlock& block, FrameData& frame) {
    // Cleared first so that Found stays false when no candidate is confirmed; the other fields may
    // still hold the last candidate's header, so callers test Found.
    frame = FrameData{};
    constexpr int kLastPosition = ScanBlockSize - 1729;
    // Candidates are tried from the block's start up to kLastPosition, and the first confirmed one
    // wins.
    for (int p = 0; p <= kLastPosition; ++p) {
        if (!IsFrameHeader(block.data() + p))
            continue;
        DecodeHeader(block.data() + p, frame);
        const int size = CalcFrameSize(frame);
        const int q = p + size;
        // A successor that does not fit in the block cannot confirm the frame.
        if (q + 4 > ScanBlockSize || !IsFrameHeader(block.data() + q))
            continue;
        frame.Found = true;
        frame.Position = p;
        frame.Size = static_cast<std::uint16_t>(size);
        // Records whether the six bytes after the header are all zero, which CbrEncoderIndex reads
        // as a hint of the encoder.
        frame.ZeroAfterHeader = std::all_of(block.begin() + p + 4, block.begin() + p + 10,
                                            [](std::uint8_t b) { return b == 0; });
        return;
    }
}

// Xing is tried first, then VBRI at the same place. The two ids differ, so at most one fills vbr;
// it is cleared first, so Found is false when neither matches.
void FindVbrHeader(const ScanBlock& block, int position, VBRData& vbr) {
    vbr = VBRData{};
    if (bytesAre(block, position, "Xing"))
        ReadXingHeader(block, position, vbr);
    if (bytesAre(block, position, "VBRI"))
        ReadVbriHeader(block, position, vbr);
}

void ReadXingHeader(const ScanBlock& block, int position, VBRData& vbr) {
    // Needs 128 bytes from the id on; a header too near the block's end is left unread, with Found
    // false.
    if (position < 0 || position + 128 > ScanBlockSize)
        return;
    vbr.Found = true;
    std::memcpy(vbr.ID.data(), "Xing", 4);
    // The frame and byte counts are read at offsets 8 and 12. The vendor text is eight bytes, with
    // a ninth kept when it is a digit.
    vbr.Frames = bigEndian32At(block, position + 8);
    vbr.Bytes = bigEndian32At(block, position + 12);
    vbr.Scale = block[position + 119];
    vbr.VendorText.assign(reinterpret_cast<const char*>(block.data()) + position + 120, 8);
    if (position + 129 <= ScanBlockSize && isDigit(static_cast<char>(block[position + 128])))
        vbr.VendorText += static_cast<char>(block[position + 128]);
}

void ReadVbriHeader(const ScanBlock& block, int position, VBRData& vbr) {
    // The VBRI fields lie at 9 (scale), 10 (bytes) and 14 (frames), so 18 bytes must fit in the
    // block.
    if (position < 0 || position + 18 > ScanBlockSize)
        return;
    vbr.Found = true;
    std::memcpy(vbr.ID.data(), "VBRI", 4);
    vbr.Scale = block[position + 9];
    vbr.Bytes = bigEndian32At(block, position + 10);
    vbr.Frames = bigEndian32At(block, position + 14);
}

std::string FindEncoderMark(const ScanBlock& tail, std::uint16_t frameSize) {
    constexpr int kFirstWindow = ScanBlockSize - 8;
    // Looks backward from eight bytes before the tail block's end over at most 2 * frameSize + 1
    // places, stopping at the block's start, so the mark nearest the end wins. A LAME mark keeps
    // eight bytes, or nine when the ninth is a digit; GOGO comes back as its four letters alone.
    const int lastStep = std::min(2 * int{frameSize}, kFirstWindow);
    for (int j = 0; j <= lastStep; ++j) {
        const int at = kFirstWindow - j;
        if (bytesAre(tail, at, "LAME")) {
            const bool ninth = at + 9 <= ScanBlockSize && isDigit(static_cast<char>(tail[at + 8]));
            return std::string(reinterpret_cast<const char*>(tail.data()) + at, ninth ? 9 : 8);
        }
        if (bytesAre(tail, at, "GOGO"))
            return "GOGO";
    }
    return std::string();
}

TMPEGaudio::TMPEGaudio() {
    Reset();
}

void TMPEGaudio::Reset() {
    // Clears every value Load fills, tags included, so a failed or frameless load keeps nothing of
    // an earlier file.
    m_fileSize = 0;
    m_fileStamp = FileStamp{};
    m_encoderMark.clear();
    m_infoFrames = 0;
    m_infoBitRate = 0;
    m_vbrData = quillon::VBRData{};
    m_frameData = quillon::FrameData{};
    // The no-frame state: reserved codes that read "MPEG ?", "Layer ?" and "Unknown".
    m_frameData.VersionIndex = 1;
    m_frameData.SampleRateIndex = 3;
    m_frameData.ChannelModeIndex = 4;
    m_frameData.ModeExtension = 4;
    m_frameData.EmphasisIndex = 2;
    m_id3v1Tag.Reset();
    m_id3v2Tag.Reset();
}

bool TMPEGaudio::Load(const std::string& fileName) {
    Reset();
    const bool result = [&] {
        FileHandle file;
        if (!file.openForReading(fileName, m_fileStamp))
            return false;
        const std::int64_t size = m_fileStamp.size;
        // Both tags load before the frame search: the ID3v2 size sets where audio begins, and the
        // ID3v1 tag where the tail block ends.
        if (!m_id3v1Tag.LoadFrom(file.fd(), size) || !m_id3v2Tag.LoadFrom(file.fd(), size))
            return false;
        // Files of 2 GiB or more fail, since sizes and positions are kept in 32 bits.
        if (size < 0 || size > std::numeric_limits<std::int32_t>::max())
            return false;
        m_fileSize = static_cast<std::int32_t>(size);

        ScanBlock block;
        std::int64_t count = 0;
        // Each search finds a confirmed frame in one block, then a VBR header at the offset that
        // frame gives, then, within the count bytes read, an Info header.
        auto searchBlock = [&](std::int64_t offset) {
            if (!readBlock(file.fd(), offset, block, count))
                return false;
            FindFrame(block, m_frameData);
            if (m_frameData.Found) {
                FindVbrHeader(block, m_frameData.Position + VbrHeaderOffset(m_frameData),
                              m_vbrData);
                readInfoHeader(block, count);
            }
            return true;
        };
        const std::int32_t tagSize = m_id3v2Tag.Size();
        // The second search runs only when the first found no frame and read a full block, so a
        // short file is never searched twice.
        if (!searchBlock(tagSize))
            return false;
        // The middle of the file is counted from its start, not from the tag's end.
        if (!m_frameData.Found && count == ScanBlockSize &&
            !searchBlock((m_fileSize - tagSize) / 2))
            return false;

        // The encoder mark is looked for only in streams without a VBR header. A file shorter than
        // a block, plus the ID3v1 tag when there is one, fails the load here.
        if (m_frameData.Found && !m_vbrData.Found) {
            const std::int64_t tailAt =
                m_fileSize - ScanBlockSize - (m_id3v1Tag.Exists() ? kID3v1Size : 0);
            if (tailAt < 0 || !readBlock(file.fd(), tailAt, block, count))
                return false;
            m_encoderMark = FindEncoderMark(block, m_frameData.Size);
        }
        return file.close();
    }();
    // A file read without error but with no frame still returns true, yet reports nothing, since
    // Reset also drops the tags and the stamp.
    if (!m_frameData.Found)
        Reset();
    return result;
}

// LAME and FFmpeg mark a constant bit rate stream with an "Info" header in its first frame,
// laid out as a Xing header. That frame is no audio, and FFmpeg gives it the smallest bit
// rate that holds the header, so the stream's own rate is the next frame's.
void TMPEGaudio::readInfoHeader(const ScanBlock& block, std::int64_t count) {
    // Cleared first so that no stale value outlives a frame without an Info header.
    m_infoFrames = 0;
    m_infoBitRate = 0;
    const int position = m_frameData.Position + VbrHeaderOffset(m_frameData);
    if (m_vbrData.Found || position + 12 > ScanBlockSize || !bytesAre(block, position, "Info"))
        return;
    // A negative frame count is kept as 0.
    m_infoFrames = std::max<std::int32_t>(0, bigEndian32At(block, position + 8));
    const std::int64_t next = std::int64_t{m_frameData.Position} + m_frameData.Size;
    // The next frame must lie within the bytes actually read, not in the zero fill after them.
    if (next + 4 > count || !IsFrameHeader(block.data() + next))
        return;
    quillon::FrameData following;
    DecodeHeader(block.data() + next, following);
    // The rate is taken only when version, layer and sample rate agree with the Info frame, so
    // that a stray header cannot set it.
    if (following.VersionIndex == m_frameData.VersionIndex &&
        following.LayerIndex == m_frameData.LayerIndex &&
        following.SampleRateIndex == m_frameData.SampleRateIndex)
        m_infoBitRate = HeaderBitRate(following);
}

// Gives the frame count from a VBR header, else from an Info header, else 0.
std::int32_t TMPEGaudio::headerFrames() const {
    if (m_vbrData.Found)
        return m_vbrData.Frames;
    return m_infoFrames;
}

std::string TMPEGaudio::EncoderMark() const {
    // The mark is kept as raw bytes and given out as UTF-8, read as Windows-1252.
    return windows1252ToUtf8(m_encoderMark);
}

std::int64_t TMPEGaudio::AudioDataSize() const {
    // Counts from the confirmed frame's place in its block, after the ID3v2 tag, to the file's
    // end; the ID3v1 tag is not taken off.
    return std::int64_t{m_fileSize} - m_id3v2Tag.Size() - m_frameData.Position;
}

std::string TMPEGaudio::VersionText() const {
    return std::string(VersionNames[m_frameData.VersionIndex & 3]);
}

std::string TMPEGaudio::LayerText() const {
    return std::string(LayerNames[m_frameData.LayerIndex & 3]);
}

std::string TMPEGaudio::ChannelModeText() const {
    // The 4 that Reset sets reads "Unknown"; min keeps any larger value within the five names.
    return std::string(ChannelModeNames[std::min<int>(m_frameData.ChannelModeIndex, 4)]);
}

std::string TMPEGaudio::EmphasisText() const {
    return std::string(EmphasisNames[m_frameData.EmphasisIndex & 3]);
}

std::uint8_t TMPEGaudio::VbrEncoderIndex() const {
    // A VBRI id means FhG. A Xing id is told apart by its vendor text: LAME, GOGO or MPGE (GoGo),
    // otherwise Xing. Any other id, such as the one Reset leaves, gives Unknown.
    if (std::memcmp(m_vbrData.ID.data(), "VBRI", 4) == 0)
        return FhG;
    if (std::memcmp(m_vbrData.ID.data(), "Xing", 4) != 0)
        return Unknown;
    if (beginsWith(m_vbrData.VendorText, "LAME"))
        return LAME;
    if (beginsWith(m_vbrData.VendorText, "GOGO") || beginsWith(m_vbrData.VendorText, "MPGE"))
        return GoGo;
    return Xing;
}

std::uint8_t TMPEGaudio::CbrEncoderIndex() const {
    const quillon::FrameData& f = m_frameData;
    // Guesses from header bits are applied in order, starting from FhG, and each later match
    // overrides the earlier ones. An encoder mark from the file's tail overrides them all, with
    // GOGO over LAME.
    std::uint8_t index = FhG;
    if (f.Original && f.CrcProtected)
        index = LAME;
    if (HeaderBitRate(f) <= 160 && f.ChannelModeIndex == 0)
        index = Blade;
    if (f.Copyrighted && f.Original && !f.CrcProtected)
        index = Xing;
    if (f.ZeroAfterHeader && f.Original)
        index = Xing;
    if (f.ChannelModeIndex == 2 && f.CrcProtected)
        index = Shine;
    if (beginsWith(m_encoderMark, "LAME"))
        index = LAME;
    if (beginsWith(m_encoderMark, "GOGO"))
        index = GoGo;
    return index;
}

std::uint8_t TMPEGaudio::EncoderIndex() const {
    if (!m_frameData.Found)
        return Unknown;
    return m_vbrData.Found ? VbrEncoderIndex() : CbrEncoderIndex();
}

std::string TMPEGaudio::EncoderText() const {
    const std::uint8_t index = EncoderIndex();
    std::string text(EncoderNames[index]);
    // The tail mark is preferred to the Xing vendor text. "LAME3.99" gives "LAME 3.99" and
    // "LAME3.100" gives "LAME 3.100"; a text without digit, dot, digit, digit after its first four
    // characters leaves just "LAME".
    const std::string& source = !m_encoderMark.empty() ? m_encoderMark : m_vbrData.VendorText;
    if (index == LAME && source.size() >= 8 && isDigit(source[4]) && source[5] == '.' &&
        isDigit(source[6]) && isDigit(source[7])) {
        text += ' ';
        // "3.100": a ninth digit belongs to the version.
        text.append(source, 4, source.size() >= 9 && isDigit(source[8]) ? 5 : 4);
    }
    return text;
}

std::uint16_t TMPEGaudio::BitRate() const {
    // The order is: the next frame's rate behind an Info header, then the VBR average, then the
    // first frame's own rate.
    if (!m_vbrData.Found && m_infoFrames > 0 && m_infoBitRate > 0)
        return m_infoBitRate;
    if (m_vbrData.Found && m_vbrData.Frames > 0) {
        // For example, 4,180,000 bytes over 10,000 frames average 418 bytes, and 418 * 44100 / 144
        // / 1000 = 128.0 kbit/s when unpadded. Only the first frame's padding is taken off the
        // average.
        const double average = static_cast<double>(m_vbrData.Bytes) / m_vbrData.Frames;
        const double rate = (average - PaddingSize(m_frameData)) * HeaderSampleRate(m_frameData) /
                            FrameSizeFactor(m_frameData) / 1000.0;
        // Halves go to the even neighbour (the default rounding mode).
        return static_cast<std::uint16_t>(static_cast<std::int64_t>(std::nearbyint(rate)));
    }
    return HeaderBitRate(m_frameData);
}

std::uint16_t TMPEGaudio::SampleRate() const {
    return HeaderSampleRate(m_frameData);
}

std::int32_t TMPEGaudio::FrameCount() const {
    if (m_vbrData.Found)
        return m_vbrData.Frames;
    if (m_infoFrames > 0)
        return m_infoFrames;
    // Without a count in any header, the audio bytes are divided by the first frame's size, so
    // padding and rate changes later in the stream go unseen.
    const std::uint16_t frameSize = CalcFrameSize(m_frameData);
    if (frameSize == 0)
        return 0;
    return static_cast<std::int32_t>(AudioDataSize() / frameSize);
}

double TMPEGaudio::Duration() const {
    if (!m_frameData.Found)
        return 0.0;
    if (headerFrames() > 0) {
        // FrameSizeFactor times 8 is the samples per frame: 10,000 MPEG 1 Layer III frames take
        // 1152 * 10000 / 44100 = 261.2 s.
        const double samples = static_cast<double>(FrameSizeFactor(m_frameData)) *
                               static_cast<double>(headerFrames()) * 8.0;
        return samples / HeaderSampleRate(m_frameData);
    }
    // Otherwise the audio bytes are played at the first frame's rate: 1,000,000 bytes at 128
    // kbit/s last 8,000,000 / 128 / 1000 = 62.5 s.
    const double bits = static_cast<double>(AudioDataSize()) * 8.0;
    return bits / HeaderBitRate(m_frameData) / 1000.0;
}

bool TMPEGaudio::Valid() const {
    const std::uint16_t bitRate = BitRate();
    // A file counts as MPEG audio only with a confirmed frame, a bit rate from 8 to 448 kbit/s and
    // at least a tenth of a second of sound.
    return m_frameData.Found && bitRate >= 8 && bitRate <= 448 && Duration() >= 0.1;
}

bool checkMpegAudio(const std::string& fileName, FileStamp& checked) {
    TMPEGaudio audio;
    // checked is set only on success. On failure the result of writeFailed is returned, and ENOENT
    // tells a missing file apart from one that is not MPEG audio.
    if (!audio.Load(fileName) || !audio.Valid())
        return writeFailed(errno == ENOENT ? "the file is missing" : "not an MPEG audio file");
    checked = audio.fileStamp();
    return true;
}

} // namespace quillon
