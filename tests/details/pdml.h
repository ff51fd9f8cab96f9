// tshark as the independent reference for the details view: its PDML of a capture (every field's
// name, position, size and texts) and a way to hand it frames built in the tests.
#pragma once

#include <cstdint>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include <wx/arrstr.h>
#include <wx/utils.h>

namespace quorvtest
{
struct PdmlField
{
    std::string name;
    long pos = -1;
    long size = 0;
    std::string show;          // tshark's display value
    std::string value;         // the raw bytes as hex
    std::string unmaskedvalue; // the whole bytes of a bit field, when tshark gives them
    // What a row's marked bytes copy as: a bit field's whole bytes, else the field's bytes.
    const std::string& Bytes() const { return unmaskedvalue.empty() ? value : unmaskedvalue; }
};

// One frame: each protocol's first start, every field in document order, and every tlvType
// field's start.
struct PdmlFrame
{
    std::map<std::string, long> protos;
    std::vector<PdmlField> fields;
    std::vector<long> tlvTypes;

    // The n-th field (0: the first) of that name, or null.
    const PdmlField* Find(const std::string& name, size_t n = 0) const
    {
        for (const PdmlField& field : fields)
            if (field.name == name && n-- == 0)
                return &field;
        return nullptr;
    }
};

inline bool TsharkInstalled()
{
    wxArrayString output, errors;
    return wxExecute("tshark -v", output, errors, wxEXEC_SYNC | wxEXEC_NODISABLE) == 0;
}

inline std::string PdmlAttribute(const std::string& tag, const char* name)
{
    const std::string key = std::string(" ") + name + "=\"";
    const size_t at = tag.find(key);
    if (at == std::string::npos)
        return "";
    const size_t start = at + key.size();
    std::string text = tag.substr(start, tag.find('"', start) - start);
    // The few entities tshark writes in attribute values.
    const std::pair<const char*, const char*> entities[] = {
        {"&quot;", "\""}, {"&lt;", "<"}, {"&gt;", ">"}, {"&apos;", "'"}, {"&amp;", "&"}};
    for (const auto& [entity, plain] : entities)
        for (size_t p = text.find(entity); p != std::string::npos; p = text.find(entity, p + 1))
            text.replace(p, std::char_traits<char>::length(entity), plain);
    return text;
}

// options: extra tshark options, such as "-o udp.check_checksum:TRUE".
inline std::vector<PdmlFrame> ReadPdml(const std::string& capture, const std::string& options = "")
{
    std::vector<PdmlFrame> frames;
    const auto take = [&frames](const std::string& line)
    {
        if (line.find("<packet>") != std::string::npos)
            frames.emplace_back();
        else if (frames.empty())
            return;
        else if (line.find("<proto ") != std::string::npos)
        {
            const std::string name = PdmlAttribute(line, "name");
            const std::string pos = PdmlAttribute(line, "pos");
            if (!pos.empty() && !frames.back().protos.count(name))
                frames.back().protos[name] = std::stol(pos);
        }
        else if (line.find("<field ") != std::string::npos)
        {
            PdmlField field;
            field.name = PdmlAttribute(line, "name");
            const std::string pos = PdmlAttribute(line, "pos");
            const std::string size = PdmlAttribute(line, "size");
            field.pos = pos.empty() ? -1 : std::stol(pos);
            field.size = size.empty() ? 0 : std::stol(size);
            field.show = PdmlAttribute(line, "show");
            field.value = PdmlAttribute(line, "value");
            field.unmaskedvalue = PdmlAttribute(line, "unmaskedvalue");
            if (field.name.size() > 8 && field.name.compare(field.name.size() - 8, 8, ".tlvType") == 0)
                frames.back().tlvTypes.push_back(field.pos);
            frames.back().fields.push_back(std::move(field));
        }
    };
    // Read through a plain pipe: the toolkit's capture of a child's output goes a character at a
    // time and takes minutes for the few megabytes of PDML of the shared captures.
    const std::string command = "tshark " + options + " -r '" + capture + "' -T pdml 2>/dev/null";
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe)
        return frames;
    std::string line;
    char chunk[4096];
    while (std::fgets(chunk, sizeof chunk, pipe))
    {
        line += chunk;
        if (line.back() != '\n')
            continue;
        take(line);
        line.clear();
    }
    if (!line.empty())
        take(line);
    pclose(pipe);
    return frames;
}

// Writes frames as a classic Ethernet pcap, one microsecond apart, so that tshark can read frames
// built in the tests.
inline bool WriteEthernetPcap(const std::string& path, const std::vector<std::vector<uint8_t>>& frames)
{
    FILE* file = std::fopen(path.c_str(), "wb");
    if (!file)
        return false;
    const uint32_t header[6] = {0xA1B2C3D4u, 0x00040002u, 0, 0, 65535, 1};
    bool ok = std::fwrite(header, sizeof header, 1, file) == 1;
    uint32_t n = 0;
    for (const std::vector<uint8_t>& frame : frames)
    {
        const uint32_t record[4] = {1700000000u, n++, uint32_t(frame.size()), uint32_t(frame.size())};
        ok = ok && std::fwrite(record, sizeof record, 1, file) == 1;
        ok = ok && (frame.empty() || std::fwrite(frame.data(), frame.size(), 1, file) == 1);
    }
    return std::fclose(file) == 0 && ok;
}
} // namespace quorvtest
