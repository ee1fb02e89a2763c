#include "mail/dns/DnsReply.h"

#include "platform/ByteReader.h"

#include <algorithm>

namespace {

constexpr std::size_t kMaxNameLength = 255;  // RFC 1035 2.3.4, octets on the wire
constexpr int kMaxPointerJumps = 64;         // a name can never need more (see ReadDomainName)
constexpr int kTypeA = 1;
constexpr int kTypePTR = 12;
constexpr int kTypeMX = 15;
constexpr int kTypeLOC = 29;

[[noreturn]] void Malformed(const char* what) {
    throw EMalformedDnsReply(what);
}

// Reads the encoded name starting at reader's position into dotted text and leaves the reader
// just behind the name as it is written there (behind the first pointer, if any).
std::string ReadDomainName(ByteReader& reader) {
    std::string name;
    std::size_t wireLength = 0;
    std::size_t position = reader.position();
    std::size_t stretchStart = position;  // where the labels now being read began
    std::optional<std::size_t> resumeAt;
    for (int jumps = 0;;) {
        const std::uint8_t length = reader.at(position);
        if ((length & 0xC0) == 0xC0) {
            // RFC 1035 4.1.4: a pointer replaces the rest of the name. It must point before
            // the stretch that led to it, so every jump goes strictly backwards and a chain
            // of pointers always ends.
            const std::size_t target =
                (static_cast<std::size_t>(length & 0x3F) << 8) | reader.at(position + 1);
            if (target >= stretchStart) {
                Malformed("compression pointer does not point backwards");
            }
            if (++jumps > kMaxPointerJumps) {
                Malformed("too many compression pointers");
            }
            if (!resumeAt) {
                resumeAt = position + 2;
            }
            position = stretchStart = target;
            continue;
        }
        if ((length & 0xC0) != 0) {
            // RFC 1035 4.1.4 / RFC 6891: 0x40 and 0x80 prefixes are not plain labels.
            Malformed("reserved label type");
        }
        // RFC 1035 2.3.4: the whole name, length octets included, fits in 255 octets.
        wireLength += 1 + length;
        if (wireLength > kMaxNameLength) {
            Malformed("name longer than 255 octets");
        }
        if (length == 0) {
            reader.seek(resumeAt.value_or(position + 1));
            return name;
        }
        if (!name.empty()) {
            name += '.';
        }
        for (std::size_t k = 1; k <= length; ++k) {
            name += static_cast<char>(reader.at(position + k));
        }
        position += 1 + static_cast<std::size_t>(length);
    }
}

struct Header {
    std::uint16_t id;
    std::uint16_t flags;
    std::uint16_t questions;
    std::uint16_t answers;
    std::uint16_t authorities;
    std::uint16_t additionals;
};

Header ReadHeader(ByteReader& reader) {
    Header header{};
    header.id = reader.be16();
    header.flags = reader.be16();
    header.questions = reader.be16();
    header.answers = reader.be16();
    header.authorities = reader.be16();
    header.additionals = reader.be16();
    return header;
}

void ReadQuestions(ByteReader& reader, TDnsReply& reply) {
    // Every question is skipped, so the answers are read where they really start.
    for (int q = 0; q < reply.QuestionCount; ++q) {
        std::string name = ReadDomainName(reader);
        const std::uint16_t type = reader.be16();
        const std::uint16_t klass = reader.be16();
        if (q == 0) {
            reply.QuestionName = std::move(name);
            reply.QuestionType = type;
            reply.QuestionClass = klass;
        }
    }
}

void ReadRecordData(ByteReader& data, int type, std::size_t dataLength, TDnsReply& reply,
                    int answer) {
    int& index = reply.AnswerDataIndex[answer];
    index = -1;
    switch (type) {
        case kTypeMX:
            if (reply.MXCount < TDnsReply::kMaxMX) {
                index = reply.MXCount++;
                reply.MXPreference[index] = data.be16();
                reply.MXExchange[index] = ReadDomainName(data);
            }
            break;
        case kTypeA:
            if (reply.AddressCount < TDnsReply::kMaxAddresses) {
                index = reply.AddressCount++;
                for (auto& byte : reply.Address[index]) {
                    byte = data.u8();
                }
            }
            break;
        case kTypePTR:
            if (reply.HostnameCount < TDnsReply::kMaxHostnames) {
                index = reply.HostnameCount++;
                reply.Hostname[index] = ReadDomainName(data);
            }
            break;
        case kTypeLOC:
            reply.LocationData = {};
            if (dataLength == reply.LocationData.size()) {
                for (auto& byte : reply.LocationData) {
                    byte = data.u8();
                }
            }
            break;
        default:
            break;
    }
}

void ReadAnswers(std::span<const std::uint8_t> datagram, ByteReader& reader, TDnsReply& reply) {
    // Answers beyond the stored 50 are not decoded at all.
    const int stored = std::min(reply.AnswerCount, TDnsReply::kMaxAnswers);
    for (int d = 0; d < stored; ++d) {
        reply.AnswerName[d] = ReadDomainName(reader);
        const int type = reader.be16();
        reply.AnswerRecordType[d] = type;
        reply.AnswerRecordClass[d] = reader.be16();
        reply.AnswerTimeToLive[d] = static_cast<std::int32_t>(reader.be32());
        const std::size_t dataLength = reader.be16();
        const std::size_t dataStart = reader.position();
        if (dataLength > reader.remaining()) {
            Malformed("record data longer than the reply");
        }
        // The record's data may refer back into the reply but never beyond its own end.
        ByteReader data(datagram.first(dataStart + dataLength), dataStart);
        ReadRecordData(data, type, dataLength, reply, d);
        reader.seek(dataStart + dataLength);
    }
}

}  // namespace

TDnsReply DecodeDnsReply(std::span<const std::uint8_t> message) {
    try {
        ByteReader reader(message);
        const Header header = ReadHeader(reader);
        TDnsReply reply;
        reply.Id = header.id;
        reply.Code = header.flags & 0x000F;
        reply.Opcode = (header.flags >> 11) & 0x000F;
        reply.Authoritative = (header.flags & 0x0400) != 0;
        reply.Truncated = (header.flags & 0x0200) != 0;
        reply.RecursionAvailable = (header.flags & 0x0080) != 0;
        reply.QuestionCount = header.questions;
        reply.AnswerCount = header.answers;
        reply.AuthorityCount = header.authorities;
        reply.AdditionalCount = header.additionals;
        ReadQuestions(reader, reply);
        ReadAnswers(message, reader, reply);
        return reply;
    } catch (const ByteReader::ShortRead&) {
        Malformed("reply ends inside a field");
    }
}

namespace {

std::uint8_t FoldAsciiCase(std::uint8_t byte) {
    return byte >= 'A' && byte <= 'Z' ? static_cast<std::uint8_t>(byte - 'A' + 'a') : byte;
}

// Length of the plain (uncompressed) name at the start of `wire`, zero byte included; nullopt
// when it is not one. A question in a reply can never be compressed: a pointer there could
// only point into the header.
std::optional<std::size_t> PlainNameLength(std::span<const std::uint8_t> wire) {
    std::size_t at = 0;
    while (at < wire.size()) {
        const std::uint8_t length = wire[at];
        if (length == 0) {
            return at + 1;
        }
        if ((length & 0xC0) != 0) {
            return std::nullopt;
        }
        at += 1 + static_cast<std::size_t>(length);
    }
    return std::nullopt;
}

}  // namespace

bool IsReplyTo(std::span<const std::uint8_t> message, std::uint16_t id,
               std::span<const std::uint8_t> question) {
    if (message.size() < dnswire::kHeaderSize + question.size()) {
        return false;
    }
    ByteReader header(message);
    const std::uint16_t replyId = header.be16();
    const std::uint16_t flags = header.be16();
    const std::uint16_t questions = header.be16();
    if (replyId != id || (flags & dnswire::kFlagResponse) == 0 || questions != 1) {
        return false;
    }
    const std::optional<std::size_t> nameLength = PlainNameLength(question);
    if (!nameLength || *nameLength + 4 != question.size()) {
        return false;
    }
    const auto asked = question.begin();
    const auto answered = message.begin() + dnswire::kHeaderSize;
    // Length octets (at most 63) are never letters, so folding them changes nothing.
    const auto nameEnd = asked + static_cast<std::ptrdiff_t>(*nameLength);
    return std::equal(asked, nameEnd, answered,
                      [](std::uint8_t a, std::uint8_t b) {
                          return FoldAsciiCase(a) == FoldAsciiCase(b);
                      }) &&
           std::equal(nameEnd, question.end(), answered + static_cast<std::ptrdiff_t>(*nameLength));
}

void TDnsStreamFramer::Append(std::span<const std::uint8_t> bytes) {
    pending_.insert(pending_.end(), bytes.begin(), bytes.end());
}

std::optional<std::vector<std::uint8_t>> TDnsStreamFramer::TakeMessage() {
    if (pending_.size() < 2) {
        return std::nullopt;
    }
    const std::size_t length = (static_cast<std::size_t>(pending_[0]) << 8) | pending_[1];
    if (pending_.size() - 2 < length) {
        return std::nullopt;
    }
    std::vector<std::uint8_t> message(pending_.begin() + 2,
                                      pending_.begin() + 2 + static_cast<std::ptrdiff_t>(length));
    pending_.erase(pending_.begin(), pending_.begin() + 2 + static_cast<std::ptrdiff_t>(length));
    return message;
}
