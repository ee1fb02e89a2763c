#include "mail/message/MimePart.h"

#include <algorithm>
#include <cstring>

#include "mail/message/Base64.h"
#include "mail/message/QuotedPrintable.h"

namespace mime {

namespace {

constexpr std::size_t kEncodedLineLength = 76;  // RFC 2045 sections 6.7 and 6.8

std::string_view FieldName(std::string_view line) {
    const std::size_t colon = line.find(':');
    return colon == std::string_view::npos ? std::string_view() : line.substr(0, colon);
}

bool SameName(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) ==
                      std::tolower(static_cast<unsigned char>(y));
           });
}

const char* EncodingName(Encoding encoding) {
    return encoding == Encoding::Base64 ? "base64" : "quoted-printable";
}

}  // namespace

MimePart TextPart(std::string_view mediaType, std::string_view charset, const TextLines& lines,
                  Encoding encoding) {
    MimePart part;
    part.headers = {
        "Content-Type: " + std::string(mediaType) + "; charset=\"" + std::string(charset) + "\"",
        std::string("Content-Transfer-Encoding: ") + EncodingName(encoding)};
    part.encoding = encoding;
    part.lines = &lines;
    return part;
}

MimePart Multipart(std::string_view subtype, std::string boundary, std::vector<MimePart> parts,
                   std::vector<std::string> preamble) {
    MimePart part;
    part.headers = {"Content-Type: multipart/" + std::string(subtype) + "; boundary=\"" + boundary +
                    "\""};
    part.boundary = std::move(boundary);
    part.parts = std::move(parts);
    part.preamble = std::move(preamble);
    return part;
}

void MergeHeaders(std::vector<std::string>& block, const std::vector<std::string>& headers) {
    for (const std::string& header : headers) {
        const std::string_view name = FieldName(header);
        const auto found = std::find_if(block.begin(), block.end(), [&](const std::string& line) {
            return SameName(FieldName(line), name);
        });
        if (found != block.end()) {
            *found = header;
        } else {
            block.push_back(header);
        }
    }
}

MimeWriter::MimeWriter(const MimePart& root, Scope scope) {
    Flatten(root, scope == Scope::Whole, 0, -1);
    Settle();
}

std::vector<std::string>& MimeWriter::Literal(int rootPart) {
    if (steps_.empty() || steps_.back().leaf != nullptr) {
        steps_.push_back(Step{{}, nullptr, rootPart});
    }
    return steps_.back().literal;
}

// The tree becomes a short list of steps: runs of fixed lines (headers, boundaries) between
// the leaves' bodies, which are encoded only as they are written. Fixed lines count to the
// root part they follow, the closing boundary to the last one.
void MimeWriter::Flatten(const MimePart& part, bool withHeaders, int depth, int rootPart) {
    if (withHeaders) {
        std::vector<std::string>& lines = Literal(rootPart);
        lines.insert(lines.end(), part.headers.begin(), part.headers.end());
        lines.emplace_back();
    }
    if (!part.Multipart()) {
        steps_.push_back(Step{{}, &part, rootPart});
        return;
    }
    std::vector<std::string>& preamble = Literal(rootPart);
    preamble.insert(preamble.end(), part.preamble.begin(), part.preamble.end());
    // The line end before each boundary line belongs to the boundary (RFC 2046 section
    // 5.1.1), hence the blank line before each, the first one's too when a preamble precedes.
    for (std::size_t i = 0; i < part.parts.size(); ++i) {
        const int owner = depth == 0 ? static_cast<int>(i) : rootPart;
        std::vector<std::string>& lines = Literal(depth == 0 ? owner - 1 : rootPart);
        if (i > 0 || !part.preamble.empty()) {
            lines.emplace_back();
        }
        lines.push_back("--" + part.boundary);
        Flatten(part.parts[i], true, depth + 1, owner);
    }
    std::vector<std::string>& closing =
        Literal(depth == 0 ? static_cast<int>(part.parts.size()) - 1 : rootPart);
    closing.emplace_back();
    closing.push_back("--" + part.boundary + "--");
}

// Steps with nothing left are passed at once, so Done() holds as soon as the last line is out.
void MimeWriter::Settle() {
    while (!Done()) {
        const Step& step = steps_[step_];
        const bool left = step.leaf == nullptr
                              ? index_ < step.literal.size()
                              : index_ < step.leaf->lines->size() || pendingAt_ < pending_.size();
        if (left) {
            return;
        }
        ++step_;
        index_ = 0;
        position_ = 0;
        pending_.clear();
        pendingAt_ = 0;
    }
}

int MimeWriter::RootPart() const {
    return Done() ? (steps_.empty() ? -1 : steps_.back().rootPart) : steps_[step_].rootPart;
}

bool MimeWriter::AppendLine(std::string& out) {
    if (Done()) {
        return false;
    }
    const Step& step = steps_[step_];
    if (step.leaf == nullptr) {
        out += step.literal[index_++];
    } else if (step.leaf->encoding == Encoding::QuotedPrintable) {
        const std::string_view source = (*step.leaf->lines)[index_];
        AppendQuotedPrintableLine(out, source, position_, kEncodedLineLength);
        if (position_ >= source.size()) {
            ++index_;
            position_ = 0;
        }
    } else {
        AppendBase64Line(out, *step.leaf->lines);
    }
    Settle();
    return true;
}

// 57 source bytes to a line; the source lines are read as they are needed, each with its CR
// LF, so a long one is held once and only the bytes not yet encoded are kept.
void MimeWriter::AppendBase64Line(std::string& out, const TextLines& lines) {
    while (pending_.size() - pendingAt_ < kBase64BytesPerLine && index_ < lines.size()) {
        pending_.erase(0, pendingAt_);
        pendingAt_ = 0;
        pending_ += lines[index_++];
        pending_ += "\r\n";
    }
    const std::size_t take = std::min(kBase64BytesPerLine, pending_.size() - pendingAt_);
    AppendBase64(out, std::string_view(pending_).substr(pendingAt_, take));
    pendingAt_ += take;
}

bool MimeWriter::NextLine(std::string& line) {
    line.clear();
    return AppendLine(line);
}

bool MimeWriter::AppendWire(std::string& out, std::size_t budget) {
    while (out.size() < budget) {
        if (!Done() && steps_[step_].leaf != nullptr &&
            steps_[step_].leaf->encoding == Encoding::QuotedPrintable) {
            AppendQuotedPrintableWire(out, budget);
            continue;
        }
        const std::size_t start = out.size();
        if (!AppendLine(out)) {
            return false;
        }
        if (out.size() > start && out[start] == '.') {
            out.insert(out.begin() + static_cast<std::ptrdiff_t>(start), '.');
        }
        out += "\r\n";
    }
    return !Done();
}

// A quoted-printable body, the bulk of a report, is encoded straight into room made once for
// the whole window rather than line by line through the string.
void MimeWriter::AppendQuotedPrintableWire(std::string& out, std::size_t budget) {
    // The longest wire line: a doubled "." before a full encoded line and its CR LF, plus the
    // encoder's spare room.
    constexpr std::size_t kLongestLine = 1 + kEncodedLineLength + kQuotedPrintableSpare + 2;
    const std::size_t start = out.size();
    out.resize(std::max(budget, start) + kLongestLine);
    char* to = out.data() + start;
    const char* const stop = out.data() + budget;
    const TextLines& lines = *steps_[step_].leaf->lines;
    while (to < stop && index_ < lines.size()) {
        const std::string_view source = lines[index_];
        const char* from = source.data() + position_;
        const char* const end = source.data() + source.size();
        char* const line = to;
        to = EncodeQuotedPrintableLine(to, from, end, kEncodedLineLength);
        if (to > line && *line == '.') {
            std::memmove(line + 1, line, static_cast<std::size_t>(to - line));
            ++to;
        }
        *to++ = '\r';
        *to++ = '\n';
        if (from >= end) {
            ++index_;
            position_ = 0;
        } else {
            position_ = static_cast<std::size_t>(from - source.data());
        }
    }
    out.resize(static_cast<std::size_t>(to - out.data()));
    Settle();
}

}  // namespace mime
