#pragma once

#include "toolkit/EventPump.h"

#include <QString>

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

// What every fuzz target shares: reading its input, reporting a finding and an idle event pump.
namespace spindrel::fuzz {

std::string_view BytesOf(const std::uint8_t* data, std::size_t size);

// The text of an input. Its first byte chooses the reading of the rest: odd, as UTF-16
// little-endian units exactly as they stand (lone surrogates and NUL included, a last odd byte
// dropped); even, as UTF-8 (malformed bytes become U+FFFD), which lets the fuzzer write markup
// directly. The empty input is the empty text.
QString TextOf(std::string_view bytes);

// The fields of a text or of bytes: they are separated by U+001F (the unit separator), which
// ordinary pages, URLs and headers do not hold. At most `most` fields; the last takes the rest.
std::vector<QString> Fields(const QString& text, qsizetype most);
std::vector<std::string_view> Fields(std::string_view bytes, std::size_t most);

// Ends the run with a finding that libFuzzer keeps as a crash input.
[[noreturn]] void Fail(const QString& what);

// A finding, described by what(), when condition does not hold; the description is made only
// then.
template <typename What> void Check(bool condition, What&& what) {
    if (!condition)
        Fail(what());
}

// Texts in findings: long ones are cut.
QString Shown(const QString& text);

// True when text holds no lone surrogate.
bool IsWellFormedUtf16(const QString& text);

// An event pump with no windows to serve.
class IdlePump : public ui::EventPump {
public:
    void pumpEvents() override {}
};

} // namespace spindrel::fuzz
