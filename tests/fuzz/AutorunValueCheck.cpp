#include "OutsideInputChecks.h"
#include "platform/Utf16Text.h"
#include "scanning/AutorunValue.h"

#include <vector>

std::string OutsideInputChecks::autorunValue (const uint8_t* data, size_t size)
{
    if (size == 0)
        return {};
    static const char* const roots[] = { "E:\\", "Z:\\", "C:\\stick\\", "\\\\server\\share\\" };
    const juce::String root (roots[data[0] % 4]);

    // As the profile reader leaves them: at most 259 units before the zero it writes,
    // and the count it returns (which may be cut anywhere, inside a surrogate pair too).
    std::vector<char16_t> buffer (260, 0);
    size_t count = 0;
    for (size_t i = 1; i + 1 < size && count < buffer.size() - 1; i += 2)
        buffer[count++] = (char16_t) (data[i] | (data[i + 1] << 8));

    const auto value = Utf16Text::toString (buffer.data(), count);
    const auto path = AutorunValue::candidatePath (root, value);

    // The system is handed these units: the root's, then the value's up to its first zero.
    std::vector<char16_t> expected;
    const auto rootUnits = root.toUTF16();
    for (auto* p = rootUnits.getAddress(); *p != 0; ++p)
        expected.push_back ((char16_t) *p);
    for (size_t i = 0; i < count && buffer[i] != 0; ++i)
        expected.push_back (buffer[i]);

    const auto units = path.toUTF16();
    std::vector<char16_t> got;
    for (auto* p = units.getAddress(); *p != 0; ++p)
        got.push_back ((char16_t) *p);
    if (got != expected)
        return "the candidate path does not hold the value's own units (" + std::to_string (got.size())
             + " units against " + std::to_string (expected.size()) + ")";
    if (! path.startsWith (root))
        return "the candidate path does not start with the drive root";
    return {};
}
