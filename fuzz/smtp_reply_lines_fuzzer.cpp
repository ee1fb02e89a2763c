// The SMTP reply-line layer, fed a server's byte stream in pieces of varying size, against a
// plain split of the whole stream.

#include "FuzzSupport.h"
#include "mail/smtp/SmtpReplyLines.h"

#include <algorithm>
#include <vector>

namespace {

// Every line the stream ends with LF (a CR before it belongs to the line end), as the layer
// must hand it on: whole, or cut to what its buffer holds (without a CR that the cut leaves at
// its end, which could be the start of the line's CR LF).
std::vector<std::string> SplitByHand(const std::string& stream) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (std::size_t end; (end = stream.find('\n', start)) != std::string::npos; start = end + 1) {
        std::string line = stream.substr(start, end - start);
        if (line.size() >= SmtpReplyLines::kCapacity) {
            line.resize(SmtpReplyLines::kCapacity);
        }
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        lines.push_back(std::move(line));
    }
    return lines;
}

void CheckReplyCode(const std::string& line) {
    const TReplyCode reply = ReadReplyCode(line);
    fuzz::Check(reply.Code > -1000000000 && reply.Code < 1000000000, "reply code of 9 digits");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) {
        return 0;
    }
    fuzz::PieceSizes pieces(data[0]);
    const std::string stream = fuzz::Text(data + 1, size - 1);
    SmtpReplyLines layer;
    std::vector<std::string> lines;
    for (std::size_t at = 0; at < stream.size();) {
        fuzz::Check(layer.Room() > 0, "room after every line was taken");
        const std::size_t count = std::min({pieces.Next(), stream.size() - at, layer.Room()});
        layer.Append(stream.data() + at, count);
        at += count;
        for (std::string line; layer.NextLine(line);) {
            CheckReplyCode(line);
            lines.push_back(line);
        }
    }
    fuzz::Check(lines == SplitByHand(stream), "lines as the reference split gives them");
    return 0;
}
