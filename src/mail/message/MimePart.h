#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/TextLines.h"

namespace mime {

enum class Encoding { QuotedPrintable, Base64 };

// One part of a message (RFC 2045, 2046): its header lines, then either a body (a leaf) or
// parts of its own between boundary lines (a multipart, when it has a boundary).
//
// A leaf refers to its source lines rather than holding them: a report's megabytes are not
// copied to be sent, so the lines must outlive every writer of the part. Quoted-printable
// encodes each source line on its own; base64 encodes the lines each followed by CR LF (text
// in its canonical form).
struct MimePart {
    std::vector<std::string> headers;
    Encoding encoding = Encoding::QuotedPrintable;
    const TextLines* lines = nullptr;
    std::string boundary;
    // The text before the first boundary, which only readers without MIME show.
    std::vector<std::string> preamble;
    std::vector<MimePart> parts;

    bool Multipart() const { return !boundary.empty(); }
};

// A text leaf: "Content-Type: <mediaType>; charset="<charset>"" and its transfer encoding.
MimePart TextPart(std::string_view mediaType, std::string_view charset, const TextLines& lines,
                  Encoding encoding = Encoding::QuotedPrintable);

// "multipart/<subtype>" of the given parts.
MimePart Multipart(std::string_view subtype, std::string boundary, std::vector<MimePart> parts,
                   std::vector<std::string> preamble = {});

// Puts each of a part's header lines into a header block: in place of the block's first line
// of the same field (names compared without case), else at its end.
void MergeHeaders(std::vector<std::string>& block, const std::vector<std::string>& headers);

// Serialises a part once, front to back, as the lines that go on the wire: no line is held
// twice and none longer than the encodings allow (76 characters), so a message of any size
// streams through a small buffer. The part and the lines it refers to must outlive the writer.
class MimeWriter {
  public:
    // Whole: the part's header lines, a blank line, then its body. Body: only the body, for a
    // message whose header lines are written apart (the part's headers merged into them).
    enum class Scope { Whole, Body };

    explicit MimeWriter(const MimePart& root, Scope scope = Scope::Whole);

    // The next line, without its line end and before dot-stuffing; false once all are out.
    bool NextLine(std::string& line);
    // Appends lines as SMTP DATA carries them (a leading "." doubled, RFC 5321 section
    // 4.5.2; each line ended by CR LF) until `out` holds at least `budget` bytes or the last
    // line is out. False once all are out.
    bool AppendWire(std::string& out, std::size_t budget);

    bool Done() const { return step_ >= steps_.size(); }
    // Which part of the root the next line belongs to: -1 until the first leaf's body, then
    // the root part holding the leaf last begun (the boundary and header lines after a leaf
    // count to it).
    int RootPart() const;

  private:
    // Lines written as they are, or a leaf's encoded body.
    struct Step {
        std::vector<std::string> literal;
        const MimePart* leaf = nullptr;
        int rootPart = -1;
    };

    void Flatten(const MimePart& part, bool withHeaders, int depth, int rootPart);
    std::vector<std::string>& Literal(int rootPart);
    void Settle();
    bool AppendLine(std::string& out);
    void AppendQuotedPrintableWire(std::string& out, std::size_t budget);
    void AppendBase64Line(std::string& out, const TextLines& lines);

    std::vector<Step> steps_;
    std::size_t step_ = 0;
    std::size_t index_ = 0;     // literal line, or source line of the leaf
    std::size_t position_ = 0;  // byte in the source line (quoted-printable)
    std::string pending_;       // source bytes not yet base64-encoded
    std::size_t pendingAt_ = 0;
};

}  // namespace mime
