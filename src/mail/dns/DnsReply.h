#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

// What one accepted reply says: its header, its first question and the answer records in fixed
// arrays, as a resolver of this program needs them. Values beyond the counts are empty / 0.
struct TDnsReply {
    static constexpr int kMaxAnswers = 50;
    static constexpr int kMaxMX = 50;
    static constexpr int kMaxAddresses = 50;
    static constexpr int kMaxHostnames = 10;
    using TAddress = std::array<std::uint8_t, 4>;  // network byte order

    int Id = 0;
    int Code = 0;
    int Opcode = 0;
    bool Authoritative = false;
    bool Truncated = false;
    bool RecursionAvailable = false;
    int QuestionCount = 0;
    int AnswerCount = 0;
    int AuthorityCount = 0;
    int AdditionalCount = 0;
    int QuestionType = 0;
    int QuestionClass = 0;
    std::string QuestionName;

    std::array<std::string, kMaxAnswers> AnswerName{};
    std::array<int, kMaxAnswers> AnswerRecordType{};
    std::array<int, kMaxAnswers> AnswerRecordClass{};
    std::array<int, kMaxAnswers> AnswerTimeToLive{};
    std::array<int, kMaxAnswers> AnswerDataIndex{};

    int MXCount = 0;
    std::array<int, kMaxMX> MXPreference{};
    std::array<std::string, kMaxMX> MXExchange{};
    int AddressCount = 0;
    std::array<TAddress, kMaxAddresses> Address{};
    int HostnameCount = 0;
    std::array<std::string, kMaxHostnames> Hostname{};
    std::array<std::uint8_t, 16> LocationData{};
};

// A reply that breaks the message format (data ending inside a field, a bad label length, a
// compression pointer that does not point backwards, a name over 255 octets).
class EMalformedDnsReply : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

namespace dnswire {
inline constexpr std::size_t kHeaderSize = 12;
inline constexpr std::uint16_t kFlagResponse = 0x8000;
inline constexpr std::uint16_t kFlagTruncated = 0x0200;
}  // namespace dnswire

// Decodes a whole reply message (at least the 12 header bytes). Never reads outside `message`;
// throws EMalformedDnsReply when it is not a well-formed message.
TDnsReply DecodeDnsReply(std::span<const std::uint8_t> message);

// True when `message` is a response (QR set) carrying `id` whose question section is exactly
// `question` (one entry in wire form: name labels, zero byte, type, class), the name's ASCII
// letters compared without regard to case (RFC 4343). Anything shorter, or with another count
// of questions, is not an answer to it. Never reads outside either span.
bool IsReplyTo(std::span<const std::uint8_t> message, std::uint16_t id,
               std::span<const std::uint8_t> question);

// Takes whole messages off a TCP stream, where each one comes behind its length as two bytes in
// network order (RFC 1035 4.2.2). Bytes may arrive in any pieces.
class TDnsStreamFramer {
  public:
    void Append(std::span<const std::uint8_t> bytes);
    // The next complete message, if all of it has arrived; it is removed from the stream.
    std::optional<std::vector<std::uint8_t>> TakeMessage();
    // Bytes received and not yet taken as part of a message.
    std::size_t Pending() const { return pending_.size(); }
    void Clear() { pending_.clear(); }

  private:
    std::vector<std::uint8_t> pending_;
};
