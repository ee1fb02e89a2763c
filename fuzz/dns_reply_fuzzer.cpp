// The DNS reply decoder, the question check and the TCP stream framing, on any bytes.

#include "FuzzSupport.h"
#include "mail/dns/DnsReply.h"

#include <algorithm>
#include <array>
#include <vector>

namespace {

// Dotted text of a name of at most 255 wire octets: at most 253 characters.
constexpr std::size_t kMaxDottedName = 253;

void CheckDecoded(const TDnsReply& reply) {
    fuzz::Check(reply.MXCount >= 0 && reply.MXCount <= TDnsReply::kMaxMX, "MX count in range");
    fuzz::Check(reply.AddressCount >= 0 && reply.AddressCount <= TDnsReply::kMaxAddresses,
                "address count in range");
    fuzz::Check(reply.HostnameCount >= 0 && reply.HostnameCount <= TDnsReply::kMaxHostnames,
                "host name count in range");
    fuzz::Check(reply.QuestionName.size() <= kMaxDottedName, "question name length",
                reply.QuestionName);
    // Goes through all entries, not just the first MXCount, so leftovers in unused ones are held
    // to the limit too.
    for (const std::string& name : reply.MXExchange) {
        fuzz::Check(name.size() <= kMaxDottedName, "exchange name length", name);
    }
    for (const std::string& name : reply.AnswerName) {
        fuzz::Check(name.size() <= kMaxDottedName, "owner name length", name);
    }
    // AnswerCount may be larger than the number of answers kept, so the loop stops at what the
    // arrays hold.
    const int stored = std::min(reply.AnswerCount, TDnsReply::kMaxAnswers);
    for (int i = 0; i < stored; ++i) {
        const int index = reply.AnswerDataIndex[static_cast<std::size_t>(i)];
        const int type = reply.AnswerRecordType[static_cast<std::size_t>(i)];
        // Type 15 is MX. A negative index means there is no MX entry to check.
        if (type == 15 && index >= 0) {
            fuzz::Check(index < reply.MXCount, "MX data index within the MX count");
        }
    }
}

void CheckQuestionMatch(std::span<const std::uint8_t> message) {
    // example.org MX IN, as a query of this program asks it.
    static constexpr std::array<std::uint8_t, 17> kQuestion{
        7, 'e', 'x', 'a', 'm', 'p', 'l', 'e', 3, 'o', 'r', 'g', 0, 0, 15, 0, 1};
    if (message.size() < 2) {
        return;
    }
    // Taken from the message itself, so the id agrees and the outcome rests on the rest of the
    // message.
    const auto id = static_cast<std::uint16_t>((message[0] << 8) | message[1]);
    if (!IsReplyTo(message, id, kQuestion)) {
        return;
    }
    // The DNS header is 12 bytes, so a match needs at least 29. This check also keeps the loop
    // below inside the message.
    fuzz::Check(message.size() >= 12 + kQuestion.size(), "a match holds the whole question");
    for (std::size_t i = 0; i < kQuestion.size(); ++i) {
        const std::uint8_t got = message[12 + i];
        // DNS names compare without regard to case. Folding cannot hide a wrong length, type or
        // class byte, as none of those expected here is a lower-case letter.
        const std::uint8_t lower = got >= 'A' && got <= 'Z' ? got + ('a' - 'A') : got;
        fuzz::Check(lower == kQuestion[i], "a match is the question, case aside");
    }
}

// The reference framing: length, message, length, message ... and a rest.
std::vector<std::vector<std::uint8_t>> FrameByHand(std::span<const std::uint8_t> stream,
                                                   std::size_t& rest) {
    std::vector<std::vector<std::uint8_t>> messages;
    std::size_t at = 0;
    // The position never passes the end, so the subtraction cannot wrap. For 00 02 AA BB 00 05 CC
    // the first message is AA BB; the next asks for 5 bytes where 1 is left, so the rest is 3, its
    // length bytes included.
    while (stream.size() - at >= 2) {
        const std::size_t length = (static_cast<std::size_t>(stream[at]) << 8) | stream[at + 1];
        if (stream.size() - at - 2 < length) {
            break;
        }
        messages.emplace_back(stream.begin() + static_cast<std::ptrdiff_t>(at + 2),
                              stream.begin() + static_cast<std::ptrdiff_t>(at + 2 + length));
        at += 2 + length;
    }
    rest = stream.size() - at;
    return messages;
}

void CheckFraming(std::span<const std::uint8_t> input) {
    if (input.empty()) {
        return;
    }
    // The first byte only seeds the piece sizes and is not part of the stream.
    fuzz::PieceSizes pieces(input[0]);
    const std::span<const std::uint8_t> stream = input.subspan(1);
    TDnsStreamFramer framer;
    std::vector<std::vector<std::uint8_t>> taken;
    for (std::size_t at = 0; at < stream.size();) {
        const std::size_t count = std::min(pieces.Next(), stream.size() - at);
        framer.Append(stream.subspan(at, count));
        at += count;
        // One piece can complete several messages, or none, so the framer is emptied after each.
        while (auto message = framer.TakeMessage()) {
            taken.push_back(std::move(*message));
        }
    }
    std::size_t rest = 0;
    // FrameByHand also sets rest, so this comparison has to run before the one on pending bytes.
    fuzz::Check(taken == FrameByHand(stream, rest), "framed messages as the reference splits");
    fuzz::Check(framer.Pending() == rest, "pending bytes as the reference leaves");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::span<const std::uint8_t> input = fuzz::Bytes(data, size);
    try {
        CheckDecoded(DecodeDnsReply(input));
    } catch (const EMalformedDnsReply&) {
        // Refusing is fine; reading outside the input or any other exception is not.
    }
    // Outside the try block, so these two also run on input the decoder refused, and an exception
    // from them ends the run.
    CheckQuestionMatch(input);
    CheckFraming(input);
    return 0;
}
