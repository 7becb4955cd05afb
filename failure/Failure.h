#pragma once

#include <QString>

#include <cstdint>
#include <exception>
#include <string>

namespace spindrel {

// The code with which the database refuses a second links row for a URL already present.
inline constexpr std::int32_t DuplicateLinkCode = -2147217887; // 0x80040E21
// Any other failure of the database engine.
inline constexpr std::int32_t EngineFailureCode = -2147467259; // 0x80004005
// A number that does not fit where it is stored.
inline constexpr std::int32_t OverflowCode = 6;
// Memory ran out.
inline constexpr std::int32_t OutOfMemoryCode = 7;
// An average over no keywords, when a page is scored.
inline constexpr std::int32_t DivisionByZeroCode = 11;
// A value of the wrong kind (text that is not a date, a missing value).
inline constexpr std::int32_t TypeMismatchCode = 13;
// A search name that is no file name, when a search is saved.
inline constexpr std::int32_t BadFileNameCode = 52;
// The file system refused an operation of a save.
inline constexpr std::int32_t FileAccessCode = 75;
// A recordset that stands on no row (at the end, or empty) was asked for a field.
inline constexpr std::int32_t NoCurrentRowCode = 3021;
// A field name that the recordset's table does not have.
inline constexpr std::int32_t FieldNotFoundCode = 3265;
// An object that is not open (a connection or recordset) was used.
inline constexpr std::int32_t ObjectClosedCode = 3704;

// A failed operation: a 32-bit code that callers tell failures apart by, and a description
// for the user.
class Failure : public std::exception {
public:
    // Makes the description from a subject (a URL, a name) when it is first read.
    using Describe = QString (*)(const QString& subject);

    Failure(std::int32_t code, QString description);
    // A failure that is mostly told apart by its code: a harvest meets thousands of rejected
    // duplicates and reads none of their descriptions.
    Failure(std::int32_t code, Describe describe, QString subject);

    std::int32_t code() const noexcept { return code_; }
    const QString& description() const noexcept;
    // Made on first use: most failures are told apart by their code and never printed.
    const char* what() const noexcept override;

private:
    std::int32_t code_;
    mutable QString description_;
    mutable Describe describe_ = nullptr;
    QString subject_;
    mutable std::string utf8_;
};

} // namespace spindrel
