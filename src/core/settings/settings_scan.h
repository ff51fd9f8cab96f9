// Parsing one line of a settings file.
//
// The files follow scanf-style patterns ("%d, %d", "%lf", "%64s"), but scanf itself has undefined
// behaviour when a number does not fit its target, and reading a whole file with one stream of
// patterns lets one malformed line shift every value after it. Each line is therefore parsed on
// its own with this scanner, which follows the same conventions (leading blanks skipped, optional
// sign, field widths) but stops at the end of the line's text and checks every conversion.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

struct PtpPortIdentity;

class quorvLineScanner
{
public:
    explicit quorvLineScanner(const std::string& line, size_t position = 0)
        : m_line(line), m_pos(position < line.size() ? position : line.size())
    {
    }

    // A blank in a pattern: skips any number of blanks, none included.
    void SkipSpace();
    // A literal character of the pattern; blanks before it are not skipped.
    bool Expect(char c);

    // "%d" (decimal, optional sign; width 0 means unlimited and counts sign and digits as scanf
    // does). Fails when there is no digit or the value does not fit.
    bool ReadInt32(int32_t& value, size_t width = 0);
    // "%ld": the same for a signed 64-bit value.
    bool ReadInt64(int64_t& value, size_t width = 0);
    // "%lf" in the C locale, whatever locale the process runs in.
    bool ReadDouble(double& value);
    // "%d, %d, ..." and "%lf, %lf, ...": count values, each after the first preceded by a comma.
    bool ReadInt32List(int32_t* values, int count);
    bool ReadInt64List(int64_t* values, int count);
    bool ReadDoubleList(double* values, int count);
    // "%Ns": up to maxLength characters that are not blanks; fails when there is none.
    bool ReadWord(std::string& word, size_t maxLength);
    // "0x%02X%02X%02X%02X%02X%02X%02X%02X:%05u" as the writers print it: sixteen hexadecimal
    // digits and a port number of one to five decimal digits up to 65535, neither signed nor
    // blank-padded. Anything else fails, so that "-0001" cannot wrap to 65535 (every port).
    bool ReadPortIdentity(PtpPortIdentity& identity);

    // The text not read yet.
    std::string Rest() const { return m_line.substr(m_pos); }

    // True when nothing but blanks is left.
    bool RestIsBlank() const;

private:
    bool ReadMagnitude(bool& negative, uint64_t& magnitude, int base, size_t width);
    template <typename T, typename Read> bool ReadList(T* values, int count, Read read);

    const std::string& m_line;
    size_t m_pos;
};

// Whether a value read from a file lies in its field's range. A value outside it is refused like
// a malformed one, so the field keeps its default instead of taking a meaning nobody wrote.
inline bool quorvInRange(int64_t value, int64_t low, int64_t high)
{
    return value >= low && value <= high;
}
