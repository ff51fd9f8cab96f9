#include "core/wire/field_view.h"

#include "core/wire/byteorder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace
{
using Bytes = std::vector<uint8_t>;
using Read = std::function<std::optional<uint64_t>(const quorvFieldView&, uint32_t offset)>;

uint64_t BigEndian(const uint8_t* bytes, uint32_t width)
{
    uint64_t value = 0;
    for (uint32_t i = 0; i < width; ++i)
        value = value << 8 | bytes[i];
    return value;
}

template <typename T> std::optional<uint64_t> Widen(std::optional<T> value)
{
    return value ? std::optional<uint64_t>(*value) : std::nullopt;
}

// Every way to read width bytes, each giving them as one big-endian number.
struct Reader
{
    const char* name;
    uint32_t width;
    Read read;
};

const std::vector<Reader>& Readers()
{
    static const std::vector<Reader> readers = {
        {"U8", 1, [](const quorvFieldView& v, uint32_t at) { return Widen(v.U8(at)); }},
        {"U16", 2, [](const quorvFieldView& v, uint32_t at) { return Widen(v.U16(at)); }},
        {"U32", 4, [](const quorvFieldView& v, uint32_t at) { return Widen(v.U32(at)); }},
        {"U48", 6, [](const quorvFieldView& v, uint32_t at) { return v.U48(at); }},
        {"U64", 8, [](const quorvFieldView& v, uint32_t at) { return v.U64(at); }},
        {"Bytes(3)", 3,
         [](const quorvFieldView& v, uint32_t at)
         {
             const uint8_t* bytes = v.Bytes(at, 3);
             return bytes ? std::optional<uint64_t>(BigEndian(bytes, 3)) : std::nullopt;
         }},
        {"Sub(5).U16(3)", 5,
         [](const quorvFieldView& v, uint32_t at)
         {
             const std::optional<uint16_t> value = v.Sub(at, 5).U16(3);
             return value ? std::optional<uint64_t>(*value & 0xFFFF) : std::nullopt;
         }},
    };
    return readers;
}

// Distinct bytes, none of them zero, so a swap of two bytes always shows.
Bytes Pattern(size_t length)
{
    Bytes bytes(length);
    for (size_t i = 0; i < length; ++i)
        bytes[i] = uint8_t(0x11 + i * 7);
    return bytes;
}

// Every read of the view at every offset gives the number the wire bytes before the conversion
// held there, or nothing; it gives nothing only past the end or across a turned field.
void ExpectReadsAsOnTheWire(const quorvFieldView& view, const uint8_t* wire, const std::string& what)
{
    for (const Reader& reader : Readers())
        for (uint32_t offset = 0; offset <= view.Length() + 1; ++offset)
        {
            const std::optional<uint64_t> value = reader.read(view, offset);
            if (offset + reader.width > view.Length())
            {
                EXPECT_FALSE(value) << what << ": " << reader.name << " at " << offset << " past the end";
                continue;
            }
            uint64_t wireValue = BigEndian(wire + offset, reader.width);
            if (reader.width == 5) // Sub(5).U16(3)
                wireValue = BigEndian(wire + offset + 3, 2);
            if (value)
            {
                EXPECT_EQ(*value, wireValue) << what << ": " << reader.name << " at " << offset;
            }
            else if (reader.width != 5)
            {
                EXPECT_NE(view.OrderOf(offset, reader.width), quorvFieldOrder::WIRE)
                    << what << ": " << reader.name << " at " << offset << " failed on wire bytes";
            }
        }
}

TEST(FieldView, ReadsEndWithTheViewAtEveryWidth)
{
    // In a heap block of exactly its size: a read past it is caught by the address sanitizer.
    constexpr uint32_t LENGTH = 11;
    std::unique_ptr<uint8_t[]> bytes(new uint8_t[LENGTH]);
    const Bytes pattern = Pattern(LENGTH);
    std::memcpy(bytes.get(), pattern.data(), LENGTH);
    const quorvFieldView view(bytes.get(), LENGTH, {});
    for (const Reader& reader : Readers())
    {
        const uint32_t last = LENGTH - reader.width;
        const struct
        {
            uint32_t offset;
            bool fits;
        } cases[] = {{0, true},           {last, true},        {last + 1, false},
                     {LENGTH, false},     {LENGTH + 1, false}, {0xFFFFFFFF - reader.width + 1, false},
                     {0xFFFFFFFF, false}, {0x80000000, false}};
        for (const auto& c : cases)
        {
            const std::optional<uint64_t> value = reader.read(view, c.offset);
            ASSERT_EQ(value.has_value(), c.fits) << reader.name << " at " << c.offset;
            if (c.fits && reader.width != 5)
            {
                EXPECT_EQ(*value, BigEndian(pattern.data() + c.offset, reader.width))
                    << reader.name << " at " << c.offset;
            }
        }
        // An empty view, and a part taken past the end, read nothing at all.
        EXPECT_FALSE(reader.read(quorvFieldView(), 0)) << reader.name;
        EXPECT_FALSE(reader.read(view.Sub(LENGTH - 1, 2), 0)) << reader.name;
    }
    EXPECT_EQ(view.Sub(LENGTH, 0).Length(), 0u);
    EXPECT_EQ(view.Sub(0xFFFFFFFF, 2).Length(), 0u);
    EXPECT_EQ(quorvFieldView(nullptr, 20, {}).Length(), 0u);
}

// The record is converted as the dissector converts it; its view then reads every number as the
// wire held it, whichever order the copy holds it in.
template <typename T> void ExpectRecordReadsAsOnTheWire(const char* name)
{
    const Bytes wire = Pattern(sizeof(T));
    std::unique_ptr<uint8_t[]> copy(new uint8_t[sizeof(T)]);
    std::memcpy(copy.get(), wire.data(), sizeof(T));
    T* record = reinterpret_cast<T*>(copy.get());
    record->ToHostOrder();
    const quorvFieldView view = quorvFieldView::OfRecord(record);
    ASSERT_EQ(view.Length(), sizeof(T)) << name;
    ExpectReadsAsOnTheWire(view, wire.data(), name);
    for (const quorvHostField& field : T::HostFields())
        EXPECT_EQ(view.OrderOf(field.offset, field.width), quorvFieldOrder::HOST)
            << name << " " << field.offset;
}

TEST(FieldView, RecordsReadAsOnTheWire)
{
    ExpectRecordReadsAsOnTheWire<EthernetHeader>("EthernetHeader");
    ExpectRecordReadsAsOnTheWire<VlanTag>("VlanTag");
    ExpectRecordReadsAsOnTheWire<HsrTag>("HsrTag");
    ExpectRecordReadsAsOnTheWire<Ipv4Header>("Ipv4Header");
    ExpectRecordReadsAsOnTheWire<Ipv6Header>("Ipv6Header");
    ExpectRecordReadsAsOnTheWire<UdpHeader>("UdpHeader");
    ExpectRecordReadsAsOnTheWire<PtpPortIdentity>("PtpPortIdentity");
    ExpectRecordReadsAsOnTheWire<PtpTimestamp>("PtpTimestamp");
    ExpectRecordReadsAsOnTheWire<PtpHeader>("PtpHeader");
    ExpectRecordReadsAsOnTheWire<PtpAnnounceBody>("PtpAnnounceBody");
    ExpectRecordReadsAsOnTheWire<PtpManagementBody>("PtpManagementBody");
    ExpectRecordReadsAsOnTheWire<PtpV1Header>("PtpV1Header");
    ExpectRecordReadsAsOnTheWire<PtpV1SyncBody>("PtpV1SyncBody");
    ExpectRecordReadsAsOnTheWire<PtpV1FollowUpBody>("PtpV1FollowUpBody");
    ExpectRecordReadsAsOnTheWire<PtpV1DelayRespBody>("PtpV1DelayRespBody");
    EXPECT_EQ(quorvFieldView::OfRecord<PtpHeader>(nullptr).Length(), 0u);
}

// Which fields the copy holds in host order and which as on the wire, named, for a header and a
// TLV the dissector converted.
TEST(FieldView, HostAndWireOrderFields)
{
    // A Sync header, written field by field: length 44, flags 0x0200, correction 0x0102030405060708,
    // clock identity 00:1B:19:FF:FE:00:00:01, port 0x1234, sequence 0xBEEF.
    Bytes header(34, 0);
    const std::vector<std::pair<size_t, Bytes>> fields = {
        {1, {0x02}},
        {2, {0x00, 0x2C}},
        {6, {0x02, 0x00}},
        {8, {0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08}},
        {20, {0x00, 0x1B, 0x19, 0xFF, 0xFE, 0x00, 0x00, 0x01, 0x12, 0x34, 0xBE, 0xEF}},
    };
    for (const auto& [offset, bytes] : fields)
        std::copy(bytes.begin(), bytes.end(), header.begin() + long(offset));
    PtpHeader h;
    std::memcpy(&h, header.data(), sizeof h);
    h.ToHostOrder();
    const quorvFieldView hv = quorvFieldView::OfRecord(&h);
    const struct
    {
        const char* field;
        uint32_t offset;
        uint32_t width;
        quorvFieldOrder order;
    } headerFields[] = {
        {"messageLength", 2, 2, quorvFieldOrder::HOST},
        {"flagField", 6, 2, quorvFieldOrder::WIRE},
        {"correctionField", 8, 8, quorvFieldOrder::HOST},
        {"correctionField, high half", 8, 4, quorvFieldOrder::MIXED},
        {"clockIdentity", 20, 8, quorvFieldOrder::WIRE},
        {"clockIdentity and portNumber", 20, 10, quorvFieldOrder::MIXED},
        {"portNumber", 28, 2, quorvFieldOrder::HOST},
        {"sequenceId", 30, 2, quorvFieldOrder::HOST},
    };
    for (const auto& f : headerFields)
        EXPECT_EQ(hv.OrderOf(f.offset, f.width), f.order) << f.field;
    EXPECT_EQ(hv.U16(2), 44);
    EXPECT_EQ(hv.U16(6), 0x0200);
    EXPECT_EQ(hv.U64(8), 0x0102030405060708u);
    EXPECT_FALSE(hv.U32(8));
    EXPECT_FALSE(hv.Bytes(28, 2)); // no longer as on the wire
    EXPECT_EQ(hv.U16(28), 0x1234);
    ASSERT_NE(hv.Bytes(20, 8), nullptr);
    EXPECT_EQ(std::memcmp(hv.Bytes(20, 8), header.data() + 20, 8), 0);

    // An 802.1AS Follow_Up information TLV: organizationId and subtype stay, the numbers turn, and
    // a part of the value counts its fields from its own start.
    Bytes tlv = {0x00, 0x03, 0x00, 28, 0x00, 0x80, 0xC2, 0x00, 0x00, 0x01};
    const Bytes data = Pattern(22);
    tlv.insert(tlv.end(), data.begin(), data.end());
    const Bytes wire = tlv;
    TlvToHostOrder(reinterpret_cast<PtpTlv*>(tlv.data()));
    const quorvFieldView value = quorvFieldView::OfTlvValue(reinterpret_cast<const PtpTlv*>(tlv.data()));
    ASSERT_EQ(value.Length(), 28u);
    ASSERT_NE(value.Bytes(0, 6), nullptr);
    EXPECT_EQ(std::memcmp(value.Bytes(0, 6), wire.data() + 4, 6), 0);
    EXPECT_EQ(value.OrderOf(6, 4), quorvFieldOrder::HOST); // cumulativeScaledRateOffset
    EXPECT_EQ(value.U32(6), BigEndian(wire.data() + 10, 4));
    const quorvFieldView lastGmPhaseChange = value.Sub(12, 12);
    EXPECT_EQ(lastGmPhaseChange.OrderOf(2, 8), quorvFieldOrder::HOST);
    EXPECT_EQ(lastGmPhaseChange.U64(2), BigEndian(wire.data() + 4 + 14, 8));
    EXPECT_FALSE(lastGmPhaseChange.U16(12));
    ExpectReadsAsOnTheWire(value, wire.data() + PTP_TLV_HEADER_SIZE, "Follow_Up information");
}
} // namespace
