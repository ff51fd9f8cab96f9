/*
 * Reads integers, decimals, words, lists and port identities one after another from a text, with
 * m_pos as the shared position that each accepted item moves past. Integers go through layers:
 * ReadMagnitude collects sign and digits, ReadInt64 applies the sign and ReadInt32 narrows the
 * result, each refusing what does not fit. A refused single value leaves the caller's variable
 * unchanged and the item unread, though blanks before it may be consumed.
 */
#include "core/settings/settings_scan.h"
#include "core/settings/settings_file.h"
#include "core/base/chars.h"
#include "core/wire/records.h"

#include <cstdlib>
#include <limits>

namespace
{
bool IsBlank(char c)
{
    return quorvIsCSpace(static_cast<unsigned char>(c));
}

// Non-digits give a value above every base, which ends a number.
int DigitValue(char c)
{
    int value = quorvHexDigitValue(static_cast<unsigned char>(c));
    return value < 0 ? 99 : value;
}
} // namespace

void quorvLineScanner::SkipSpace()
{
    while (m_pos < m_line.size() && IsBlank(m_line[m_pos]))
        ++m_pos;
}

// Skips no blanks itself, so the list "1, 2" passes, where the number read skips them, but "1 ,2"
// does not.
bool quorvLineScanner::Expect(char c)
{
    if (m_pos >= m_line.size() || m_line[m_pos] != c)
        return false;
    ++m_pos;
    return true;
}

bool quorvLineScanner::RestIsBlank() const
{
    for (size_t i = m_pos; i < m_line.size(); ++i)
        if (!IsBlank(m_line[i]))
            return false;
    return true;
}

// width counts the sign and digits but not the blanks before them, and 0 sets no limit: "-1234" at
// width 3 gives -12 and stops before the 3.
bool quorvLineScanner::ReadMagnitude(bool& negative, uint64_t& magnitude, int base, size_t width)
{
    SkipSpace();
    size_t limit = width == 0 ? m_line.size() : std::min(m_line.size(), m_pos + width);
    size_t pos = m_pos;
    negative = false;
    if (pos < limit && (m_line[pos] == '+' || m_line[pos] == '-'))
    {
        negative = m_line[pos] == '-';
        ++pos;
    }
    magnitude = 0;
    size_t digits = 0;
    bool overflow = false;
    const uint64_t max = std::numeric_limits<uint64_t>::max();
    for (; pos < limit; ++pos)
    {
        int digit = DigitValue(m_line[pos]);
        if (digit >= base)
            break;
        uint64_t b = static_cast<uint64_t>(base);
        uint64_t d = static_cast<uint64_t>(digit);
        // Tested before multiplying, as unsigned arithmetic would wrap unnoticed. In base 10 with
        // 1844674407370955161 held, a 5 still fits and a 6 does not.
        if (magnitude > (max - d) / b)
            overflow = true;
        else
            magnitude = magnitude * b + d;
        ++digits;
    }
    if (digits == 0 || overflow)
        return false;
    m_pos = pos;
    return true;
}

bool quorvLineScanner::ReadInt64(int64_t& value, size_t width)
{
    size_t start = m_pos;
    bool negative;
    uint64_t magnitude;
    if (!ReadMagnitude(negative, magnitude, 10, width))
        return false;
    const uint64_t maxPositive = static_cast<uint64_t>(std::numeric_limits<int64_t>::max());
    // A minus sign allows one more: 9223372036854775808 is accepted only as a negative.
    if (magnitude > maxPositive + (negative ? 1 : 0))
    {
        m_pos = start;
        return false;
    }
    // Negated in unsigned arithmetic, so that the lowest value needs no positive counterpart.
    value = static_cast<int64_t>(negative ? 0 - magnitude : magnitude);
    return true;
}

bool quorvLineScanner::ReadInt32(int32_t& value, size_t width)
{
    size_t start = m_pos;
    int64_t wide;
    if (!ReadInt64(wide, width))
        return false;
    if (wide < std::numeric_limits<int32_t>::min() || wide > std::numeric_limits<int32_t>::max())
    {
        m_pos = start;
        return false;
    }
    value = static_cast<int32_t>(wide);
    return true;
}

bool quorvLineScanner::ReadDouble(double& value)
{
    SkipSpace();
    if (m_pos >= m_line.size())
        return false;
    // Where the locale's decimal point is a comma, strtod would take "1,5" from a list as one
    // number.
    quorvScopedCLocale c;
    const char* start = m_line.c_str() + m_pos;
    char* end = nullptr;
    double parsed = strtod(start, &end);
    if (end == start)
        return false;
    value = parsed;
    m_pos += static_cast<size_t>(end - start);
    return true;
}

// Stops at the first failure, with the values before it already stored and their text consumed.
template <typename T, typename Read> bool quorvLineScanner::ReadList(T* values, int count, Read read)
{
    for (int i = 0; i < count; ++i)
        if ((i > 0 && !Expect(',')) || !read(values[i]))
            return false;
    return true;
}

bool quorvLineScanner::ReadInt32List(int32_t* values, int count)
{
    return ReadList(values, count, [this](int32_t& value) { return ReadInt32(value); });
}

bool quorvLineScanner::ReadInt64List(int64_t* values, int count)
{
    return ReadList(values, count, [this](int64_t& value) { return ReadInt64(value); });
}

bool quorvLineScanner::ReadDoubleList(double* values, int count)
{
    return ReadList(values, count, [this](double& value) { return ReadDouble(value); });
}

// A word longer than maxLength is split, not refused: "abcdef" at 4 gives "abcd", and the next
// read "ef".
bool quorvLineScanner::ReadWord(std::string& word, size_t maxLength)
{
    SkipSpace();
    size_t start = m_pos;
    while (m_pos < m_line.size() && m_pos - start < maxLength && !IsBlank(m_line[m_pos]))
        ++m_pos;
    if (m_pos == start)
        return false;
    word.assign(m_line, start, m_pos - start);
    return true;
}

// Takes 0x, two hexadecimal digits per clock identity byte, a colon and a decimal port, without
// skipping blanks. Each failure goes back to the start, and what follows the port is left to the
// caller.
bool quorvLineScanner::ReadPortIdentity(PtpPortIdentity& identity)
{
    const size_t start = m_pos;
    auto digitAt = [this](size_t pos, int base)
    { return pos < m_line.size() ? DigitValue(m_line[pos]) < base : false; };
    if (!Expect('0') || !Expect('x'))
    {
        m_pos = start;
        return false;
    }
    PtpPortIdentity read;
    for (uint8_t& byte : read.clockIdentity)
    {
        if (!digitAt(m_pos, 16) || !digitAt(m_pos + 1, 16))
        {
            m_pos = start;
            return false;
        }
        byte = static_cast<uint8_t>(DigitValue(m_line[m_pos]) * 16 + DigitValue(m_line[m_pos + 1]));
        m_pos += 2;
    }
    if (!Expect(':'))
    {
        m_pos = start;
        return false;
    }
    uint32_t port = 0;
    size_t digits = 0;
    // One digit past the five is enough to know the number is too long.
    for (; digits <= 5 && digitAt(m_pos, 10); ++digits, ++m_pos)
        port = port * 10 + static_cast<uint32_t>(DigitValue(m_line[m_pos]));
    // 65535 passes and 65536 does not; 000001 is refused for its length. Reading six digits at
    // most keeps port within 32 bits.
    if (digits == 0 || digits > 5 || port > 0xFFFF)
    {
        m_pos = start;
        return false;
    }
    read.portNumber = static_cast<uint16_t>(port);
    identity = read;
    return true;
}
